/*
 * Pins down the text of dates, times, timestamps and session periods under the date order and the
 * 12 or 24 hour clock of the instrument configuration. The formatters ask a shared source for that
 * configuration, and fall back to month first with 24 hours when none is set. Tests that install a
 * source capture a local variable by reference, so they put nullptr back before that variable goes
 * out of scope; this also leaves the defaults for the tests that follow.
 */
#include "formatting/datetimeformatting.h"

#include "kova/kovastructures.h"
#include "system/instrumentconfig.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTimeFormatting, FollowsTheInstrumentConfigurationAtEveryCall)
{
    const QDateTime time(QDate(2026, 7, 4), QTime(15, 15, 9), Qt::LocalTime);
    // Without a source the default configuration holds.
    EXPECT_EQ(formatting::formatDateTime(time), QStringLiteral("07/04/2026 15:15:09"));

    nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    // The lambda captures config by reference and copies it out at the call, so the assignments in
    // the loop below reach the formatter without installing the source again.
    formatting::setInstrumentConfigSource([&config] { return config; });
    // The value 9 stands for a format that is not known: it falls back to the month-first order of
    // the default instead of giving an empty text.
    const struct
    {
        int32_t dateFormat;
        int32_t clock;
        const char* expected;
    } cases[] = {
        {1, 0, "04.07.2026 15:15:09"}, {2, 0, "04/07/2026 15:15:09"}, {3, 0, "2026/07/04 15:15:09"},
        {4, 0, "2026-07-04 15:15:09"}, {9, 0, "07/04/2026 15:15:09"}, {4, 1, "2026-07-04 03:15:09pm"},
    };
    for (const auto& c : cases) {
        config.dateFormat = static_cast<nivra_system::DATE_FORMAT>(c.dateFormat);
        config.clockFormat = c.clock;
        EXPECT_EQ(formatting::formatDateTime(time), QString::fromUtf8(c.expected)) << c.dateFormat << " " << c.clock;
    }
    // Relies on the last row of the loop, which left date format 4 and the 12 hour clock in
    // config.
    EXPECT_EQ(formatting::formatDateTimeTwoLines(time), QStringLiteral("2026-07-04\n03:15:09pm"));
    formatting::setInstrumentConfigSource(nullptr);
}

TEST(DateTimeFormatting, TwoLinesAreEmptyUntilAfterTheDefaultDate)
{
    const QDateTime unset = kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME);
    EXPECT_EQ(formatting::formatDateTimeTwoLines(unset), QString());
    EXPECT_EQ(formatting::formatDateTimeTwoLines(unset.addSecs(-60)), QString());
    EXPECT_EQ(formatting::formatDateTimeTwoLines(QDateTime()), QString());
    // One millisecond past the default is enough to count as set, although the text shows whole
    // seconds.
    EXPECT_FALSE(formatting::formatDateTimeTwoLines(unset.addMSecs(1)).isEmpty());
}

} // namespace

namespace {

TEST(DateTimeFormatting, TimestampsAreUnsetOnlyAtOrBeforeTheDefaultWithoutMicroseconds)
{
    // Seconds count from the start of 2000: 4383 days of 86400 s give 378691200, the first day of
    // 2012. A value at or below that is unset unless the second field is nonzero, so {0, 5} still
    // prints.
    const struct
    {
        kova::KOVA_DATE_TIME time;
        bool unset;
    } cases[] = {
        {{378691200u, 0u}, true},
        {{100u, 0u}, true},
        {{378691200u, 1u}, false},
        {{0u, 5u}, false},
        {{378691201u, 0u}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatting::formatTimestampShort(c.time).isEmpty(), c.unset) << c.time.seconds;
        EXPECT_EQ(formatting::formatTimestampWithWeekday(c.time).isEmpty(), c.unset) << c.time.seconds;
    }
    // The forms without an unset rule format the default date as any other.
    EXPECT_EQ(formatting::formatDate(kova::DEFAULT_NIVRA_DATE_TIME), QStringLiteral("01/01/2012"));
    EXPECT_EQ(formatting::formatTime(kova::DEFAULT_NIVRA_DATE_TIME), QStringLiteral("00:00:00"));
}

TEST(DateTimeFormatting, ShortWeekdayAndPeriodTexts)
{
    // 2021-03-04 15:15:09 UTC, a Thursday.
    const kova::KOVA_DATE_TIME thursday = {668186109u, 0u};
    const QDateTime start = kova::toQDateTime(thursday);
    EXPECT_EQ(formatting::formatTimestampShort(thursday), QStringLiteral("03/04/2021 15:15"));
    EXPECT_EQ(formatting::formatTimestampWithWeekday(thursday), QStringLiteral("Thu 03/04/2021 15:15:09"));
    EXPECT_EQ(formatting::formatDateTimeShort(start), QStringLiteral("03/04/2021 15:15"));
    // 90061 s is 1 day, 1 hour, 1 minute and 1 second. The end is 16:16:10 and loses its seconds,
    // and the duration keeps its two largest units.
    EXPECT_EQ(formatting::formatSessionPeriod(start, start.addSecs(90061), 90061),
              QStringLiteral("03/04/2021 15:15\n03/05/2021 16:16 (1d 1h)"));
    // An invalid start leaves its line empty but keeps the line break. The duration comes from the
    // third argument, not from the two times.
    EXPECT_EQ(formatting::formatSessionPeriod(QDateTime(), start, 0), QStringLiteral("\n03/04/2021 15:15 (0 s)"));

    nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    config.clockFormat = 1;
    formatting::setInstrumentConfigSource([&config] { return config; });
    EXPECT_EQ(formatting::shortTimeFormat(), QStringLiteral("hh:mmap"));
    EXPECT_EQ(formatting::formatTime(thursday), QStringLiteral("03:15:09pm"));
    formatting::setInstrumentConfigSource(nullptr);
    EXPECT_EQ(formatting::shortTimeFormat(), QStringLiteral("hh:mm"));
}

} // namespace
