// The connection verification: a table of wiring cases, each with its
// result codes, per-phase flags and the exact message list the connection
// screen shows, plus the thresholds and the run on the process's buffers.
#include "verification/verification.h"
#include "model/buffers/ipcbuffers.h"

#include "kova/kovastructures.h"
#include "model/buffers/modelbuffer.h"
#include "model/measured.h"
#include "model/verificationreadings.h"
#include "support/logcapture.h"
#include "support/testapplication.h"

#include <gtest/gtest.h>


#include <cstring>
#include <limits>
#include <memory>

using nivra_test::captureLog;
using nivra_test::hasLine;

using verification::PhaseQuantities;
using verification::Verification;

namespace {

// Set as the live frequency by the cases without one. Ordered comparisons with NaN are false, so
// it lies in no range.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Pins the exact wording. The wiring cases below compare whole message lists, so a changed text
// shows up here first, apart from any wiring logic.
TEST(Verification, MessageTexts)
{
    const struct
    {
        const QString& message;
        const char* text;
    } cases[] = {
        {Verification::MESSAGE_CAPTION_VOLTAGE, "Voltage:"},
        {Verification::MESSAGE_CAPTION_CURRENT, "Current:"},
        {Verification::MESSAGE_VOLTAGE_FREQUENCY, "Frequency out of range."},
        {Verification::MESSAGE_VOLTAGE_SIGNAL_LOW, "%1 low - check connection."},
        {Verification::MESSAGE_VOLTAGE_MAPPING_INVALID, "Unable to detect phase mapping."},
        {Verification::MESSAGE_CURRENT_FREQUENCY, "Frequency out of range."},
        {Verification::MESSAGE_CURRENT_SIGNAL_LOW_1, "%1 low - check connection"},
        {Verification::MESSAGE_CURRENT_SIGNAL_LOW_2, "or use a sensor with a lower range."},
        {Verification::MESSAGE_CURRENT_MAPPING_INVALID, "Unable to detect phase mapping / polarity."},
        {Verification::MESSAGE_COMBI_DETECTED_SEQUENCE, "Detected phase mapping:"},
        {Verification::MESSAGE_COMBI_NO_ERRORS, "No errors detected."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, QString::fromLatin1(c.text));
    // arg() returns a new string with the phase name in place of %1; the constant keeps its
    // placeholder for the next use.
    EXPECT_EQ(Verification::MESSAGE_VOLTAGE_SIGNAL_LOW.arg(QStringLiteral("L2")),
              QStringLiteral("L2 low - check connection."));
}

// A wiring as the connection screen sees it: the set-up, the live values
// and the DSP's own check.
struct Wiring
{
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    kova::KOVA_METERS_ENERGY live;
    // Filled by position, so it depends on the member order of the struct. This is the faultless
    // starting state: sequences and statuses 1, mappings 0, 1, 2 and no inverted polarity. The
    // cases then change single members by name.
    kova::KOVA_RES_GET_CONNECTION_VERIFICATION check{1, 1, 1, {0, 1, 2}, 1, {0, 1, 2}, 1, {0, 0, 0}};
    PhaseQuantities phases[3];
    // Known only after the constructor has set up dsp, since the range is computed from dsp and
    // probes. Cases scale their currents by it.
    float currentRange = 0;

    Wiring()
    {
        // live has no initialiser. Zeroing it makes every reading a case doesn't set, such as the
        // phase to phase voltages, a plain 0 instead of an undefined value.
        std::memset(&live, 0, sizeof(live));
        dsp.topology = 1; // three phases, phase to neutral
        dsp.studyType = 1;
        for (float& s : dsp.voltageScale)
            s = 1.0f; // 1000 V range
        const model::CHANNEL voltages[3] = {model::CHANNEL_AN, model::CHANNEL_BN, model::CHANNEL_CN};
        const model::CHANNEL phaseChannels[3] = {model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C};
        for (int p = 0; p < 3; ++p) {
            phases[p].voltage = {model::VOLTAGE, voltages[p], 1};
            phases[p].current = {model::CURRENT, phaseChannels[p], 1};
            phases[p].power = {model::ACTIVE_POWER, phaseChannels[p], 1};
        }
        // Has to follow the dsp settings above, which are an input to the range.
        currentRange = model::Measured::getReadingRange(model::READING_I_A, dsp, &probes, false);
        live.frequency = 50.0f;
        for (int p = 0; p < 3; ++p) {
            live.voltage[p] = 230.0f;
            // Ten times range / 150, the limit below which a current counts as low. Written
            // relative to the range, it stays well above the limit whatever the default probe is.
            live.current[p] = 10.0f * currentRange / 150.0f;
            live.activePower[p] = 1000.0f;
        }
    }
};

// One change to a correct wiring and all that verify() has to report for it. In currentChecks 0
// means not checked, 1 low, 2 in order and 3 inverted. The results are 0 for an error, 1 or 2 for
// the rotation, 3 for a single phase and 4 for not evaluated.
struct Case
{
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything; whatever they
    // need has to be a member of Wiring.
    void (*change)(Wiring&);
    int voltageResult;
    int currentResult;
    bool noErrors;
    int currentChecks[3];
    bool powerNegative[3];
    // Three entries in each case; unused lines are empty strings, not left out.
    QStringList messages;
};

// Both strings have to stay above CASES: globals of one file are initialised in the order of their
// definition, and the table copies them. Six spaces follow each phase; an inverted phase has "*"
// in place of two of them.
const QString MAPPING_V = QStringLiteral("Voltage:1 - L1      2 - L2      3 - L3      ");
const QString MAPPING_I = QStringLiteral("Current:1 - L1      2 - L2      3 - L3      ");

const Case CASES[] = {
    {"all correct", [](Wiring&) {}, 1, 1, true, {2, 2, 2}, {false, false, false}, {"No errors detected.", "", ""}},
    {"counter-clockwise, all statuses 1",
     [](Wiring& w) { w.check.voltageSequence = w.check.currentSequence = 2; },
     2,
     2,
     true,
     {2, 2, 2},
     {false, false, false},
     {"No errors detected.", "", ""}},
    {"two voltages low",
     [](Wiring& w) {
         // 5 % of the 1000 V range is 50 V, so 49.9 V is just low. Both low phases share one
         // message, while the current line falls back to its mapping.
         w.live.voltage[0] = 49.9f;
         w.live.voltage[2] = 10.0f;
     },
     0,
     1,
     false,
     {2, 2, 2},
     {false, false, false},
     {"Voltage:L1 L3 low - check connection.", MAPPING_I, ""}},
    {"a phase to neutral voltage of exactly 5 %",
     [](Wiring& w) { w.live.voltage[1] = 50.0f; },
     1,
     1,
     true,
     {2, 2, 2},
     {false, false, false},
     {"No errors detected.", "", ""}},
    {"mapping detected, not as configured",
     [](Wiring& w) {
         // Status 2 stands for a mapping that was detected but differs from the set-up. It isn't a
         // failed result, yet it ends the "No errors" state and brings up the mapping lines.
         w.check.voltageMappingStatus = w.check.currentMappingStatus = w.check.polarityStatus = 2;
         // Entry p names the input, counted from 0, that carries phase p. {1, 2, 0} puts L1 on
         // input 2, L2 on input 3 and L3 on input 1, which the message lists by input: 1 - L3, 2 -
         // L1, 3 - L2. memcpy() converts nothing, so the element type has to match the member's.
         const uint16_t map[3] = {1, 2, 0};
         std::memcpy(w.check.voltageMapping, map, sizeof(map));
     },
     1,
     1,
     false,
     {2, 2, 2},
     {false, false, false},
     {"Detected phase mapping:", "Voltage:1 - L3      2 - L1      3 - L2      ", MAPPING_I}},
    {"inverted probe B",
     [](Wiring& w) {
         // The polarity entry and the negative power agree here: phase B gets check 3, its power
         // flag and the "*" in the message.
         w.check.polarityStatus = 2;
         w.check.currentPolarity[1] = 1;
         w.live.activePower[1] = -500.0f;
     },
     1,
     1,
     false,
     {2, 3, 2},
     {false, true, false},
     {"Detected phase mapping:", MAPPING_V, "Current:1 - L1      2 - L2*    3 - L3      "}},
    {"one current low, its power negative",
     [](Wiring& w) {
         // 0.4 of the limit. The negative power still sets its flag, but low wins over inverted:
         // the check is 1, not 3.
         w.live.current[1] = 0.4f * w.currentRange / 150.0f;
         w.live.activePower[1] = -1.0f;
     },
     1,
     0,
     false,
     {2, 1, 2},
     {false, true, false},
     {MAPPING_V, "Current:L2 low - check connection", "or use a sensor with a lower range."}},
    {"a current of exactly range / 150",
     [](Wiring& w) { w.live.current[2] = w.currentRange / 150.0f; },
     1,
     1,
     true,
     {2, 2, 2},
     {false, false, false},
     {"No errors detected.", "", ""}},
    {"no frequency",
     [](Wiring& w) { w.live.frequency = NaN; },
     1,
     1,
     false,
     {2, 2, 2},
     {false, false, false},
     {"Voltage:Frequency out of range.", MAPPING_I, ""}},
    {"voltage mapping not detected",
     [](Wiring& w) { w.check.voltageMappingStatus = 0; },
     1,
     1,
     false,
     {2, 2, 2},
     {false, false, false},
     {"Voltage:Unable to detect phase mapping.", MAPPING_I, ""}},
    {"polarity not detected",
     [](Wiring& w) { w.check.polarityStatus = 0; },
     1,
     1,
     false,
     {2, 2, 2},
     {false, false, false},
     {MAPPING_V, "Current:Unable to detect phase mapping / polarity.", ""}},
    {"DSP rotation error",
     [](Wiring& w) { w.check.voltageSequence = w.check.currentSequence = 0; },
     0,
     0,
     true,
     {2, 2, 2},
     {false, false, false},
     {"No errors detected.", "", ""}},
    {"2 Element: phase B not checked",
     [](Wiring& w) {
         // A current of 0 in phase B would be low in a checked phase. Here its check stays 0 and
         // the result 1. Mapping status 2 is set only to bring up the mapping line, which has to
         // leave out input 2.
         w.dsp.topology = 9;
         w.check.currentMappingStatus = 2;
         w.live.current[1] = 0.0f;
     },
     1,
     1,
     false,
     {2, 0, 2},
     {false, false, false},
     {"Detected phase mapping:", MAPPING_V, "Current:1 - L1      3 - L3      "}},
    {"single phase",
     [](Wiring& w) {
         w.dsp.topology = 0;
         w.phases[1].voltage.available = w.phases[2].voltage.available = 0;
         // 0x100 is not zero as a whole, but only the low byte of available counts, so these
         // phases are absent. Their currents are still well above the limit; the checks of 0 come
         // from the availability alone.
         w.phases[1].current.available = w.phases[2].current.available = 0x100; // low byte 0
     },
     3,
     3,
     true,
     {2, 0, 0},
     {false, false, false},
     {"No errors detected.", "", ""}},
    {"load study, single voltage channel",
     [](Wiring& w) {
         // A load study leaves the voltages out: 0 V is not reported as low and the voltage result
         // is 4. The single phase topology also outranks the current sequence of 2, giving 3.
         w.dsp.studyType = 2;
         w.dsp.topology = 0;
         w.check.currentSequence = 2;
         w.live.voltage[0] = 0.0f;
     },
     4,
     3,
     true,
     {2, 2, 2},
     {false, false, false},
     {"No errors detected.", "", ""}},
    {"load study without frequency",
     [](Wiring& w) {
         // With no voltage part in the study, only the current line reports the missing frequency,
         // and it moves up to the first message.
         w.dsp.studyType = 2;
         w.live.frequency = NaN;
     },
     4,
     1,
     false,
     {2, 2, 2},
     {false, false, false},
     {"Current:Frequency out of range.", "", ""}},
};

class VerificationTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override { nivra_test::ensureApplication(); }
};

} // namespace

