/*
 * Checks a container that keeps several readings for one quantity, told apart by the kind of
 * statistic. A small record type and a subclass stand in for a real statistics source:
 * updateValues creates the readings on first use, spreads the record over minimum, maximum,
 * average and accumulated value, and then aligns the voltage group. Lookups take a reading id
 * together with a kind. The tests follow a container from its empty state through updates and
 * refused calls to its destruction, where its readings must go with it.
 */
#include "kova/kovastructures.h"
#include "model/measured.h"
#include "model/measurementreadinggroup.h"
#include "model/minmaxavgreadingcontainer.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using nivra_test::captureLog;
using nivra_test::hasLine;

using namespace model;

namespace {

// A statistics record of one quantity: its minimum, maximum and average
// voltage and an accumulated energy.
struct VoltageStatistics
{
    kova::KOVA_DATE_TIME minTime;
    float min;
    kova::KOVA_DATE_TIME maxTime;
    float max;
    float avg;
    float energy;
};

class VoltageStatisticsReadings : public MinMaxAvgReadingContainer<VoltageStatistics>
{
public:
    // Counts runs of createReadings, so a test can tell one creation from a repeated one.
    int creations = 0;
    MeasurementReadingGroup group;

    void createReadings() override
    {
        ++creations;
        // This only works if the container marks itself before it calls createReadings. Otherwise
        // the two functions would call each other without end.
        ensureReadingsCreated(); // re-entry does nothing
        for (CONTAINER kind : {CONTAINER_MIN, CONTAINER_MAX, CONTAINER_AVG})
            createAndInsertReading(READING_V_AN, kind);
        createAndInsertReading(READING_ACTIVE_ENERGY_TOTAL, CONTAINER_VALUE);
        // The group takes pointers, so it can be filled only after the readings exist. The energy
        // is left out, as it must not share a range or prefix with voltages.
        for (CONTAINER kind : {CONTAINER_MIN, CONTAINER_MAX, CONTAINER_AVG})
            group.insert(getReading(READING_V_AN, kind));
    }
    void updateValues(const VoltageStatistics& data) override
    {
        ensureReadingsCreated();
        // The overload with a time is used for the extremes, and the one without for the average
        // and the energy.
        updateReadingValue(READING_V_AN, data.min, data.minTime, CONTAINER_MIN);
        updateReadingValue(READING_V_AN, data.max, data.maxTime, CONTAINER_MAX);
        updateReadingValue(READING_V_AN, data.avg, CONTAINER_AVG);
        updateReadingValue(READING_ACTIVE_ENERGY_TOTAL, data.energy, CONTAINER_VALUE);
        // Alignment comes last because it works from the values already stored in the readings.
        // Run earlier, it would use those of the previous record.
        group.alignRangesAndPrefixes();
    }
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override
    {
        ensureReadingsCreated();
        updateAllReadingRanges(configuration, probes);
        // New ranges can change the largest one in the group, so the alignment is repeated after
        // them.
        group.alignRangesAndPrefixes();
    }
};

const CONTAINER ALL_KINDS[] = {CONTAINER_MIN,           CONTAINER_MAX,           CONTAINER_AVG,
                               CONTAINER_TOP_POSITIVE_1, CONTAINER_TOP_POSITIVE_2, CONTAINER_TOP_POSITIVE_3,
                               CONTAINER_TOP_NEGATIVE_1, CONTAINER_TOP_NEGATIVE_2, CONTAINER_TOP_NEGATIVE_3,
                               CONTAINER_VALUE};

} // namespace

