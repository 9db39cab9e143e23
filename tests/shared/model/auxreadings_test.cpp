/*
 * Checks how the two auxiliary readings take their values from a live record and their ranges from
 * the gain and offset of the configuration. Either kind of update creates the readings if they do
 * not exist yet, and later updates change them in place. A value above its range raises the
 * effective range for a limited time, and a group passes that on to its other members. The
 * duration is static state shared by all readings, so the test that shortens it sets it back at
 * its end.
 */
#include "kova/kovastructures.h"
#include "model/auxreadings.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

using nivra_test::captureLog;
using nivra_test::hasLine;

using namespace model;

namespace {

// The empty braces zero the whole record, so only the two auxiliary inputs can differ from 0.
kova::KOVA_METERS_ENERGY liveRecord(float aux1, float aux2)
{
    kova::KOVA_METERS_ENERGY record = {};
    record.aux[0] = aux1;
    record.aux[1] = aux2;
    return record;
}

kova::KOVA_DSP_CONFIG auxConfig(float gain1, float offset1, float gain2, float offset2)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.aux1Gain = gain1;
    config.aux1Offset = offset1;
    config.aux2Gain = gain2;
    config.aux2Offset = offset2;
    return config;
}

} // namespace

TEST(AuxReadings, FirstUpdateCreatesBothReadingsOnce)
{
    AuxReadings aux;
    EXPECT_TRUE(aux.readings().isEmpty());
    MeasurementReadingContainer& container = aux; // owners drive it through the base
    container.updateValues(liveRecord(1.5f, -2.0f));
    EXPECT_EQ(aux.readings().keys(), (QList<READING>{READING_AUX_1, READING_AUX_2}));
    EXPECT_EQ(aux.getReading(READING_AUX_1)->getValue(), 1.5f);
    EXPECT_EQ(aux.getReading(READING_AUX_2)->getValue(), -2.0f);
    // Compares addresses: the reading must refer to the shared type object itself, not to an equal
    // copy.
    EXPECT_EQ(&aux.getReading(READING_AUX_2)->getMeasurementType(), &Measured::AUX_2);

    // Creating again warns once for each reading and leaves the existing two in place.
    const std::string output = captureLog([&] { aux.createReadings(); });
    EXPECT_TRUE(hasLine(output, "WARN", "Reading READING_AUX_1 is already included, insert ignored.")) << output;
    EXPECT_TRUE(hasLine(output, "WARN", "Reading READING_AUX_2 is already included, insert ignored.")) << output;
    EXPECT_EQ(aux.readings().size(), 2);

    // A NaN from the record is kept as unknown.
    aux.updateValues(liveRecord(std::nanf(""), 0.0f));
    EXPECT_TRUE(std::isnan(aux.getReading(READING_AUX_1)->getValue()));
}

TEST(AuxReadings, RangesFollowGainAndOffset)
{
    AuxReadings aux;
    // A negative gain still gives a positive range: -2.5 with offset 5 yields 3.
    aux.updateRanges(auxConfig(1.0f, 0.0f, -2.5f, 5.0f), &kova::DEFAULT_DSP_PROBE_CONFIG);
    EXPECT_FLOAT_EQ(aux.getReading(READING_AUX_1)->getRange(), 1.0f);
    EXPECT_FLOAT_EQ(aux.getReading(READING_AUX_2)->getRange(), 3.0f);

    // Gain 0 with offset 0 gives range 0, which is refused, so the first reading keeps 1. The
    // second still moves from 3 to 0.5 in the same call.
    const std::string output =
        captureLog([&] { aux.updateRanges(auxConfig(0.0f, 0.0f, 0.5f, 0.0f), &kova::DEFAULT_DSP_PROBE_CONFIG); });
    EXPECT_TRUE(hasLine(output, "ERROR",
                        "Attemt to set zero or negative reading range (0.000000) to reading READING_AUX_1 was "
                        "ignored."))
        << output;
    EXPECT_FLOAT_EQ(aux.getReading(READING_AUX_1)->getRange(), 1.0f);
    EXPECT_FLOAT_EQ(aux.getReading(READING_AUX_2)->getRange(), 0.5f);
}

TEST(AuxReadings, ValueAboveRangeRaisesOnlyItsOwnRange)
{
    // QCoreApplication keeps references to argc and argv, so both are declared before it and
    // outlive it.
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0};
    QCoreApplication app(argc, argv);
    // Short enough for the temporary range to run out well within the 2000 allowed to waitFor
    // below.
    MeasurementReading::setTemporaryRangeDuration(60);

    AuxReadings aux;
    // The auxiliary ranges need no probe configuration, so null is accepted here.
    aux.updateRanges(auxConfig(10.0f, 0.0f, 10.0f, 0.0f), nullptr);
    aux.updateValues(liveRecord(12.5f, 5.0f));
    MeasurementReading* aux1 = aux.getReading(READING_AUX_1);
    MeasurementReading* aux2 = aux.getReading(READING_AUX_2);
    // 12.5 exceeds 10, so only the effective range rises. The configured range stays at 10, and
    // the ungrouped second reading, at 5, is not affected.
    EXPECT_FLOAT_EQ(aux1->getEffectiveRange(), 12.5f);
    EXPECT_FLOAT_EQ(aux1->getRange(), 10.0f);
    EXPECT_FLOAT_EQ(aux2->getEffectiveRange(), 10.0f);
    EXPECT_FALSE(aux2->isTemporaryRangeActive());

    // 3 is within the range again, so the effective range returns to 10 once the time has run out.
    aux.updateValues(liveRecord(3.0f, 5.0f));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !aux1->isTemporaryRangeActive(); }, 2000));
    EXPECT_FLOAT_EQ(aux1->getEffectiveRange(), 10.0f);

    // Put in a group by the owner, the two share range and prefix.
    aux.group().insert(aux1);
    aux.group().insert(aux2);
    // Now the second reading exceeds its range, and the first follows to 12.5 although its own
    // value is only 3.
    aux.updateValues(liveRecord(3.0f, 12.5f));
    EXPECT_FLOAT_EQ(aux1->getEffectiveRange(), 12.5f);
    EXPECT_EQ(aux1->getUnitExponent(), aux2->getUnitExponent());
    MeasurementReading::setTemporaryRangeDuration(MeasurementReading::DEFAULT_TEMPORARY_RANGE_MS);
}
