/*
 * Checks which readings a DSP configuration makes available and which full-scale range each
 * reading gets. Availability depends on topology, study type and, in a load study, nominal
 * voltage; it is written as one character per topology and checked by expectRows. Ranges build on
 * each other: voltage scale and current probe give the input ranges, their product gives power,
 * and power divided by 3600 gives energy. A missing probe falls back to a small current range,
 * whereas an input or reading that has no range gives NaN.
 */
#include "kova/kovamessages.h"
#include "kova/kovastructures.h"
#include "model/measured.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace model;

namespace {

// Everything but the three set fields comes from the default configuration. In these tests study 1
// is the energy study and 2 the load study; nominal matters for apparent power in the load study.
kova::KOVA_DSP_CONFIG configFor(int topology, int study, float nominal = 230.0f)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.topology = uint16_t(topology);
    config.studyType = uint16_t(study);
    config.nominalVoltage = nominal;
    return config;
}

// Availability of a reading under topologies 0 to 13, one character each.
struct AvailabilityRow {
    READING reading;
    // Indexed directly by topology code, so the string needs at least 14 characters. An 'x' means
    // available; the tables use a dot for the rest.
    const char* topologies;
};

// Takes the count separately because the array decays to a pointer. A count below the array size
// checks just the leading rows, which the load study test makes use of.
void expectRows(const AvailabilityRow* rows, size_t count, int study, float nominal)
{
    for (size_t i = 0; i < count; ++i) {
        const AvailabilityRow& row = rows[i];
        for (int t = 0; t <= 13; ++t) {
            const bool expected = row.topologies[t] == 'x';
            EXPECT_EQ(Measured::isReadingAvailable(row.reading, configFor(t, study, nominal)), expected)
                << readingName(row.reading).toStdString() << " topology " << t << " study " << study
                << " nominal " << nominal;
        }
    }
}

// The empty initialiser zeroes the remaining fields, so a test depends on nothing but type, status
// and range. Tests that need a flexible probe change the type afterwards.
const kova::KOVA_DSP_PROBE clamp(float range, uint16_t status = kova::PROBE_STATUS_CONNECTED)
{
    kova::KOVA_DSP_PROBE probe = {};
    probe.type = kova::INPUT_TYPE_CLAMP;
    probe.status = status;
    probe.range = range;
    return probe;
}

} // namespace

// The header digits are hexadecimal, so a to d are topologies 10 to 13. READING_V_AN, for example,
// is available in 0, 1, 3, 4, 5 and 11. THD_V_A is available wherever V_AN or V_AB is, since
// either voltage can supply it. Topologies 0 and 4 have an active energy total but no kW total.
TEST(MeasuredRanges, EnergyStudyAvailabilityPerTopology)
{
    //                          topology 0123456789abcd
    const AvailabilityRow rows[] = {
        {READING_V_AN,                    "xx.xxx.....x.."},
        {READING_V_BN,                    ".x.x.x........"},
        {READING_V_CN,                    ".x...x........"},
        {READING_V_AB,                    ".xxx.xxx.x.xx."},
        {READING_V_BC,                    ".xx..xxx.x...."},
        {READING_V_CA,                    ".xx..xxx.x...."},
        {READING_I_A,                     "xxxxxxxxxxxxx."},
        {READING_I_B,                     ".xxx.xxx.x...."},
        {READING_I_C,                     ".xx..xxx.x...."},
        {READING_I_N,                     ".xx..xxx.x...."},
        {READING_THD_V_A,                 "xxxxxxxx.x.xx."},
        {READING_THD_V_B,                 ".xxx.xxx.x...."},
        {READING_THD_V_C,                 ".xx..xxx.x...."},
        {READING_THD_I_B,                 ".xxx.xxx.x...."},
        {READING_THD_I_C,                 ".xx..xxx.x...."},
        {READING_kW_A,                    "xx.xxx.....x.."},
        {READING_kVA_B,                   ".x.x.x........"},
        {READING_PF_CMB_C,                ".x...x........"},
        {READING_kW_Total,                ".xxx.xxx.x.xx."},
        {READING_DPF_IC_F0_Total,         ".xxx.xxx.x.xx."},
        {READING_ACTIVE_ENERGY_A,         "xx.xxx.....x.."},
        {READING_ACTIVE_ENERGY_TOTAL,     "xxxxxxxx.x.xx."},
        {READING_CONSUMED_ACTIVE_ENERGY,  "xxxxxxxx.x.xx."},
        {READING_FREQ,                    "xxxxxxxxxxxxx."},
        {READING_UNBALANCE_I,             "xxxxxxxxxxxxx."},
        {READING_AUX_1,                   "xxxxxxxxxxxxx."},
        {READING_AUX_2,                   "xxxxxxxxxxxxx."},
        {READING_GUARD,                   ".............."},
    };
    expectRows(rows, sizeof(rows) / sizeof(rows[0]), 1, 230.0f);
    // Codes beyond the known ones keep only what every topology has.
    EXPECT_TRUE(Measured::isReadingAvailable(READING_I_A, configFor(14, 1)));
    // Codes above 13 are not treated like 13: topology 13 loses even the current of phase A and
    // the frequency, while 14 and 20 keep them.
    EXPECT_TRUE(Measured::isReadingAvailable(READING_FREQ, configFor(20, 1)));
    EXPECT_FALSE(Measured::isReadingAvailable(READING_I_B, configFor(14, 1)));
    EXPECT_FALSE(Measured::isReadingAvailable(READING_V_AN, configFor(14, 1)));
}

