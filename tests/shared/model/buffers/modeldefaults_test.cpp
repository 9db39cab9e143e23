// The empty forms of the records, checked byte by byte.
#include "modeldefaults.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <cstring>

namespace {

template <class T>
float floatAt(const T& record, size_t offset)
{
    float value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof(value));
    return value;
}

template <class T>
uint32_t wordAt(const T& record, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof(value));
    return value;
}

const uint32_t QUIET_NAN_BITS = 0x7fc00000u;

} // namespace

TEST(ModelDefaults, MetersEnergyHasTheDefaultTimeAndUnknownValues)
{
    EXPECT_EQ(toQDateTime(DEFAULT_METERS_ENERGY.timestamp), QDateTime(QDate(2012, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(wordAt(DEFAULT_METERS_ENERGY, 4), 0u);
    EXPECT_EQ(wordAt(DEFAULT_METERS_ENERGY, 8), 0u);
    for (size_t offset = 12; offset < sizeof(KOVA_METERS_ENERGY); offset += 4)
        EXPECT_EQ(wordAt(DEFAULT_METERS_ENERGY, offset), QUIET_NAN_BITS) << "offset " << offset;
}

TEST(ModelDefaults, TrendEnergyHasUnknownValuesAndZeroEnergies)
{
    EXPECT_EQ(wordAt(DEFAULT_TREND_ENERGY, 0), 378691200u);
    EXPECT_EQ(wordAt(DEFAULT_TREND_ENERGY, 8), 378691200u);
    for (size_t offset : {4u, 12u, 16u})
        EXPECT_EQ(wordAt(DEFAULT_TREND_ENERGY, offset), 0u) << "offset " << offset;
    for (size_t offset = 20; offset < sizeof(KOVA_TREND_ENERGY); offset += 4) {
        const bool zero = offset >= 596 && offset < 652;
        EXPECT_EQ(wordAt(DEFAULT_TREND_ENERGY, offset), zero ? 0u : QUIET_NAN_BITS) << "offset " << offset;
    }
    EXPECT_TRUE(std::isnan(floatAt(DEFAULT_TREND_ENERGY, 672)));
}

TEST(ModelDefaults, BatteryIsFullUntilReported)
{
    EXPECT_EQ(nivra_system::DEFAULT_BATTERY_STATUS.capacityPercent, 100);
    EXPECT_EQ(nivra_system::DEFAULT_BATTERY_STATUS.chargeState, 2);
    for (size_t offset : {0u, 4u, 32u, 40u, 72u, 76u, 80u})
        EXPECT_EQ(wordAt(nivra_system::DEFAULT_BATTERY_STATUS, offset), 0u) << "offset " << offset;
}
