/*
 * Checks how a group brings several readings to one common range and one unit prefix. The fixture
 * builds readings with a range and a value, keeps ownership of them and hands plain pointers to
 * the group. Nothing is shared until alignRangesAndPrefixes is called, so the tests fill the group
 * first, align once and then inspect the readings.
 */
#include "model/measured.h"
#include "model/measurementreading.h"
#include "model/measurementreadinggroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace model;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

struct Fixture {
    // Owns the readings, since the group is given raw pointers. Being declared before the group,
    // this vector is destroyed after it.
    std::vector<std::unique_ptr<MeasurementReading>> readings;
    MeasurementReadingGroup group;

    MeasurementReading* add(const MeasurementType& type, const MeasurementChannel& channel, float range,
                            float value)
    {
        readings.emplace_back(new MeasurementReading(type, channel, NaN));
        MeasurementReading* r = readings.back().get();
        r->setRange(range);
        r->setValue(value, false);
        group.insert(r);
        return r;
    }
};

} // namespace

TEST(MeasurementReadingGroup, SharesTheLargestValueAsRangeAndTheLargestPrefix)
{
    // The shared range is the largest of all real ranges and value magnitudes. Ranges of 10 with
    // values 0.5, -2 and -12 give 12, and a NaN is passed over, so 230, 1200 and NaN give 1200.
    struct Case {
        const MeasurementType* type;
        float ranges[3];
        float values[3];
        float expectedRange;   // effective range of every reading afterwards
        // Power of ten of the shared prefix: 3 for a range of 2000, 0 for 12 and -3 for 0.01.
        int expectedExponent;
    } cases[] = {
        {&Measured::CURRENT, {10.0f, 10.0f, 10.0f}, {0.5f, 2.0f, 12.0f}, 12.0f, 0},
        {&Measured::CURRENT, {10.0f, 10.0f, 10.0f}, {0.5f, -2.0f, -12.0f}, 12.0f, 0},
        // The largest real range counts too.
        {&Measured::VOLTAGE_P_N, {1000.0f, 1000.0f, 2000.0f}, {230.0f, 231.0f, 229.0f}, 2000.0f, 3},
        {&Measured::VOLTAGE_P_N, {1000.0f, 1000.0f, 1000.0f}, {230.0f, 1200.0f, NaN}, 1200.0f, 3},
        {&Measured::CURRENT, {0.01f, 0.01f, 0.01f}, {0.002f, 0.005f, 0.001f}, 0.01f, -3},
    };
    for (const Case& c : cases) {
        Fixture f;
        const MeasurementChannel* channels[] = {&Measured::CHANNEL_A, &Measured::CHANNEL_B, &Measured::CHANNEL_C};
        for (int i = 0; i < 3; ++i)
            f.add(*c.type, *channels[i], c.ranges[i], c.values[i]);
        f.group.alignRangesAndPrefixes();
        for (const auto& r : f.readings) {
            // Taking the larger of the two accepts a widened effective range as well as a real
            // range that is already the largest, such as 2000 in the third case.
            EXPECT_FLOAT_EQ(std::max(r->getEffectiveRange(), r->getRange()), c.expectedRange)
                << c.type->getName().toStdString() << " value " << r->getValue();
            EXPECT_EQ(r->getUnitExponent(), c.expectedExponent) << r->getValue();
        }
    }
}

TEST(MeasurementReadingGroup, UnknownValuesKeepRangesAndDropThePrefix)
{
    Fixture f;
    MeasurementReading* a = f.add(Measured::ACTIVE_POWER, Measured::CHANNEL_A, 20000.0f, NaN);
    MeasurementReading* b = f.add(Measured::CURRENT, Measured::CHANNEL_B, 10.0f, NaN);
    // Confirms that a range of 20000 gives the kilo prefix before alignment, so the 0 expected
    // below must come from the group.
    ASSERT_EQ(a->getUnitExponent(), 3);
    // A null entry must neither crash the alignment nor change its outcome.
    f.group.insert(nullptr);
    f.group.alignRangesAndPrefixes();
    EXPECT_EQ(a->getUnitExponent(), 0);
    EXPECT_EQ(b->getUnitExponent(), 0);
    EXPECT_EQ(a->getRange(), 20000.0f);
    EXPECT_EQ(b->getRange(), 10.0f);
    EXPECT_FALSE(a->isTemporaryRangeActive());
    EXPECT_FALSE(b->isTemporaryRangeActive());

    // An empty group changes nothing and does not fail.
    MeasurementReadingGroup empty;
    empty.alignRangesAndPrefixes();
}