// A load study has no voltage readings, and with them go THD voltage, active power, power factor
// and active energy. Apparent power and apparent energy remain because the nominal voltage can
// stand in for a measured one; the fundamental kVA total does not.
TEST(MeasuredRanges, LoadStudyKeepsCurrentsAndApparentWithNominalVoltage)
{
    //                          topology 0123456789abcd
    const AvailabilityRow withNominal[] = {
        {READING_I_A,                     "xxxxxxxxxxxxx."},
        {READING_I_N,                     ".xx..xxx.x...."},
        {READING_FREQ,                    "xxxxxxxxxxxxx."},
        {READING_UNBALANCE_V,             "xxxxxxxxxxxxx."},
        {READING_kVA_A,                   "xx.xxx.....x.."},
        {READING_kVA_Total,               ".xxx.xxx.x.xx."},
        {READING_APPARENT_ENERGY_TOTAL,   "xxxxxxxx.x.xx."},
        {READING_THD_I_B,                 ".xxx.xxx.x...."},
        {READING_AUX_2,                   "xxxxxxxxxxxxx."},
        {READING_kW_Total,                ".............."},
        {READING_kVA_F0_Total,            ".............."},
        {READING_PF_FR_A,                 ".............."},
        {READING_V_AN,                    ".............."},
        {READING_V_AB,                    ".............."},
        {READING_THD_V_A,                 ".............."},
        {READING_ACTIVE_ENERGY_TOTAL,     ".............."},
    };
    expectRows(withNominal, sizeof(withNominal) / sizeof(withNominal[0]), 2, 230.0f);
    // The count 4 stops after READING_UNBALANCE_V, so the order of the rows above matters. These
    // four readings do not need the nominal voltage.
    expectRows(withNominal, 4, 2, 10.0f);

    // At 0 and at 9.99 the nominal voltage is too low to be used: the kVA total and apparent
    // energy total disappear, but the current stays.
    const AvailabilityRow withoutNominal[] = {
        {READING_I_A,                     "xxxxxxxxxxxxx."},
        {READING_kVA_Total,               ".............."},
        {READING_APPARENT_ENERGY_TOTAL,   ".............."},
    };
    for (float nominal : {0.0f, 9.99f})
        expectRows(withoutNominal, 3, 2, nominal);
}

