/*
 * Checks a reading container through a small subclass that creates the readings named in its
 * constructor. A test either inserts readings itself, calls ensureReadingsCreated, or lets
 * updateRanges trigger creation, then looks readings up by id and inspects them. Refused calls are
 * judged twice, by the line they log inside captureLog and by the state they leave behind. The
 * order matters: values, symbols and ranges are accepted once the container counts as created and
 * the id is in its map.
 */
#include "kova/kovastructures.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "model/measurementreadingcontainer.h"
#include "model/readingvalues.h"
#include "scopedmeasuredstate.h"
#include "support/logcapture.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using nivra_test::captureLog;
using nivra_test::hasLine;

using namespace model;

namespace {

// The least concrete container: the readings it is told to create.
class TestContainer : public MeasurementReadingContainer
{
public:
    explicit TestContainer(QList<READING> toCreate) : m_toCreate(toCreate) {}

    using MeasurementReadingContainer::updateValues;
    // Only this override reads the stored list, so a container starts empty and fills when
    // creation is triggered. Each id passes through createAndInsertReading and its checks for
    // duplicates and missing channels.
    void createReadings() override
    {
        for (READING r : m_toCreate)
            createAndInsertReading(r);
    }
    void updateValues(const kova::KOVA_METERS_ENERGY& record) override
    {
        // An update may be the first call on a container. Without this line the loop below would
        // walk an empty map and the record would be dropped without a message.
        ensureReadingsCreated();
        for (READING r : readings().keys())
            updateReadingValueAndSymbol(r, getReadingValue(r, record), getReadingSymbol(r, record));
    }
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override
    {
        ensureReadingsCreated();
        updateAllRangesFromCatalogue(configuration, probes);
    }

private:
    QList<READING> m_toCreate;
};

} // namespace

TEST(MeasurementReadingContainer, CreationRefusesDuplicatesAndReadingsWithoutChannel)
{
    // setPhaseLabels is called on the class, not on the container, so its effect outlasts the
    // container. The guard is therefore constructed before the labels change and destroyed when
    // the test body ends.
    const model_test::ScopedMeasuredState restored;
    Measured::setPhaseLabels(nivra_system::PHASE_LABELS_ABC);
    TestContainer container({});
    std::string output = captureLog([&] {
        container.createAndInsertReading(READING_AUX_1);
        container.createAndInsertReading(READING_AUX_1);
    });
    EXPECT_EQ(container.readings().keys(), QList<READING>{READING_AUX_1});
    EXPECT_TRUE(hasLine(output, "WARN", "Reading READING_AUX_1 is already included, insert ignored.")) << output;

    output = captureLog([&] {
        // Neither id gets as far as the map, so the size stays 1 from the insert above. The cast
        // value 90 has no name to print and is logged as unknown.
        container.createAndInsertReading(READING_GUARD);
        container.createAndInsertReading(READING(90));
    });
    EXPECT_EQ(container.readings().size(), 1);
    EXPECT_TRUE(hasLine(output, "ERROR", "Reading READING_GUARD has channel different from A.")) << output;
    EXPECT_TRUE(hasLine(output, "ERROR", "Reading unknown has channel different from A.")) << output;

    MeasurementReading* aux = container.getReading(READING_AUX_1);
    ASSERT_NE(aux, nullptr);
    // Addresses are compared, not contents: the reading must refer to the shared type and channel
    // objects held by Measured.
    EXPECT_EQ(&aux->getMeasurementType(), &Measured::AUX_1);
    EXPECT_EQ(&aux->getMeasurementChannel(), &Measured::CHANNEL_AUX1);
    EXPECT_TRUE(std::isnan(aux->getValue()));
}

