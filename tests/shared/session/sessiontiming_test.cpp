// Planned start and end of a session: alignment with a fixed "now",
// duration options, fixed ends, free-space limits and the stream image.
#include "session/sessiontiming.h"

#include "nivra/datastreamversion.h"
#include "session/filedatastorage.h"
#include "session/sessionclock.h"
#include "session/sessionconfig.h"
#include "support/sessiontestclock.h"

#include <gtest/gtest.h>

#include <limits>

#include <QDataStream>

#include <cstdlib>
#include <ctime>

using namespace session;

namespace {

// The text names no zone, so Qt parses it as local time. setTimeSpec then relabels the same clock
// reading as UTC without converting it.
QDateTime utc(const char* text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t;
}

// Adds nothing to its base, whose SetUp runs before each test, so a clock moved by one test is
// back at 10:00:00.400 for the next.
class TimingFixture : public session_test::FixedClockFixture
{
};

} // namespace

TEST_F(TimingFixture, DefaultTimingIsOneCalendarWeekFrom2012)
{
    const SessionTiming t;
    EXPECT_EQ(t.getDurationOption(), DURATION_OPTION_1_WEEK);
    EXPECT_EQ(t.getTrendInterval(), 60);
    EXPECT_EQ(t.getDemandInterval(), 300);
    EXPECT_EQ(t.getPlannedStartTime(), utc("2012-01-01T00:00:00.000"));
    EXPECT_EQ(t.getPlannedEndTime(), utc("2012-01-08T00:00:00.000"));
}

// A started second is rounded up and one more is added, so 10:00:00.400 gives 10:00:02, while an
// exact 10:00:00.000 stays. The 60 s interval does not pull such a start onto the minute.
TEST_F(TimingFixture, StartNowAlignsToTheSecondAfterNext)
{
    struct Case {
        const char* now;
        const char* start;
    };
    const Case cases[] = {
        {"2024-03-05T10:00:00.400", "2024-03-05T10:00:02.000"},
        {"2024-03-05T10:00:00.000", "2024-03-05T10:00:00.000"},
        {"2024-03-05T10:00:00.900", "2024-03-05T10:00:02.000"},
        {"2024-03-05T10:00:01.500", "2024-03-05T10:00:03.000"},
    };
    for (const Case& c : cases) {
        // The clock has to be moved before the timing is built, because this constructor gets no
        // start time and plans from the current one.
        setNow(utc(c.now));
        const SessionTiming t(DURATION_OPTION_10_MINUTES, 60, 300, 0);
        EXPECT_EQ(t.getPlannedStartTime(), utc(c.start)) << c.now;
        EXPECT_EQ(t.getPlannedStartTime().msecsTo(t.getPlannedEndTime()), 600000) << c.now;
    }
}

// A given start moves up to the next multiple of the shorter positive interval. From 10:07:30, 60
// s leads to 10:08:00 whichever of the two intervals it is; aligning to 300 s would have given
// 10:10:00. Zero and negative intervals are ignored.
TEST_F(TimingFixture, FixedStartAlignsToTheShorterInterval)
{
    struct Case {
        int trend;
        int demand;
        const char* start;
    };
    const Case cases[] = {
        {60, 300, "2024-03-06T10:08:00.000"},
        {300, 60, "2024-03-06T10:08:00.000"},
        {900, 0, "2024-03-06T10:15:00.000"},
        {0, 0, "2024-03-06T10:07:30.000"}, // no interval: whole seconds, no division by zero
        {-5, 0, "2024-03-06T10:07:30.000"},
    };
    for (const Case& c : cases) {
        const SessionTiming t(utc("2024-03-06T10:07:30.000"), DURATION_OPTION_1_HOUR, c.trend, c.demand, 0);
        EXPECT_EQ(t.getPlannedStartTime(), utc(c.start)) << c.trend << "/" << c.demand;
    }
}

