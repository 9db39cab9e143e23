#pragma once

// The planned timing of a logging session: start, end, how the duration was
// chosen, and the trend and demand intervals. Its planned end can depend on
// the free space of the data partition (a session that runs as long as
// memory lasts, a duration that no longer fits).

#include <QDateTime>

class QDataStream;

namespace session {

enum DURATION_OPTION : int {
    DURATION_OPTION_NO_END = 0,
    DURATION_OPTION_CUSTOM = 1,
    DURATION_OPTION_10_MINUTES = 2,
    DURATION_OPTION_30_MINUTES = 3,
    DURATION_OPTION_1_HOUR = 4,
    DURATION_OPTION_1_DAY = 5,
    DURATION_OPTION_1_WEEK = 6,
    DURATION_OPTION_4_WEEKS = 7,
    DURATION_OPTION_30_DAYS = 8,
    DURATION_OPTION_12_WEEKS = 9,
};

// An averaging interval and a demand interval in seconds, as list data.
enum TREND_OPTION : int {};
enum DEMAND_OPTION : int {};

// A time that the setup pages may or may not give.
struct OptionalTime
{
    bool given = false;
    QDateTime time;
};

class SessionTiming
{
public:
    SessionTiming();
    SessionTiming(int option, int trend, int demand, int custom);
    SessionTiming(const QDateTime& start, int option, int trend, int demand, int custom);
    SessionTiming(const SessionTiming& other);
    SessionTiming& operator=(const SessionTiming& other);
    virtual ~SessionTiming();

    QDateTime getPlannedStartTime() const { return plannedStart; }
    QDateTime getPlannedEndTime() const { return plannedEnd; }
    int getDurationOption() const { return durationOption; }
    int getCustomDuration() const { return customDuration; }
    int getTrendInterval() const { return trendInterval; }
    int getDemandInterval() const { return demandInterval; }
    bool isStartTimeSet() const { return startTimeSet; }
    bool isEndTimeSet() const { return endTimeSet; }
    bool isStartInFuture() const;
    int getPlannedDuration() const;

    bool operator==(const SessionTiming& other) const;
    bool operator!=(const SessionTiming& other) const { return !(*this == other); }

    void setDurationOption(int option, int custom);
    void setStartTimeAndDuration(const QDateTime& start, int option, int custom);
    void setEndTimeFromNow(const QDateTime& end);
    void setStartAndEndTime(const QDateTime& start, const QDateTime& end);
    void setCustomDuration(int seconds);
    void changeDuration(int option, int custom);
    void applyStartAndEnd(const OptionalTime& start, const OptionalTime& end);
    void setIntervals(int trend, int demand);
    void alignStartTime(bool applyEnd);
    void updatePlannedEndTime();
    void setPlannedEndTime(const QDateTime& end);
    void adjustDurationToFreeSpace();

    int getDurationThatFits(int trend, int demand) const;

    friend QDataStream& operator<<(QDataStream& stream, const SessionTiming& timing);
    friend QDataStream& operator>>(QDataStream& stream, SessionTiming& timing);

private:
    void recomputeEnd();

    QDateTime plannedStart;
    QDateTime plannedEnd;
    bool startTimeSet;
    int durationOption;
    int customDuration;
    bool endTimeSet;
    int trendInterval;
    int demandInterval;
};

QDataStream& operator<<(QDataStream& stream, const SessionTiming& timing);
QDataStream& operator>>(QDataStream& stream, SessionTiming& timing);

qint64 durationOptionSeconds(int option, int trend, int demand, int custom);
qint64 getMaxDurationForIntervals(int trend, int demand);
int shorterInterval(int a, int b);
QDateTime alignToInterval(const QDateTime& t, int interval);
int getRecommendedTrendInterval(qint64 duration);
int getTrendIntervalForDuration(qint64 duration, int demand);

} // namespace session