TEST(MeasurementReadingContainer, UpdatesNeedACreatedReading)
{
    TestContainer container({READING_I_A, READING_PF_IC_A});
    container.createReadings(); // in the map, but the container is not marked created

    // All three calls name readings that are in the map, yet they fail with the "not found"
    // message because the container was never marked created.
    std::string output = captureLog([&] {
        container.updateReadingValue(READING_I_A, 5.0f);
        container.updateReadingValueAndSymbol(READING_PF_IC_A, 0.5f, SYMBOL_INDUCTIVE);
        container.updateReadingRange(READING_I_A, 10.0f);
    });
    EXPECT_TRUE(hasLine(output, "ERROR", "Reading READING_I_A was not found in the container when setting value."))
        << output;
    EXPECT_TRUE(
        hasLine(output, "ERROR", "Reading READING_PF_IC_A was not found in the container when setting value."))
        << output;
    EXPECT_TRUE(hasLine(output, "ERROR", "Reading READING_I_A was not found in the container when setting range."))
        << output;
    // getReading does not depend on that mark, so it still returns the reading and shows that the
    // refused 5.0 left the initial NaN in place.
    EXPECT_TRUE(std::isnan(container.getReading(READING_I_A)->getValue()));

    container.ensureReadingsCreated();
    // This call has two faults, an id that was not created and a negative range. Just the missing
    // id may be reported, which is why the output is searched for the start of the range message
    // as well.
    output = captureLog([&] { container.updateReadingRange(READING_I_B, -1.0f); });
    EXPECT_TRUE(hasLine(output, "ERROR", "Reading READING_I_B was not found in the container when setting range."))
        << output;
    EXPECT_EQ(output.find("Attemt"), std::string::npos) << output;
}

TEST(MeasurementReadingContainer, ValuesSymbolsAndRanges)
{
    TestContainer container({READING_I_A, READING_PF_IC_A});
    container.ensureReadingsCreated();
    EXPECT_EQ(container.readings().size(), 2); // created once, not again

    container.updateReadingValueAndSymbol(READING_PF_IC_A, -0.5f, SYMBOL_CAPACITIVE);
    EXPECT_EQ(container.getReading(READING_PF_IC_A)->getValue(), -0.5f);
    EXPECT_EQ(container.getReading(READING_PF_IC_A)->getSymbol(), SYMBOL_CAPACITIVE);

    container.updateReadingRange(READING_I_A, 10.0f);
    std::string output = captureLog([&] {
        container.updateReadingRange(READING_I_A, 0.0f);
        container.updateReadingRange(READING_I_A, std::nanf(""));
    });
    EXPECT_TRUE(hasLine(output, "ERROR",
                        "Attemt to set zero or negative reading range (0.000000) to reading READING_I_A was ignored."))
        << output;
    // The NaN range passes the container and the reading ignores it silently.
    EXPECT_EQ(output.find("NaN"), std::string::npos);
    EXPECT_EQ(output.find("nan"), std::string::npos);
    EXPECT_EQ(container.getReading(READING_I_A)->getRange(), 10.0f);

    // Values go in with range adaptation.
    container.updateReadingValue(READING_I_A, 12.0f);
    // The value 12 exceeds the range of 10, so the effective range grows to 12 while the
    // configured range stays at 10.
    EXPECT_EQ(container.getReading(READING_I_A)->getEffectiveRange(), 12.0f);
    EXPECT_EQ(container.getReading(READING_I_A)->getRange(), 10.0f);
}

TEST(MeasurementReadingContainer, RangesFromTheCatalogueSkipQuantitiesWithoutOne)
{
    TestContainer container({READING_V_AN, READING_I_A, READING_FREQ});
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    // Nothing has been created yet, so updateRanges has to do it first. The frequency has no range
    // in the catalogue: it keeps 0 and is skipped without a log line, hence the empty output.
    const std::string output = captureLog([&] { container.updateRanges(config, &probes); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(container.getReading(READING_V_AN)->getRange(), 1000.0f);
    EXPECT_EQ(container.getReading(READING_I_A)->getRange(), 0.5f);
    EXPECT_EQ(container.getReading(READING_FREQ)->getRange(), 0.0f);
}

TEST(MeasurementReadingContainer, DestructorDeletesItsReadings)
{
    // A QPointer turns null when its QObject is destroyed, so both can be tested after the inner
    // block has ended the container's life. A plain pointer would dangle there.
    QPointer<MeasurementReading> first;
    QPointer<MeasurementReading> second;
    {
        TestContainer container({READING_kW_A, READING_kW_Total});
        container.ensureReadingsCreated();
        first = container.getReading(READING_kW_A);
        second = container.getReading(READING_kW_Total);
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        EXPECT_EQ(container.getReading(READING_kW_B), nullptr);
    }
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}