TEST(MinMaxAvgReadingContainer, MapsByKindOfStatistic)
{
    // A new container holds no readings, and a lookup then gives null for the listed kinds instead
    // of creating anything.
    VoltageStatisticsReadings container;
    for (CONTAINER kind : ALL_KINDS)
        EXPECT_EQ(container.getReading(READING_V_AN, kind), nullptr) << kind;

    container.ensureReadingsCreated();
    container.ensureReadingsCreated();
    EXPECT_EQ(container.creations, 1);

    // The base class is not tied to the record type, so code that holds this reference can look
    // readings up without knowing VoltageStatistics.
    MinMaxAvgReadingContainerBase& base = container;
    MeasurementReading* min = base.getReading(READING_V_AN, CONTAINER_MIN);
    MeasurementReading* max = base.getReading(READING_V_AN, CONTAINER_MAX);
    MeasurementReading* avg = base.getReading(READING_V_AN, CONTAINER_AVG);
    ASSERT_TRUE(min && max && avg);
    EXPECT_TRUE(min != max && max != avg);
    // A kind that was never filled and a number that is no listed kind both end in null.
    EXPECT_EQ(base.getReading(READING_V_AN, CONTAINER_TOP_POSITIVE_1), nullptr);
    EXPECT_EQ(base.getReading(READING_V_AN, static_cast<CONTAINER>(10)), nullptr);
    // Averages and accumulated values share one map.
    EXPECT_EQ(base.getReading(READING_V_AN, CONTAINER_VALUE), avg);
    EXPECT_EQ(base.getReading(READING_ACTIVE_ENERGY_TOTAL, CONTAINER_AVG),
              base.getReading(READING_ACTIVE_ENERGY_TOTAL, CONTAINER_VALUE));

    // Extremes carry their time; averages and values do not.
    auto* minStamped = dynamic_cast<MeasurementReadingTimestamped*>(min);
    ASSERT_NE(minStamped, nullptr);
    // Until the first update the time is the library's default, just as the value is NaN.
    EXPECT_EQ(minStamped->getTimestamp(), kova::DEFAULT_NIVRA_DATE_TIME);
    EXPECT_EQ(dynamic_cast<MeasurementReadingTimestamped*>(avg), nullptr);
    EXPECT_EQ(&min->getMeasurementType(), &Measured::VOLTAGE_P_N);
    EXPECT_EQ(&min->getMeasurementChannel(), &Measured::CHANNEL_AN);
    EXPECT_TRUE(std::isnan(min->getValue()));
}