// Study types 0 and 3 must switch off each reading, including the currents and frequency that
// survive an unknown topology.
TEST(MeasuredRanges, NoStudyMakesNothingAvailable)
{
    for (int study : {0, 3}) {
        for (int t = 0; t <= 13; ++t) {
            for (int r = 0; r < READING_GUARD; ++r)
                EXPECT_FALSE(Measured::isReadingAvailable(READING(r), configFor(t, study))) << r << " " << t;
        }
    }
    // Topology 1 in an energy study offers all phases, so the false result can come just from the
    // NONE type or the NONE channel.
    EXPECT_FALSE(Measured::isMeasurementAvailable(model::MEASUREMENT_NONE, model::CHANNEL_A, configFor(1, 1)));
    EXPECT_FALSE(Measured::isMeasurementAvailable(model::CURRENT, model::CHANNEL_NONE, configFor(1, 1)));
}

// The channels fill a, b, c from the front, with CHANNEL_NONE in the unused places. Topology 12
// measures voltage on AB but current on A. A listed channel does not promise availability:
// topology 13 still lists FREQ, although READING_FREQ is unavailable there.
TEST(MeasuredRanges, TopologyChannelsAndPhaseCount)
{
    struct Row {
        int topology;
        MEASUREMENT type;
        CHANNEL a, b, c;
    } rows[] = {
        {0, model::VOLTAGE, model::CHANNEL_AN, model::CHANNEL_NONE, model::CHANNEL_NONE},
        {1, model::THD_VOLTAGE, model::CHANNEL_AN, model::CHANNEL_BN, model::CHANNEL_CN},
        {2, model::VOLTAGE_P_N, model::CHANNEL_AB, model::CHANNEL_BC, model::CHANNEL_CA},
        {3, model::ACTIVE_ENERGY, model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_NONE},
        {12, model::VOLTAGE, model::CHANNEL_AB, model::CHANNEL_NONE, model::CHANNEL_NONE},
        {12, model::CURRENT, model::CHANNEL_A, model::CHANNEL_NONE, model::CHANNEL_NONE},
        {6, model::ACTIVE_POWER, model::CHANNEL_NONE, model::CHANNEL_NONE, model::CHANNEL_NONE},
        {8, model::THD_CURRENT, model::CHANNEL_NONE, model::CHANNEL_NONE, model::CHANNEL_NONE},
        {13, model::FREQUENCY, model::CHANNEL_FREQ, model::CHANNEL_NONE, model::CHANNEL_NONE},
        {40, model::UNBALANCE, model::CHANNEL_UNBAL_V, model::CHANNEL_UNBAL_I, model::CHANNEL_NONE},
        {13, model::AUX_2, model::CHANNEL_AUX1, model::CHANNEL_AUX2, model::CHANNEL_NONE},
        {13, model::CURRENT, model::CHANNEL_NONE, model::CHANNEL_NONE, model::CHANNEL_NONE},
        {1, model::MEASUREMENT_NONE, model::CHANNEL_NONE, model::CHANNEL_NONE, model::CHANNEL_NONE},
    };
    for (const Row& r : rows) {
        // Starting from CHANNEL_A instead of CHANNEL_NONE exposes an output that the call forgets
        // to clear.
        CHANNEL a = model::CHANNEL_A, b = model::CHANNEL_A, c = model::CHANNEL_A;
        Measured::getTopologyChannels(r.topology, r.type, a, b, c);
        EXPECT_EQ(a, r.a) << r.topology << " " << r.type;
        EXPECT_EQ(b, r.b) << r.topology << " " << r.type;
        EXPECT_EQ(c, r.c) << r.topology << " " << r.type;
    }
    // Indexed by topology. A count of 0 does not mean that nothing is measured: topologies 8, 10
    // and 14 still have READING_I_A.
    const int counts[] = {1, 3, 3, 2, 1, 3, 3, 3, 0, 3, 0, 1, 1, 0, 0};
    for (int t = 0; t < 15; ++t)
        EXPECT_EQ(Measured::getPhaseCount(t), counts[t]) << t;
}

