/*
 * Checks the single model object with its fixed texts and feature bits, the zero padding of serial
 * numbers, and the UTC offset that follows the process's time zone.
 */
#include "system/instrumentmodel.h"

#include "support/scopedstate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

TEST(InstrumentModel, TheOneInstanceAndItsNames)
{
    nivra_system::InstrumentModelTarvo4719* model = nivra_system::InstrumentModelTarvo4719::getInstance();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model, nivra_system::InstrumentModelTarvo4719::getInstance());
    EXPECT_STREQ(model->displayName, "TARVO 4719");
    EXPECT_STREQ(model->modelNumber, "4719");
    EXPECT_STREQ(model->modelName, "Tarvo4719");
    EXPECT_EQ(model->featureMask, 1);
    // A mask of 1 must share no bit with these three flags, so the model reports none of the three
    // features.
    EXPECT_EQ(model->featureMask & (nivra_system::InstrumentModel::FEATURE_NEUTRAL_CURRENT |
                                    nivra_system::InstrumentModel::FEATURE_VOLTAGE_UNBALANCE |
                                    nivra_system::InstrumentModel::FEATURE_CURRENT_UNBALANCE),
              0);
    EXPECT_EQ(model->word1, 1);
    EXPECT_EQ(model->word2, 1);
}

TEST(InstrumentModel, SerialNumberText)
{
    EXPECT_EQ(nivra_system::formatSerialNumber(0), "000000000");
    EXPECT_EQ(nivra_system::formatSerialNumber(56), "000000056");
    EXPECT_EQ(nivra_system::formatSerialNumber(123456789), "123456789");
    // Nine digits is a minimum width, not a limit: 56 gains seven zeros, while a ten-digit number
    // keeps all its digits.
    EXPECT_EQ(nivra_system::formatSerialNumber(1234567890), "1234567890");
}

TEST(InstrumentModel, UtcOffsetFollowsTheLocalZone)
{
    // POSIX zone strings count hours west of UTC as positive, so the sign flips: EST5 gives -300,
    // and IST-5:30 gives 5 * 60 + 30 = 330.
    const struct {
        const char* zone;
        int minutes;
    } cases[] = {{"UTC0", 0}, {"EST5", -300}, {"IST-5:30", 330}, {"CET-1", 60}};
    const nivra_test::ScopedTimeZone zone;
    for (const auto& c : cases) {
        zone.set(c.zone);
        EXPECT_EQ(nivra_system::getUtcOffsetMinutes(), c.minutes) << c.zone;
    }
}