TEST_P(VerificationTest, WiringCase)
{
    const Case& c = GetParam();
    Wiring w;
    // The change comes before updateValues() and verify(), as both take their input from the
    // wiring.
    c.change(w);
    model::VerificationReadings readings;
    readings.updateValues(w.live);
    Verification v;
    // This overload gets its configuration as arguments, so no case depends on what the process's
    // buffers hold.
    v.verify(readings, w.phases, w.dsp, &w.probes, w.check);

    EXPECT_EQ(v.getVoltageResult(), c.voltageResult);
    EXPECT_EQ(v.getCurrentResult(), c.currentResult);
    EXPECT_EQ(v.isWithoutErrors(), c.noErrors);
    EXPECT_EQ(v.getCurrentCheckA(), c.currentChecks[0]);
    EXPECT_EQ(v.getCurrentCheckB(), c.currentChecks[1]);
    EXPECT_EQ(v.getCurrentCheckC(), c.currentChecks[2]);
    EXPECT_EQ(v.isPowerNegativeA(), c.powerNegative[0]);
    EXPECT_EQ(v.isPowerNegativeB(), c.powerNegative[1]);
    EXPECT_EQ(v.isPowerNegativeC(), c.powerNegative[2]);
    EXPECT_EQ(v.getMessages(), c.messages);
    // Follows from the inputs instead of the table: 49.9 V is low, exactly 50 V is not, and in a
    // load study even 0 V is not.
    EXPECT_EQ(v.isVoltageLowA(), w.live.voltage[0] < 50.0f && w.dsp.studyType != 2);
}