TEST_F(TimingFixture, DurationOptionsAddDaysOrMilliseconds)
{
    const QDateTime start = utc("2024-03-06T00:00:00.000");
    // Midnight is already a multiple of 60 s, so alignment leaves the start alone and the end can
    // be computed from it directly.
    SessionTiming t(start, DURATION_OPTION_30_DAYS, 60, 300, 0);
    EXPECT_EQ(t.getPlannedEndTime(), start.addDays(30));
    t.setStartTimeAndDuration(start, DURATION_OPTION_10_MINUTES, 0);
    EXPECT_EQ(t.getPlannedEndTime(), start.addMSecs(600000));

    // Custom with 0 s keeps the end; a custom duration without fixed end
    // reports at least an hour.
    const QDateTime before = t.getPlannedEndTime();
    t.changeDuration(DURATION_OPTION_CUSTOM, 0);
    EXPECT_EQ(t.getPlannedEndTime(), before);
    t.setCustomDuration(1800);
    // The distance between the two times stays at the 1800 s asked for; only the reported duration
    // is raised to the hour.
    EXPECT_EQ(t.getPlannedStartTime().secsTo(t.getPlannedEndTime()), 1800);
    EXPECT_EQ(t.getPlannedDuration(), 3600);
}

TEST_F(TimingFixture, NoEndUsesTheFreeSpaceInMilliseconds)
{
    // Room for exactly 86400 s of 60/300 records beside the reserves.
    const size_t reserve = 10 * 1048576 + 2097152;
    // A 300 s demand period stores five trend tables of 680 bytes and one demand table of 104,
    // together 3504. A day has 86400 / 300 = 288 such periods. The reserves and the fixed session
    // size must be added, or the planned end would come out earlier.
    const size_t bytes = reserve + session::FileDataStorage::getFixedSessionSize() + 288 * 3504;
    room.set(QByteArray::number(qulonglong(bytes)).constData());
    const SessionTiming t(utc("2024-03-06T00:00:00.000"), DURATION_OPTION_NO_END, 60, 300, 0);
    EXPECT_EQ(t.getPlannedStartTime().msecsTo(t.getPlannedEndTime()), qint64(86400) * 1000);
}

// The end is pulled up to the start, which leaves a session of zero length instead of a negative
// one. It still counts as a fixed end, and the option becomes custom.
TEST_F(TimingFixture, EndBeforeStartBecomesTheStart)
{
    SessionTiming t;
    t.setStartAndEndTime(utc("2024-03-06T12:00:00.000"), utc("2024-03-06T11:00:00.000"));
    EXPECT_EQ(t.getPlannedEndTime(), t.getPlannedStartTime());
    EXPECT_TRUE(t.isEndTimeSet());
    EXPECT_EQ(t.getDurationOption(), DURATION_OPTION_CUSTOM);
}

TEST_F(TimingFixture, ShortIntervalsShortenAPlannedWeek)
{
    const size_t reserve = 10 * 1048576 + 2097152;
    // 1000 trend tables of 1 s.
    const size_t bytes = reserve + session::FileDataStorage::getFixedSessionSize() + 1000 * 680;
    room.set(QByteArray::number(qulonglong(bytes)).constData());
    SessionTiming t(utc("2024-03-06T00:00:00.000"), DURATION_OPTION_1_WEEK, 60, 300, 0);
    // A week at one table per second would need 604800 tables, but there is room for 1000. The new
    // interval therefore turns the week into a custom duration of 1000 s.
    t.setIntervals(1, 0);
    EXPECT_EQ(t.getDurationOption(), DURATION_OPTION_CUSTOM);
    EXPECT_EQ(t.getCustomDuration(), 1000);
    EXPECT_EQ(t.getPlannedDuration(), 3600); // custom without fixed end reports at least an hour
    EXPECT_EQ(t.getPlannedStartTime().secsTo(t.getPlannedEndTime()), 1000);
}

