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
    formatting::setInstrumentConfigSource([&config] { return config; });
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
    EXPECT_EQ(formatting::formatDateTimeTwoLines(time), QStringLiteral("2026-07-04\n03:15:09pm"));
    formatting::setInstrumentConfigSource(nullptr);
}

TEST(DateTimeFormatting, TwoLinesAreEmptyUntilAfterTheDefaultDate)
{
    const QDateTime unset = toQDateTime(DEFAULT_NIVRA_DATE_TIME);
    EXPECT_EQ(formatting::formatDateTimeTwoLines(unset), QString());
    EXPECT_EQ(formatting::formatDateTimeTwoLines(unset.addSecs(-60)), QString());
    EXPECT_EQ(formatting::formatDateTimeTwoLines(QDateTime()), QString());
    EXPECT_FALSE(formatting::formatDateTimeTwoLines(unset.addMSecs(1)).isEmpty());
}

} // namespace
