/*
 * Keeps the planned start, planned end, duration choice and sampling intervals of a logging
 * session consistent with each other. The start is either given or taken from the current time,
 * and the end is either given or derived from a duration, as startTimeSet and endTimeSet record.
 * The setters that place a start write these flags first, then align the start, and settle the end
 * last, because it is computed from or checked against the aligned start. Free storage bounds
 * plans without an end and can shorten the others when the intervals change.
 */
#include "session/sessiontiming.h"
#include "nivra/stringliststream.h"

#include "kova/kovastructures.h"
#include "nivra/logging.h"
#include "session/filedatastorage.h"
#include "session/sessionclock.h"

#include <QDataStream>

#include <algorithm>
#include <cmath>
#include <limits>

namespace session {

namespace {

constexpr int DEFAULT_TREND_INTERVAL = 60;
constexpr int DEFAULT_DEMAND_INTERVAL = 300;
constexpr int SECONDS_PER_DAY = 86400;
constexpr int MIN_CUSTOM_DURATION_WITHOUT_END = 3600;
// A start that would lie this close ahead of now moves one interval on, so
// that there is time to prepare it.
constexpr qint64 ALIGN_MARGIN_MS = 999;

QDateTime defaultStart()
{
    return QDateTime::fromSecsSinceEpoch(qint64(kova::DEFAULT_NIVRA_DATE_TIME.seconds) + kova::KOVA_EPOCH_UNIX_SECONDS,
                                         Qt::UTC);
}

// A failed storage query counts as no free space.
qint64 availableBytes()
{
    size_t used = 0;
    size_t available = 0;
    if (!FileDataStorage::getStorageInfo(used, available))
        return 0;
    return static_cast<qint64>(available);
}

} // namespace

// Leaves the start unaligned at the default date, unlike the other two constructors, and puts the
// end seven days after it.
SessionTiming::SessionTiming()
    : plannedStart(defaultStart())
    , startTimeSet(false)
    , durationOption(DURATION_OPTION_1_WEEK)
    , customDuration(0)
    , endTimeSet(false)
    , trendInterval(DEFAULT_TREND_INTERVAL)
    , demandInterval(DEFAULT_DEMAND_INTERVAL)
{
    plannedEnd = plannedStart;
    updatePlannedEndTime();
}

// The default start is only a placeholder here: setDurationOption replaces it with the current
// time. The intervals have to be initialised before that call, since a plan without an end derives
// its length from them.
SessionTiming::SessionTiming(int option, int trend, int demand, int custom)
    : plannedStart(defaultStart())
    , plannedEnd(defaultStart())
    , startTimeSet(false)
    , durationOption(option)
    , customDuration(custom)
    , endTimeSet(false)
    , trendInterval(trend)
    , demandInterval(demand)
{
    setDurationOption(option, custom);
}

SessionTiming::SessionTiming(const QDateTime& start, int option, int trend, int demand, int custom)
    : plannedStart(start)
    , plannedEnd(start)
    , startTimeSet(true)
    , durationOption(option)
    , customDuration(custom)
    , endTimeSet(false)
    , trendInterval(trend)
    , demandInterval(demand)
{
    setStartTimeAndDuration(start, option, custom);
}

SessionTiming::SessionTiming(const SessionTiming& other) = default;

// Copies field by field, so a new field has to be added here too; the defaulted copy constructor
// picks it up by itself.
SessionTiming& SessionTiming::operator=(const SessionTiming& other)
{
    if (this != &other) {
        plannedStart = other.plannedStart;
        plannedEnd = other.plannedEnd;
        startTimeSet = other.startTimeSet;
        durationOption = other.durationOption;
        customDuration = other.customDuration;
        endTimeSet = other.endTimeSet;
        trendInterval = other.trendInterval;
        demandInterval = other.demandInterval;
    }
    return *this;
}

SessionTiming::~SessionTiming() = default;

bool SessionTiming::isStartInFuture() const
{
    // secsTo counts whole seconds, so a start less than one second ahead no longer counts as
    // future.
    return currentUtc().secsTo(plannedStart) > 0;
}

// Seconds between start and end, fractions dropped. A custom duration without a given end reports
// at least one hour: a customDuration of 600 puts plannedEnd ten minutes after the start, yet 3600
// is returned.
int SessionTiming::getPlannedDuration() const
{
    // Times read back from a damaged file may lie further apart than an int
    // holds.
    const qint64 whole = plannedStart.msecsTo(plannedEnd) / 1000;
    int seconds = static_cast<int>(std::clamp<qint64>(whole, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
    if (durationOption == DURATION_OPTION_CUSTOM && !endTimeSet && seconds < MIN_CUSTOM_DURATION_WITHOUT_END)
        seconds = MIN_CUSTOM_DURATION_WITHOUT_END;
    return seconds;
}

// The sampling intervals take no part, so plans that differ only in them compare equal.
bool SessionTiming::operator==(const SessionTiming& other) const
{
    return plannedStart == other.plannedStart && plannedEnd == other.plannedEnd &&
           startTimeSet == other.startTimeSet && durationOption == other.durationOption &&
           customDuration == other.customDuration && endTimeSet == other.endTimeSet;
}

// Drops a given start or end. startTimeSet must be cleared before alignStartTime, which reads it
// to choose between plannedStart and the current time.
void SessionTiming::setDurationOption(int option, int custom)
{
    durationOption = option;
    customDuration = custom;
    startTimeSet = false;
    endTimeSet = false;
    alignStartTime(false);
    updatePlannedEndTime();
}

void SessionTiming::setStartTimeAndDuration(const QDateTime& start, int option, int custom)
{
    durationOption = option;
    customDuration = custom;
    startTimeSet = true;
    endTimeSet = false;
    plannedStart = start;
    alignStartTime(false);
    updatePlannedEndTime();
}

void SessionTiming::setEndTimeFromNow(const QDateTime& end)
{
    startTimeSet = false;
    // With a custom option, a duration of 0 makes updatePlannedEndTime return early, so it cannot
    // overwrite the given end.
    customDuration = 0;
    endTimeSet = true;
    durationOption = DURATION_OPTION_CUSTOM;
    alignStartTime(false);
    setPlannedEndTime(end);
}

void SessionTiming::setStartAndEndTime(const QDateTime& start, const QDateTime& end)
{
    startTimeSet = true;
    endTimeSet = true;
    durationOption = DURATION_OPTION_CUSTOM;
    customDuration = 0;
    plannedStart = start;
    alignStartTime(false);
    setPlannedEndTime(end);
}

// Turns a given end into an open one and measures the new end from the existing start, which is
// not realigned.
void SessionTiming::setCustomDuration(int seconds)
{
    if (durationOption == DURATION_OPTION_CUSTOM && !endTimeSet && customDuration == seconds)
        return;
    customDuration = seconds;
    endTimeSet = false;
    durationOption = DURATION_OPTION_CUSTOM;
    updatePlannedEndTime();
}

// A given end is only checked again against the start; otherwise the end is derived anew from the
// duration.
void SessionTiming::recomputeEnd()
{
    if (endTimeSet)
        setPlannedEndTime(plannedEnd);
    else
        updatePlannedEndTime();
}

// Unlike setDurationOption, this keeps the start and startTimeSet. Choosing the same fixed option
// again stores only the custom value and leaves the end alone.
void SessionTiming::changeDuration(int option, int custom)
{
    if (option == durationOption) {
        if (option != DURATION_OPTION_CUSTOM) {
            customDuration = custom;
            return;
        }
        if (custom == customDuration)
            return;
        customDuration = custom;
        recomputeEnd();
        return;
    }
    durationOption = option;
    customDuration = custom;
    if (option != DURATION_OPTION_CUSTOM) {
        endTimeSet = false;
        updatePlannedEndTime();
    } else {
        recomputeEnd();
    }
}

void SessionTiming::applyStartAndEnd(const OptionalTime& start, const OptionalTime& end)
{
    // Compared before the fields are overwritten. An unchanged start is not realigned, so applying
    // the same values again does not shift the plan.
    const bool startChanged =
        start.given != startTimeSet || (start.given && startTimeSet && start.time != plannedStart);
    startTimeSet = start.given;
    if (start.given)
        plannedStart = start.time;
    if (startChanged)
        alignStartTime(true);

    // Evaluated after the start was aligned, because alignStartTime may already have moved
    // plannedEnd; a given end that differs from it is then checked again.
    bool endChanged = end.given != endTimeSet;
    if (end.given && endTimeSet)
        endChanged = durationOption != DURATION_OPTION_CUSTOM || end.time != plannedEnd;
    if (end.given) {
        endTimeSet = true;
        durationOption = DURATION_OPTION_CUSTOM;
        plannedEnd = end.time;
    } else {
        endTimeSet = false;
    }
    if (!endChanged)
        return;
    if (end.given)
        setPlannedEndTime(end.time);
    else
        updatePlannedEndTime();
}

void SessionTiming::setIntervals(int trend, int demand)
{
    trendInterval = trend;
    demandInterval = demand;
    // A given start has to move to the grid of the new intervals before the space check, which
    // works on the resulting duration.
    alignStartTime(true);
    adjustDurationToFreeSpace();
}

// Rounds a given start up to the shorter interval, and a start from the current time to whole
// seconds. Callers that settle the end themselves pass false for applyEnd.
void SessionTiming::alignStartTime(bool applyEnd)
{
    const QDateTime t = startTimeSet ? plannedStart : currentUtc();
    const int interval = startTimeSet ? shorterInterval(trendInterval, demandInterval) : 1;
    plannedStart = alignToInterval(t, interval);
    if (!applyEnd)
        return;
    if (endTimeSet)
        setPlannedEndTime(plannedEnd);
    updatePlannedEndTime();
}

void SessionTiming::updatePlannedEndTime()
{
    // A custom plan without a positive length has nothing to derive an end from, so plannedEnd
    // stays as it is.
    if (durationOption == DURATION_OPTION_CUSTOM && customDuration <= 0)
        return;
    const qint64 seconds = durationOptionSeconds(durationOption, trendInterval, demandInterval, customDuration);
    // Whole days go through addDays, which keeps the time of day: one week is 604800 / 86400 = 7
    // days. Other lengths, and plans without an end, are added as elapsed time. For the UTC starts
    // that alignToInterval returns, both ways agree.
    if (durationOption == DURATION_OPTION_NO_END || seconds % SECONDS_PER_DAY != 0)
        plannedEnd = plannedStart.addMSecs(seconds * 1000);
    else
        plannedEnd = plannedStart.addDays(seconds / SECONDS_PER_DAY);
}

// Accepts only an end after the start. An equal or earlier one collapses the plan to zero length,
// so plannedEnd never precedes plannedStart on return.
void SessionTiming::setPlannedEndTime(const QDateTime& end)
{
    if (plannedStart < end) {
        plannedEnd = end;
        return;
    }
    NLOG_WARN(nivra::loggers::SESSION, "Session end time " << plannedEnd.toString(Qt::TextDate) << " was changed to "
                                                           << plannedStart.toString(Qt::TextDate) << ".");
    plannedEnd = plannedStart;
}

int SessionTiming::getDurationThatFits(int trend, int demand) const
{
    const qint64 available = availableBytes();
    const int d = getPlannedDuration();
    // The qMax calls keep negative values from turning into huge ones in the conversion to size_t.
    const qint64 need = static_cast<qint64>(FileDataStorage::getRequiredSpace(
        static_cast<size_t>(qMax(d, 0)), static_cast<size_t>(qMax(trend, 0)), static_cast<size_t>(qMax(demand, 0))));
    // A plan without an end is measured anew each time, since its stored end reflects the free
    // space of an earlier moment.
    if (need > available || durationOption == DURATION_OPTION_NO_END) {
        const qint64 fits = getMaxDurationForIntervals(trend, demand);
        return static_cast<int>(qMin<qint64>(fits, std::numeric_limits<int>::max()));
    }
    return d;
}

void SessionTiming::adjustDurationToFreeSpace()
{
    const int a = getPlannedDuration();
    const int b = getDurationThatFits(trendInterval, demandInterval);
    if (durationOption == DURATION_OPTION_NO_END) {
        if (a != b)
            updatePlannedEndTime();
        return;
    }
    // A plan that fits is kept. Otherwise it becomes a custom one of the fitting length: with
    // 604800 planned and room for 300000, the end moves to 300000 seconds after the start.
    if (a <= b)
        return;
    customDuration = b;
    durationOption = DURATION_OPTION_CUSTOM;
    updatePlannedEndTime();
}

// ---------------------------------------------------------------------------

QDataStream& operator<<(QDataStream& stream, const SessionTiming& timing)
{
    // Field order and the qint32 widths must match operator>>, which reads the same sequence.
    stream << timing.startTimeSet << timing.plannedStart << timing.plannedEnd << qint32(timing.durationOption)
           << qint32(timing.customDuration) << timing.endTimeSet << qint32(timing.trendInterval)
           << qint32(timing.demandInterval);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, SessionTiming& timing)
{
    qint32 option = 0;
    qint32 custom = 0;
    qint32 trend = 0;
    qint32 demand = 0;
    stream >> timing.startTimeSet;
    nivra::readDateTime(stream, timing.plannedStart);
    nivra::readDateTime(stream, timing.plannedEnd);
    stream >> option >> custom >> timing.endTimeSet >> trend >> demand;
    // The unsigned cast turns negative values into large ones, so a single comparison catches both
    // ends of the range.
    if (static_cast<quint32>(option) > DURATION_OPTION_12_WEEKS)
        option = DURATION_OPTION_1_WEEK;
    timing.durationOption = option;
    timing.customDuration = custom;
    timing.trendInterval = trend;
    timing.demandInterval = demand;
    // The fields are already assigned at this point, so a failed read changes timing as well;
    // callers can still test the stream's status.
    if (stream.status() != QDataStream::Ok)
        NLOG_FATAL(nivra::loggers::LOGGING_SESSION, "Could not load serialized SessionTiming.");
    return stream;
}

// ---------------------------------------------------------------------------

qint64 durationOptionSeconds(int option, int trend, int demand, int custom)
{
    // The length without an end depends on the free space at the time of the call, so it can
    // differ between calls. An unknown option gives 0, which makes the end equal to the start.
    switch (option) {
    case DURATION_OPTION_NO_END:
        return getMaxDurationForIntervals(trend, demand);
    case DURATION_OPTION_CUSTOM:
        return custom;
    case DURATION_OPTION_10_MINUTES:
        return 600;
    case DURATION_OPTION_30_MINUTES:
        return 1800;
    case DURATION_OPTION_1_HOUR:
        return 3600;
    case DURATION_OPTION_1_DAY:
        return 86400;
    case DURATION_OPTION_1_WEEK:
        return 604800;
    case DURATION_OPTION_4_WEEKS:
        return 2419200;
    case DURATION_OPTION_30_DAYS:
        return 2592000;
    case DURATION_OPTION_12_WEEKS:
        return 7257600;
    default:
        return 0;
    }
}

qint64 getMaxDurationForIntervals(int trend, int demand)
{
    const qint64 available = availableBytes();
    return static_cast<qint64>(FileDataStorage::getMaxDuration(static_cast<size_t>(available),
                                                                static_cast<size_t>(qMax(trend, 0)),
                                                                static_cast<size_t>(qMax(demand, 0))));
}

// A b of zero or less counts as unset and yields a: (60, 300) and (60, 0) both give 60. a itself
// is not checked; alignToInterval handles an unusable result.
int shorterInterval(int a, int b)
{
    return (b <= 0 || a < b) ? a : b;
}

// Rounds up to a multiple of the interval counted from local midnight of t's date. For a local
// 10:02:10 and 300 seconds, 36130000 / 300000 is about 120.4, so n is 121 and the result 10:05:00.
// A time already on the grid stays.
QDateTime alignToInterval(const QDateTime& t, int interval)
{
    // Without a usable interval the start falls on whole seconds, as a start
    // "now" does, instead of dividing by zero.
    if (interval <= 0)
        interval = 1;
    const qint64 stepMs = qint64(interval) * 1000;
    const qint64 T = t.toMSecsSinceEpoch();
    const qint64 D = QDateTime(t.date(), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    const qint64 n = static_cast<qint64>(std::ceil(static_cast<float>(T - D) / static_cast<float>(stepMs)));
    qint64 A = D + n * stepMs;
    const qint64 now = currentMSecsSinceEpoch();
    // At 10:04:59.500 a start at 10:05:00 is only 500 ms ahead and moves to 10:10:00 with a 300
    // second interval. A start equal to now or in the past is not moved.
    if (now < A && now + ALIGN_MARGIN_MS >= A)
        A += stepMs;
    return QDateTime::fromMSecsSinceEpoch(A, Qt::UTC);
}

// The upper bounds are exclusive: 86400 already gives 10. Up to the last bound they hold a session
// to at most 17280 trend records, for example 86400 / 5 or 1036800 / 60.
int getRecommendedTrendInterval(qint64 duration)
{
    if (duration < 14400)
        return 1;
    if (duration < 86400)
        return 5;
    if (duration < 172800)
        return 10;
    if (duration < 518400)
        return 30;
    if (duration < 1036800)
        return 60;
    if (duration < 5184000)
        return 300;
    if (duration < 10368000)
        return 600;
    if (duration < 15552000)
        return 900;
    return 1800;
}

// Starts at the recommended interval and lengthens it until the duration fits the free space. At
// 1800 it stops, so that result may still not fit.
int getTrendIntervalForDuration(qint64 duration, int demand)
{
    // Must stay ascending, because the first larger step is taken, and must contain 1800, or the
    // loop below could run forever.
    static const int STEPS[] = {1, 5, 10, 30, 60, 300, 600, 900, 1800};
    int t = getRecommendedTrendInterval(duration);
    while (getMaxDurationForIntervals(t, demand) < duration && t < 1800) {
        for (int step : STEPS) {
            if (step > t) {
                t = step;
                break;
            }
        }
    }
    return t;
}

} // namespace session