// Each limit belongs to the longer interval: 14399 s still gives 1 s, and 14400 s, four hours,
// already gives 5 s. The pairs on both sides of a limit catch a comparison that is off by one.
TEST_F(TimingFixture, RecommendedTrendIntervals)
{
    const std::pair<qint64, int> cases[] = {{14399, 1},      {14400, 5},      {86399, 5},   {86400, 10},
                                            {172800, 30},    {518400, 60},    {1036800, 300}, {5184000, 600},
                                            {15551999, 900}, {15552000, 1800}};
    for (const auto& c : cases)
        EXPECT_EQ(getRecommendedTrendInterval(c.first), c.second) << c.first;

    EXPECT_EQ(getTrendIntervalForDuration(3600, 300), 1);
    // With no free space the one-hour duration no longer decides, and the result rises from 1 s to
    // 1800 s, the longest interval in the cases above.
    room.set("0");
    EXPECT_EQ(getTrendIntervalForDuration(3600, 300), 1800);
}

TEST_F(TimingFixture, StreamImageAndComparison)
{
    SessionTiming t(utc("2024-03-06T10:07:30.000"), DURATION_OPTION_1_DAY, 60, 300, 0);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(nivra::DATA_STREAM_VERSION);
        out << t;
    }
    // Byte 0 is a flag, followed by the start in Qt 4.8 form: four bytes of date, four of time and
    // one for the time spec, which is why the spec sits at byte 9.
    ASSERT_EQ(bytes.size(), 36);
    EXPECT_EQ(bytes.at(0), 1); // start time set
    EXPECT_EQ(bytes.at(9), 2); // UTC in the 4.8 image

    SessionTiming back;
    {
        QDataStream in(bytes);
        in.setVersion(nivra::DATA_STREAM_VERSION);
        in >> back;
        EXPECT_EQ(in.status(), QDataStream::Ok);
    }
    EXPECT_TRUE(back == t);
    // Equality ignores the intervals, so the comparison above would not notice a lost one and the
    // interval needs its own check.
    EXPECT_EQ(back.getTrendInterval(), 60);

    // An option out of range reads as one week.
    QByteArray bad = bytes;
    bad[22] = 12;
    SessionTiming odd;
    QDataStream in(bad);
    in.setVersion(nivra::DATA_STREAM_VERSION);
    in >> odd;
    EXPECT_EQ(odd.getDurationOption(), DURATION_OPTION_1_WEEK);

    // Timings that differ only in their intervals compare equal.
    QByteArray otherIntervals = bytes;
    // The trend interval is big-endian and byte 28 is its highest byte, so 00 00 00 3C becomes 01
    // 00 00 3C, or 16777276. The value is taken as read, without a range check.
    otherIntervals[28] = 1;
    SessionTiming other;
    QDataStream in2(otherIntervals);
    in2.setVersion(nivra::DATA_STREAM_VERSION);
    in2 >> other;
    EXPECT_EQ(other.getTrendInterval(), 60 + (1 << 24));
    EXPECT_TRUE(other == t);
}

TEST_F(TimingFixture, PlannedDurationOfFarApartTimesStaysInRange)
{
    // A damaged configuration file can hold any two times.
    const QDateTime start(QDate(2012, 1, 1), QTime(0, 0), Qt::UTC);
    SessionTiming timing;
    // Nearly 7000 years are about 220 billion seconds, while an int ends at 2147483647, roughly 68
    // years. The duration has to stop at that limit instead of wrapping.
    timing.setStartAndEndTime(start, QDateTime(QDate(9000, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(timing.getPlannedDuration(), std::numeric_limits<int>::max());
    // A day, an hour, a minute and a second, 86400 + 3600 + 60 + 1, show that a fixed end is
    // reported to the second and not rounded to an interval.
    timing.setStartAndEndTime(start, start.addSecs(90061));
    EXPECT_EQ(timing.getPlannedDuration(), 90061);
}