// For a connected or reconnected probe the result is range × |scale|, divided by ten for a low
// range and by ten again for a divided flexible probe: 1000 gives 100, then 10. Without a usable
// probe it is 0.5 × |scale|, and the low range setting no longer counts, so "no probe" with scale
// 2 gives 1.
TEST(MeasuredRanges, CurrentRangeFromProbes)
{
    struct Case {
        const char* what;
        kova::KOVA_DSP_PROBE probe;
        uint16_t probeIndex;
        // Goes into currentRange. Zero is the high range; both 1 and -1 divide by ten.
        int16_t lowRange;
        float scale;
        bool divideFlexible;
        float expected;
    } cases[] = {
        {"clamp", clamp(1000.0f), 0, 0, 1.0f, true, 1000.0f},
        {"clamp, reconnected", clamp(1000.0f, kova::PROBE_STATUS_RECONNECTED), 0, 0, 1.0f, true, 1000.0f},
        {"clamp, low range", clamp(1000.0f), 0, 1, 1.0f, true, 100.0f},
        {"clamp, automatic range counts as low", clamp(1000.0f), 0, -1, 1.0f, false, 100.0f},
        {"clamp, ratio 2.5", clamp(100.0f), 0, 0, 2.5f, true, 250.0f},
        {"clamp, negative ratio", clamp(100.0f), 0, 0, -2.0f, true, 200.0f},
        {"flexible, divided",
         {{}, 0u, kova::INPUT_TYPE_FLEXI, kova::PROBE_STATUS_CONNECTED, 1000.0f},
         0,
         0,
         1.0f,
         true,
         100.0f},
        {"flexible, divided, low range",
         {{}, 0u, kova::INPUT_TYPE_FLEXI, kova::PROBE_STATUS_CONNECTED, 1000.0f},
         0,
         1,
         1.0f,
         true,
         10.0f},
        {"flexible, not divided",
         {{}, 0u, kova::INPUT_TYPE_FLEXI, kova::PROBE_STATUS_CONNECTED, 1000.0f},
         0,
         0,
         1.0f,
         false,
         1000.0f},
        {"not connected", clamp(1000.0f, kova::PROBE_STATUS_NOT_CONNECTED), 0, 0, 2.0f, true, 1.0f},
        {"no probe", clamp(1000.0f, kova::PROBE_STATUS_NONE), 0, 1, 2.0f, true, 1.0f},
        {"unknown probe", clamp(1000.0f, kova::PROBE_STATUS_UKNOWN_PROBE), 0, 0, 1.0f, true, 0.5f},
        {"zero range", clamp(0.0f), 0, 0, 1.0f, true, 0.5f},
        {"negative range", clamp(-5.0f), 0, 0, 1.0f, true, 0.5f},
        {"probe entry 3", clamp(400.0f), 3, 0, 1.0f, true, 400.0f},
        {"probe index outside the array", clamp(1000.0f), 4, 0, 1.0f, true, 0.5f},
        {"probe index far outside", clamp(1000.0f), 0xFFFF, 0, 3.0f, true, 1.5f},
    };
    for (const Case& c : cases) {
        kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
        kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
        // Input 1 is tested with a probeIndex that mostly names entry 0, so code that used the
        // input number as the probe entry would read the wrong probe.
        config.probeIndex[1] = c.probeIndex;
        config.currentRange[1] = c.lowRange;
        config.currentScale[1] = c.scale;
        // The bound keeps the test itself from writing outside the array for indexes 4 and 0xFFFF.
        // The valid probe in entry 0 then shows that a bad index is not redirected there.
        if (c.probeIndex < kova::KOVA_DSP_PROBE_CONFIG::PROBE_COUNT)
            probes.probe[c.probeIndex] = c.probe;
        else
            probes.probe[0] = c.probe; // present, but not the one named
        EXPECT_FLOAT_EQ(Measured::getCurrentRange(config, &probes, 1, c.divideFlexible), c.expected) << c.what;
    }

    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    // A null probe configuration counts as no probe and gives the fallback, but an input outside 0
    // to 2 gives NaN because there is nothing to scale.
    EXPECT_FLOAT_EQ(Measured::getCurrentRange(config, nullptr, 0, true), 0.5f);
    EXPECT_TRUE(std::isnan(Measured::getCurrentRange(config, &kova::DEFAULT_DSP_PROBE_CONFIG, 3, true)));
    EXPECT_TRUE(std::isnan(Measured::getCurrentRange(config, &kova::DEFAULT_DSP_PROBE_CONFIG, -1, true)));
}

