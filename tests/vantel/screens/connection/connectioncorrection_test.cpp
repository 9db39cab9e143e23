// The connection screen's correction without any widget: keys by name in,
// the DSP configuration out.
#include "kova/kovastructures.h"
#include "screens/connection/connectioncorrection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using nivra_ui::ConnectionCorrection;

namespace {

// Tests the correction logic on plain records: key names go in through press(), and applyTo()
// writes the result into a DSP configuration. The edited mappings count inputs from 1, as the keys
// are labelled, while the configuration counts from 0, so the expected values differ by one
// between the two. The second test takes the other way in, where the proposals of a connection
// check are copied straight into a configuration.
std::vector<int> inputs(const uint16_t* mapping)
{
    return {mapping[0], mapping[1], mapping[2]};
}

kova::KOVA_DSP_CONFIG wiredAsLabelled()
{
    kova::KOVA_DSP_CONFIG config;
    // Zeroing first leaves all polarities at 0, so a 1 found later comes from the correction.
    std::memset(&config, 0, sizeof config);
    for (uint16_t phase = 0; phase < 3; ++phase) {
        config.voltageMapping[phase] = phase;
        config.probeIndex[phase] = phase;
    }
    return config;
}

TEST(ConnectionCorrection, KeysSwapInputsBetweenPhasesAndTheResultReachesTheConfiguration)
{
    ConnectionCorrection correction;
    correction.load(wiredAsLabelled());
    // The first digit is the phase and the second the input. Phase 1 takes input 2 and phase 2
    // gets input 1 in exchange, so no input is used twice: {1, 2, 3} becomes {2, 1, 3}.
    EXPECT_TRUE(correction.press(QStringLiteral("V12")));
    EXPECT_TRUE(correction.press(QStringLiteral("I31")));
    EXPECT_TRUE(correction.press(QStringLiteral("Invert2")));
    // Keys that change nothing or are no keys leave the page as drawn.
    for (const char* ignored : {"V12", "V14", "V01", "X12", "Invert4", "Invert", "V123", ""})
        EXPECT_FALSE(correction.press(QString::fromLatin1(ignored))) << ignored;
    EXPECT_EQ((std::vector<int>{2, 1, 3}), inputs(correction.voltageMapping()));
    EXPECT_EQ((std::vector<int>{3, 2, 1}), inputs(correction.currentMapping()));

    kova::KOVA_DSP_CONFIG config = wiredAsLabelled();
    correction.applyTo(config);
    // The edited {2, 1, 3} arrives as {1, 0, 2}.
    EXPECT_EQ((std::vector<int>{1, 0, 2}), inputs(config.voltageMapping));
    EXPECT_EQ((std::vector<int>{2, 1, 0}), inputs(config.probeIndex));
    EXPECT_EQ(0, config.currentPolarity[0]);
    EXPECT_EQ(1, config.currentPolarity[1]);

    // Undoes the swaps and the inversion together, back to each phase on its own input.
    correction.reset();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), inputs(correction.voltageMapping()));
    EXPECT_EQ(0, correction.inversion()[1]);
}

TEST(ConnectionCorrection, OnlyApplicableProposalsOfTheCheckAreTaken)
{
    kova::KOVA_RES_GET_CONNECTION_VERIFICATION check;
    std::memset(&check, 0, sizeof check);
    for (uint16_t phase = 0; phase < 3; ++phase) {
        // The check proposes the reverse order {2, 1, 0}, which differs from the wiring in the
        // first and last place, so a copied proposal can be told from one left alone.
        check.voltageMapping[phase] = static_cast<uint16_t>(2 - phase);
        check.currentMapping[phase] = static_cast<uint16_t>(2 - phase);
        check.currentPolarity[phase] = 1;
    }
    // Of the statuses tried, only 2 gets its proposal copied. The second row separates offering
    // from copying: in a load study a voltage proposal alone is not offered, yet applyProposal
    // still takes it over.
    const struct
    {
        int voltage, current, polarity, study;
        bool offered;
        std::vector<int> voltages, probes;
    } cases[] = {
        {2, 0, 0, kova::STUDY_TYPE_ENERGY, true, {2, 1, 0}, {0, 1, 2}},
        {2, 0, 0, kova::STUDY_TYPE_LOAD, false, {2, 1, 0}, {0, 1, 2}},
        {1, 2, 0, kova::STUDY_TYPE_LOAD, true, {0, 1, 2}, {2, 1, 0}},
        {0, 0, 2, kova::STUDY_TYPE_LOAD, true, {0, 1, 2}, {0, 1, 2}},
        {1, 3, 1, kova::STUDY_TYPE_ENERGY, false, {0, 1, 2}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        check.voltageMappingStatus = static_cast<uint16_t>(c.voltage);
        check.currentMappingStatus = static_cast<uint16_t>(c.current);
        check.polarityStatus = static_cast<uint16_t>(c.polarity);
        EXPECT_EQ(c.offered, ConnectionCorrection::offersAutoCorrection(check, c.study)) << c.voltage << c.current;
        // Starts each case from the plain wiring, so what one case applied does not show up in the
        // next.
        kova::KOVA_DSP_CONFIG config = wiredAsLabelled();
        ConnectionCorrection::applyProposal(config, check);
        EXPECT_EQ(c.voltages, inputs(config.voltageMapping));
        EXPECT_EQ(c.probes, inputs(config.probeIndex));
        EXPECT_EQ(c.polarity == 2 ? 1 : 0, config.currentPolarity[2]);
    }
}

} // namespace