TEST(MinMaxAvgReadingContainer, ValuesTimesSymbolsAndRanges)
{
    VoltageStatisticsReadings container;
    // The initialiser follows the field order of the struct: time and minimum, time and maximum,
    // average, energy.
    const VoltageStatistics data{{400000000u, 250000u}, 228.5f, {400000600u, 0u}, 236.25f, 231.0f, 12.5f};
    container.updateValues(data);
    // getReading returns the general reading type, so the cast is needed to reach the timestamp.
    // It gives null for a reading created without one.
    auto* min = dynamic_cast<MeasurementReadingTimestamped*>(container.getReading(READING_V_AN, CONTAINER_MIN));
    auto* max = dynamic_cast<MeasurementReadingTimestamped*>(container.getReading(READING_V_AN, CONTAINER_MAX));
    ASSERT_TRUE(min && max);
    EXPECT_EQ(min->getValue(), 228.5f);
    EXPECT_EQ(min->getTimestamp(), data.minTime);
    EXPECT_EQ(max->getValue(), 236.25f);
    EXPECT_EQ(max->getTimestamp(), data.maxTime);
    EXPECT_EQ(container.getReading(READING_V_AN, CONTAINER_AVG)->getValue(), 231.0f);
    EXPECT_EQ(container.getReading(READING_ACTIVE_ENERGY_TOTAL, CONTAINER_VALUE)->getValue(), 12.5f);

    container.updateReadingSymbol(READING_V_AN, SYMBOL_CAPACITIVE, CONTAINER_MAX);
    EXPECT_EQ(max->getSymbol(), SYMBOL_CAPACITIVE);

    // One range reaches the quantity in every map that holds it.
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    // A scale of 0.6 leads to a range of 600 for the minimum, maximum and average of this voltage.
    config.voltageScale[0] = 0.6f;
    container.updateRanges(config, &kova::DEFAULT_DSP_PROBE_CONFIG);
    for (CONTAINER kind : {CONTAINER_MIN, CONTAINER_MAX, CONTAINER_AVG})
        EXPECT_FLOAT_EQ(container.getReading(READING_V_AN, kind)->getRange(), 600.0f) << kind;

    // These six calls must all be refused: a zero range, an id that was not created, a kind
    // without readings, an unknown kind, a second insert, and an insert under an unknown kind.
    const std::string output = captureLog([&] {
        container.updateReadingRange(READING_V_AN, 0.0f);
        container.updateReadingValue(READING_V_BN, 1.0f, CONTAINER_MIN);
        container.updateReadingValue(READING_V_AN, 1.0f, data.minTime, CONTAINER_TOP_NEGATIVE_2);
        container.updateReadingSymbol(READING_V_AN, SYMBOL_INDUCTIVE, static_cast<CONTAINER>(12));
        container.createAndInsertReading(READING_V_AN, CONTAINER_MAX);
        container.createAndInsertReading(READING_V_BN, static_cast<CONTAINER>(10));
    });
    EXPECT_TRUE(hasLine(output, "ERROR",
                        "Attemt to set zero or negative reading range (0.000000) to reading READING_V_AN was ignored."))
        << output;
    EXPECT_TRUE(hasLine(output, "ERROR", "Reading READING_V_BN was not found in the container when setting value."))
        << output;
    // The overload that takes a time has its own message, which tells it apart from the plain
    // value update above.
    EXPECT_TRUE(hasLine(output, "ERROR",
                        "Reading READING_V_AN was not found in the container when setting value and timestamp."))
        << output;
    EXPECT_TRUE(hasLine(output, "ERROR", "Reading READING_V_AN was not found in the container when setting symbol."))
        << output;
    EXPECT_TRUE(hasLine(output, "WARN", "Reading READING_V_AN is already included, insert ignored.")) << output;
    EXPECT_NE(output.find("minmaxavg_container_logger"), std::string::npos) << output;
    // The refused zero left the range of 600 in place.
    EXPECT_FLOAT_EQ(min->getRange(), 600.0f);
    EXPECT_EQ(container.getReading(READING_V_BN, CONTAINER_MIN), nullptr);
    // The insert under kind 10 must not have landed in another kind's map, so the listed kinds are
    // searched for the id.
    for (CONTAINER kind : ALL_KINDS)
        EXPECT_EQ(container.getReading(READING_V_BN, kind), nullptr);
}

TEST(MinMaxAvgReadingContainer, DestructionDeletesEveryReadingOnce)
{
    // A multiset keeps repeated entries, so a reading that reported its destruction twice would be
    // counted twice. A plain set would hide that.
    std::multiset<QObject*> destroyed;
    QList<MeasurementReading*> held;
    {
        auto* container = new VoltageStatisticsReadings;
        container->ensureReadingsCreated();
        for (CONTAINER kind : {CONTAINER_MIN, CONTAINER_MAX, CONTAINER_AVG})
            held.append(container->getReading(READING_V_AN, kind));
        held.append(container->getReading(READING_ACTIVE_ENERGY_TOTAL, CONTAINER_VALUE));
        for (MeasurementReading* reading : held)
            QObject::connect(reading, &QObject::destroyed, [&](QObject* object) { destroyed.insert(object); });
        // The group still points at three of them when the container goes.
        ASSERT_EQ(container->group.readings().size(), 3);
        delete container;
    }
    EXPECT_EQ(destroyed.size(), 4u);
    // The held pointers dangle by now. They serve as addresses to look up and must not be
    // dereferenced.
    for (MeasurementReading* reading : held)
        EXPECT_EQ(destroyed.count(reading), 1u);
}