// Phase B gets the largest current so that a maximum, a sum and the first phase give different
// totals: the power ranges are 60000, 120000 and 30000.
TEST(MeasuredRanges, VoltagePowerEnergyAndAuxRanges)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    for (int i = 0; i < 3; ++i) {
        config.voltageScale[i] = 0.6f;
        config.currentScale[i] = 1.0f;
        config.currentRange[i] = 0;
    }
    probes.probe[0] = clamp(100.0f);
    probes.probe[1] = clamp(200.0f);
    probes.probe[2] = clamp(50.0f);
    // The sign of a scale must not reach the range: 1000 × |-0.6| is 600.
    config.voltageScale[2] = -0.6f;

    EXPECT_FLOAT_EQ(Measured::getVoltageRange(config, 2), 600.0f);
    EXPECT_TRUE(std::isnan(Measured::getVoltageRange(config, 3)));
    // Takes the voltage input first, then the current input: 600 × 200. Swapped indexes would give
    // 600 × 100.
    EXPECT_FLOAT_EQ(Measured::getPowerRange(config, &probes, 0, 1, true), 120000.0f);

    // A total is shown against the largest phase, not the sum.
    EXPECT_FLOAT_EQ(Measured::getReadingRange(READING_kW_Total, config, &probes, true), 120000.0f);
    EXPECT_FLOAT_EQ(Measured::getReadingRange(READING_kvar_F0_C, config, &probes, true), 30000.0f);
    EXPECT_FLOAT_EQ(Measured::getReadingRange(READING_V_CA, config, &probes, true), 600.0f);
    EXPECT_FLOAT_EQ(Measured::getReadingRange(READING_I_B, config, &probes, true), 200.0f);
    EXPECT_FLOAT_EQ(Measured::getReadingRange(READING_ACTIVE_ENERGY_A, config, &probes, true), 60000.0f / 3600.0f);
    EXPECT_FLOAT_EQ(Measured::getReadingRange(READING_CONSUMED_ACTIVE_ENERGY, config, &probes, true),
                    120000.0f / 3600.0f);

    // Energy ranges never divide a flexible probe's range.
    probes.probe[0].type = kova::INPUT_TYPE_FLEXI;
    // Probe 0 is now flexible. Energy still uses its full 100, giving 600 × 100 / 3600, even when
    // getReadingRange is passed true. Apparent power obeys the flag and uses 10, giving 6000.
    EXPECT_FLOAT_EQ(Measured::getEnergyRange(config, &probes, 0, 0), 60000.0f / 3600.0f);
    EXPECT_FLOAT_EQ(Measured::getReadingRange(READING_APPARENT_ENERGY_A, config, &probes, true),
                    60000.0f / 3600.0f);
    EXPECT_FLOAT_EQ(Measured::getReadingRange(READING_kVA_A, config, &probes, true), 6000.0f);

    config.aux1Gain = 1.0f;
    config.aux1Offset = 0.0f;
    // A negative gain still has to give a positive range; gain -2.5 with offset 5 gives 3.
    config.aux2Gain = -2.5f;
    config.aux2Offset = 5.0f;
    EXPECT_FLOAT_EQ(Measured::getAuxRange(config, 0), 1.0f);
    EXPECT_FLOAT_EQ(Measured::getReadingRange(READING_AUX_2, config, &probes, true), 3.0f);
    EXPECT_TRUE(std::isnan(Measured::getAuxRange(config, 2)));

    // These readings have no full scale. The neutral current is among them because its current
    // input index is 3, which getCurrentRange answers with NaN.
    for (READING r : {READING_FREQ, READING_UNBALANCE_V, READING_PF_FR_A, READING_DPF_CMB_F0_Total,
                      READING_THD_V_A, READING_THD_I_C, READING_I_N, READING_GUARD})
        EXPECT_TRUE(std::isnan(Measured::getReadingRange(r, config, &probes, true))) << r;
}