INSTANTIATE_TEST_SUITE_P(Wirings, VerificationTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, and have
                             // to be unique: "5 %" becomes "5__", so two case names must not
                             // differ in punctuation alone. The cast is needed because isalnum()
                             // is undefined for negative char values.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(Verification, PhaseToPhaseVoltagesAreLowBelowTheirOwnThreshold)
{
    nivra_test::ensureApplication();
    // The phase to neutral limit of 50 V times the square root of 3 is about 86.603 V: 86.6 V lies
    // below it, 86.61 V above.
    const struct
    {
        float volts;
        bool low;
    } cases[] = {{86.6f, true}, {86.61f, false}, {49.0f, true}};
    for (const auto& c : cases) {
        Wiring w;
        w.dsp.topology = 2; // delta
        const model::CHANNEL lines[3] = {model::CHANNEL_AB, model::CHANNEL_BC, model::CHANNEL_CA};
        for (int p = 0; p < 3; ++p) {
            w.phases[p].voltage = {model::VOLTAGE, lines[p], 1};
            // Entries 3 to 5 hold the phase to phase voltages. Entries 0 to 2 keep their 230 V, so
            // a check that read the wrong ones would find nothing low.
            w.live.voltage[3 + p] = 400.0f;
        }
        w.live.voltage[4] = c.volts;
        model::VerificationReadings readings;
        readings.updateValues(w.live);
        Verification v;
        v.verify(readings, w.phases, w.dsp, &w.probes, w.check);
        EXPECT_EQ(v.isVoltageLowB(), c.low) << c.volts;
        EXPECT_EQ(v.getVoltageResult(), c.low ? 0 : 1) << c.volts;
        if (c.low) {
            // In delta the message names the pair of phases, L23, not L2.
            EXPECT_EQ(v.getMessages().first(), QStringLiteral("Voltage:L23 low - check connection.")) << c.volts;
        }
    }
}

TEST(Verification, RunsOnTheProcessBuffers)
{
    nivra_test::ensureApplication();
    Wiring w;
    model::VerificationReadings readings;
    readings.updateValues(w.live);
    Verification v;
    // Result 4 and an empty list are also the state before the first run.
    EXPECT_EQ(v.getVoltageResult(), 4);
    EXPECT_TRUE(v.getMessages().isEmpty());

    // Expects that no earlier test has left a DSP configuration in its buffer. Without one the run
    // only warns, and the result stays 4.
    const std::string log = captureLog([&] { v.verify(readings, w.phases); });
    EXPECT_EQ(v.getVoltageResult(), 4);
    EXPECT_TRUE(hasLine(log, "WARN", "No buffered DSP configuration")) << log;

    model::DspConfigBuffer::createInstance()->setData(w.dsp);
    model::ProbeConfigBuffer::createInstance()->setData(w.probes);
    // Differs from the default of 1, so the result of 2 below proves that the check was read from
    // the buffer.
    w.check.voltageSequence = 2;
    model::ConnectionVerificationBuffer::createInstance()->setData(w.check);
    v.verify(readings, w.phases);
    EXPECT_EQ(v.getVoltageResult(), 2);
    EXPECT_TRUE(v.isWithoutErrors());
    EXPECT_EQ(Verification::getVoltageCaption(), QStringLiteral("Voltage:"));
    EXPECT_EQ(Verification::getCurrentCaption(), QStringLiteral("Current:"));
    // The buffers belong to the process and would carry this wiring into later tests. The checks
    // above are all EXPECT, which don't return early, so this point is reached even when one
    // fails.
    model::DspConfigBuffer::reset();
    model::ProbeConfigBuffer::reset();
    model::ConnectionVerificationBuffer::reset();
}
