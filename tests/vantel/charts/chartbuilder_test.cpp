/*
 * Checks which curves end up in which plot for a given wiring and study, in the live, session and
 * overview charts, and when two AUX inputs share a plot. A ChartBuilder made from a configuration
 * and a mode fills maps from chart number to settings, one for upper and one for lower plots, and
 * the tests compare the reading keys in them with tables. Building again into the same maps reuses
 * the settings, and the maps' holder has to free them.
 */
#include "chart/chartbuilder.h"

#include "chart/chartsettings.h"
#include "model/measured.h"
#include "model/measurementchannel.h"
#include "model/measurementtype.h"
#include "system/instrumentconfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <vector>

namespace {

using chart::ChartBuilder;
using chart::ChartMap;
using model::READING;

// Owns the settings that a builder puts into the two maps and frees them at the end of the scope,
// also when a failed assertion leaves the test early. Builders only fill the maps, so a temporary
// builder may be gone long before the settings are.
struct Built
{
    ChartMap top;
    ChartMap bottom;
    ~Built()
    {
        ChartBuilder::deleteAll(top);
        ChartBuilder::deleteAll(bottom);
    }
};

// Returns the keys of a chart's curves in their order. A chart missing from the map gives a list
// holding the key -1, which equals neither an empty list nor a real one, so a missing chart cannot
// pass for a chart without curves.
QList<READING> keys(const ChartMap& charts, int chart)
{
    const chart::ChartSettings* settings = charts.value(chart);
    return settings ? settings->getChannels() : QList<READING>{READING(-1)};
}

// Consecutive keys, for readings that lie side by side: range(3, 3) gives 3, 4 and 5, the three
// line voltages.
QList<READING> range(int first, int count)
{
    QList<READING> result;
    for (int key = first; key < first + count; ++key)
        result.append(READING(key));
    return result;
}

// Changes only wiring, study and nominal voltage; the rest stays at the defaults. The nominal
// voltage matters to a load study, where 0 leaves the apparent power without curves.
kova::KOVA_DSP_CONFIG configuration(uint16_t topology, uint16_t study, float nominalVoltage = 230.0f)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.topology = topology;
    config.studyType = study;
    config.nominalVoltage = nominalVoltage;
    return config;
}

// The curves wanted in one chart. An empty bottom allows two things: the chart has no lower plot,
// or it has one without curves.
struct Expected
{
    chart::CHART chart;
    QList<READING> top;
    QList<READING> bottom;
};

// One configuration with the charts to check. Charts not listed go unchecked, except that an empty
// list demands that no chart at all has a curve.
struct Case
{
    const char* name;
    kova::KOVA_DSP_CONFIG config;
    std::vector<Expected> charts;
};

TEST(ChartBuilder, CurvesFollowTheWiringAndTheStudy)
{
    const QList<READING> none;
    // Where phases and total are both measured, the phases go into the upper plot and the total
    // into the lower: for active power on the wye, 21 to 23 above and 24 below. On the delta 24
    // moves up and the lower plot is left empty.
    const Case cases[] = {
        {"four-wire wye, energy study",
         configuration(1, kova::STUDY_TYPE_ENERGY),
         {{chart::CHART_VOLTAGE_P_N, range(0, 3), none},
          {chart::CHART_VOLTAGE_P_P, range(3, 3), none},
          {chart::CHART_CURRENT_N, {model::READING_I_N}, none},
          {chart::CHART_UNBALANCE, {model::READING_UNBALANCE_V}, {model::READING_UNBALANCE_I}},
          {chart::CHART_AUX, {model::READING_AUX_1, model::READING_AUX_2}, none},
          {chart::CHART_AUX_2, {model::READING_AUX_2}, {model::READING_AUX_2}},
          {chart::CHART_THD_V, range(13, 3), none},
          {chart::CHART_ACTIVE_POWER, range(21, 3), {READING(24)}},
          {chart::CHART_PF_IC, range(33, 3), {READING(36)}},
          {chart::CHART_DPF_IC, range(53, 3), {READING(56)}},
          {chart::CHART_DPF_FR, range(53, 3), {READING(56)}}}},
        // No phase-to-neutral voltage and no phase power: the total takes
        // the upper plot alone.
        {"delta, energy study",
         configuration(kova::TOPOLOGY_DELTA, kova::STUDY_TYPE_ENERGY),
         {{chart::CHART_VOLTAGE_P_N, none, none},
          {chart::CHART_VOLTAGE_P_P, range(3, 3), none},
          {chart::CHART_CURRENT, range(6, 3), none},
          {chart::CHART_THD_V, range(13, 3), none},
          {chart::CHART_ACTIVE_POWER, {READING(24)}, none},
          {chart::CHART_FUNDAMENTAL_REACTIVE_POWER, {READING(52)}, none}}},
        {"single phase, energy study",
         configuration(0, kova::STUDY_TYPE_ENERGY),
         {{chart::CHART_VOLTAGE_P_N, {model::READING_V_AN}, none},
          {chart::CHART_VOLTAGE_P_P, none, none},
          {chart::CHART_CURRENT, {model::READING_I_A}, none},
          {chart::CHART_CURRENT_N, none, none},
          {chart::CHART_ACTIVE_POWER, {READING(21)}, none}}},
        // A load study measures currents; apparent power follows from them
        // and a nominal voltage.
        {"four-wire wye, load study",
         configuration(1, kova::STUDY_TYPE_LOAD),
         {{chart::CHART_VOLTAGE_P_N, none, none},
          {chart::CHART_CURRENT, range(6, 3), none},
          {chart::CHART_FREQUENCY, {model::READING_FREQ}, none},
          {chart::CHART_THD_V, none, none},
          {chart::CHART_THD_I, range(16, 3), none},
          {chart::CHART_ACTIVE_POWER, none, none},
          {chart::CHART_APPARENT_POWER, range(25, 3), {READING(28)}}}},
        {"four-wire wye, load study without a nominal voltage",
         configuration(1, kova::STUDY_TYPE_LOAD, 0.0f),
         {{chart::CHART_CURRENT, range(6, 3), none}, {chart::CHART_APPARENT_POWER, none, none}}},
        {"no study", kova::DEFAULT_DSP_CONFIG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built built;
        const ChartBuilder builder(c.config, 0);
        // Both builders fill the same pair of maps, so the counts below cover the meter and power
        // charts together.
        builder.buildMeterCharts(built.top, built.bottom);
        builder.buildPowerCharts(built.top, built.bottom);
        // Every chart but the one voltage chart, which the live screens
        // never show; lower plots only for the pairs.
        EXPECT_EQ(23, built.top.size());
        // The lower plots are the same twelve for every configuration. A pair keeps its lower
        // settings even when the wiring leaves them without a curve, as with the delta's active
        // power.
        EXPECT_EQ((QList<int>{chart::CHART_UNBALANCE, chart::CHART_AUX_2, chart::CHART_ACTIVE_POWER,
                              chart::CHART_APPARENT_POWER, chart::CHART_REACTIVE_POWER, chart::CHART_PF_IC,
                              chart::CHART_PF_FR, chart::CHART_FUNDAMENTAL_ACTIVE_POWER,
                              chart::CHART_FUNDAMENTAL_APPARENT_POWER, chart::CHART_FUNDAMENTAL_REACTIVE_POWER,
                              chart::CHART_DPF_IC, chart::CHART_DPF_FR}),
                  built.bottom.keys());
        // Without a study the settings still exist, so the counts above hold here too, but none
        // may have a curve.
        if (c.charts.empty()) {
            for (const chart::ChartSettings* settings : qAsConst(built.top))
                EXPECT_TRUE(settings->getChannels().isEmpty()) << "chart " << settings->getChart();
            for (const chart::ChartSettings* settings : qAsConst(built.bottom))
                EXPECT_TRUE(settings->getChannels().isEmpty()) << "lower chart " << settings->getChart();
        }
        for (const Expected& e : c.charts) {
            EXPECT_EQ(e.top, keys(built.top, e.chart)) << "chart " << e.chart;
            // The lower plot is compared if it exists or if curves are expected in it. In the
            // second case a missing plot yields the key -1 and fails; a chart that rightly has no
            // lower plot is passed over.
            if (built.bottom.contains(e.chart) || !e.bottom.isEmpty()) {
                EXPECT_EQ(e.bottom, keys(built.bottom, e.chart)) << "lower chart " << e.chart;
            }
        }
    }
}

// The chart widgets keep pointers to the settings: a rebuild on another
// configuration refills the same objects.
TEST(ChartBuilder, RebuildRefillsTheSameSettings)
{
    Built built;
    ChartBuilder(configuration(1, kova::STUDY_TYPE_ENERGY), 1).buildPowerCharts(built.top, built.bottom);
    // The addresses from the first build are kept to compare with those after the second.
    const chart::ChartSettings* active = built.top.value(chart::CHART_ACTIVE_POWER);
    const chart::ChartSettings* total = built.bottom.value(chart::CHART_ACTIVE_POWER);
    ASSERT_TRUE(active && total);
    EXPECT_EQ(1, active->getMode());
    EXPECT_EQ(&model::Measured::ACTIVE_POWER, active->getMeasurementType());

    // The delta has no phase power, so its total takes the upper plot. The lower settings must
    // stay in the map at the same address, emptied rather than deleted, or a pointer held to them
    // would dangle.
    ChartBuilder(configuration(kova::TOPOLOGY_DELTA, kova::STUDY_TYPE_ENERGY), 1)
        .buildPowerCharts(built.top, built.bottom);
    EXPECT_EQ(active, built.top.value(chart::CHART_ACTIVE_POWER));
    EXPECT_EQ(total, built.bottom.value(chart::CHART_ACTIVE_POWER));
    EXPECT_EQ(QList<READING>{READING(24)}, active->getChannels());
    EXPECT_TRUE(total->getChannels().isEmpty());
}

TEST(ChartBuilder, CurveTakesItsChannelAndType)
{
    // Name, colour and channel number come from the reading's measurement channel, while nominal
    // value and range factor come from its measurement type.
    const chart::ChartChannel curve = ChartBuilder::curve(model::READING_V_BN);
    const model::MeasurementChannel& channel = model::Measured::getReadingMeasurementChannel(model::READING_V_BN);
    EXPECT_EQ(channel.getLabel(), curve.name);
    EXPECT_EQ(QColor(channel.getColor()), curve.colour);
    EXPECT_EQ(model::Measured::VOLTAGE_P_N.getNominalValue(), curve.nominal);
    EXPECT_EQ(model::Measured::VOLTAGE_P_N.getRangeFactor(), curve.rangeFactor);
    EXPECT_EQ(model::READING_V_BN, curve.reading);
    EXPECT_EQ(channel.getId(), curve.channel);
}

// On a delta wiring the voltage THD is measured between the phases, and its
// curves say so.
TEST(ChartBuilder, DeltaNamesTheVoltageThdAfterTheLineVoltages)
{
    // The reading whose label and colour the first THD curve should bear: its own on wiring 1,
    // that of the line voltage AB on the delta.
    const struct
    {
        uint16_t topology;
        READING named;
    } cases[] = {{1, model::READING_THD_V_A}, {kova::TOPOLOGY_DELTA, model::READING_V_AB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topology);
        Built built;
        const ChartBuilder builder(configuration(c.topology, kova::STUDY_TYPE_ENERGY), 0);
        builder.buildMeterCharts(built.top, built.bottom);
        // Relabelling works on curves that are already there, so it has to follow the build.
        builder.relabelThdVoltages(built.top);
        // The curve is still found under its THD key after relabelling, and its reading is
        // unchanged, so it goes on drawing THD values under the line voltage's name.
        const chart::ChartChannel first = built.top.value(chart::CHART_THD_V)->getChannel(model::READING_THD_V_A);
        const model::MeasurementChannel& expected = model::Measured::getReadingMeasurementChannel(c.named);
        EXPECT_EQ(expected.getLabel(), first.name);
        EXPECT_EQ(QColor(expected.getColor()), first.colour);
        EXPECT_EQ(model::READING_THD_V_A, first.reading) << "only name and colours change";
    }
}

// A stored session's charts: the voltage chart's keys tell the wiring's
// phase-to-neutral voltages from its line voltages, while the curves read
// their own readings; the overview of an energy study keeps its totals on
// any wiring.
TEST(ChartBuilder, SessionChartsFollowTheSessionsWiring)
{
    using namespace model;
    const QList<READING> none;
    // Keys and readings are listed apart because a curve's key in the chart and the reading it
    // draws are separate values. The delta has keys 3 to 5 and reads V_AB, V_BC and V_CA.
    const struct
    {
        const char* name;
        kova::KOVA_DSP_CONFIG config;
        QList<READING> voltageKeys;
        QList<READING> voltageReadings;
        QList<READING> overviewCurrents;
    } cases[] = {
        {"four-wire wye",
         configuration(1, kova::STUDY_TYPE_ENERGY),
         range(0, 3),
         {READING_V_AN, READING_V_BN, READING_V_CN},
         range(6, 3)},
        {"single phase", configuration(0, kova::STUDY_TYPE_ENERGY), {READING_V_AN}, {READING_V_AN}, {READING_I_A}},
        {"delta",
         configuration(kova::TOPOLOGY_DELTA, kova::STUDY_TYPE_ENERGY),
         range(3, 3),
         {READING_V_AB, READING_V_BC, READING_V_CA},
         range(6, 3)},
        {"four-wire wye, load study", configuration(1, kova::STUDY_TYPE_LOAD), none, none, range(6, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Built history;
        const ChartBuilder builder(c.config, 1);
        builder.buildSessionMeterCharts(history.top, history.bottom);
        EXPECT_EQ(c.voltageKeys, keys(history.top, chart::CHART_VOLTAGE));
        QList<READING> readings;
        // Looks up each curve by its key and collects what it reads, in the order of the keys, so
        // a swapped pair of phases would show.
        for (READING key : c.voltageKeys)
            readings.append(history.top.value(chart::CHART_VOLTAGE)->getChannel(key).reading);
        EXPECT_EQ(c.voltageReadings, readings);
        EXPECT_EQ((QList<READING>{READING_AUX_1, READING_AUX_2}), keys(history.top, chart::CHART_AUX));
        EXPECT_EQ(QList<READING>{READING_AUX_1}, keys(history.top, chart::CHART_AUX_1));
        // AUX 2 is the only lower plot of a session's meter charts; AUX 1 has its own chart among
        // the upper ones.
        EXPECT_EQ(QList<int>{chart::CHART_AUX_2}, history.bottom.keys());
        EXPECT_EQ(QList<READING>{READING_AUX_2}, keys(history.bottom, chart::CHART_AUX_2));

        Built overview;
        // The overview takes only a map of upper plots. The power and power factor totals are
        // expected in every case, even for the load study, whose live active power chart has no
        // curve. Only the currents depend on the wiring: single phase shows I_A alone.
        ChartBuilder(c.config, 2).buildOverviewCharts(overview.top);
        EXPECT_EQ(2, overview.top.value(chart::CHART_ACTIVE_POWER)->getMode());
        EXPECT_EQ(QList<READING>{READING_kW_Total}, keys(overview.top, chart::CHART_ACTIVE_POWER));
        EXPECT_EQ(QList<READING>{READING_PF_IC_Total}, keys(overview.top, chart::CHART_PF_IC));
        EXPECT_EQ(c.overviewCurrents, keys(overview.top, chart::CHART_CURRENT));
    }
}

// A curve asked for by type and channel takes its reading from them; one the
// configuration does not measure is left out unless asked for always.
TEST(ChartBuilder, CurveResolvesItsMissingParts)
{
    using namespace model;
    Built built;
    const ChartBuilder builder(configuration(kova::TOPOLOGY_DELTA, kova::STUDY_TYPE_ENERGY), 1);
    // The map is still empty, so this call has to supply the settings for the voltage chart before
    // curves can be added.
    chart::ChartSettings* settings = builder.settingsIn(built.top, chart::CHART_VOLTAGE, Measured::VOLTAGE);
    // READING_GUARD leaves the reading open, so it is worked out from type and channel:
    // VOLTAGE_P_P with CHANNEL_BC gives V_BC. The key is taken as given: 3 is the key of V_AB in
    // the other charts, yet here it holds V_BC.
    EXPECT_TRUE(builder.addCurve(settings, 3, READING_GUARD, VOLTAGE_P_P, CHANNEL_BC, false));
    EXPECT_EQ(READING_V_BC, settings->getChannel(READING(3)).reading);
    EXPECT_EQ(int(CHANNEL_BC), settings->getChannel(READING(3)).channel);
    // The other way round: the reading is given, and type and channel are to be derived. A delta
    // does not measure V_AN, so the curve is refused; with the last argument true, the next call
    // adds it regardless.
    EXPECT_FALSE(builder.addCurve(settings, 0, READING_V_AN, MEASUREMENT_NONE, CHANNEL_NONE, false));
    EXPECT_TRUE(builder.addCurve(settings, 0, READING_V_AN, MEASUREMENT_NONE, CHANNEL_NONE, true));
    EXPECT_EQ(int(CHANNEL_AN), settings->getChannel(READING_V_AN).channel);
    EXPECT_EQ(Measured::VOLTAGE_P_N.getNominalValue(), settings->getChannel(READING_V_AN).nominal);
}

// Whether AUX 1 and AUX 2 share a plot: the live trend asks for one sensor,
// a session's history for one unit text, so two sensors of one unit part
// only on the live trend.
TEST(AuxPlots, TheLiveTrendSharesOneSensorTheSessionHistoryOneUnit)
{
    using nivra_system::AUX_TYPE;
    // Sensor and unit are varied separately. A custom sensor in V beside the plain input has the
    // same unit but is another sensor, so only the history joins them. One sensor on both inputs
    // joins in both, even though the unused second sensor is in psi.
    const struct
    {
        const char* name;
        AUX_TYPE aux1;
        AUX_TYPE aux2;
        const wchar_t* unit1; // of custom sensor 1
        const wchar_t* unit2; // of custom sensor 2
        bool live;
        bool history;
    } cases[] = {
        {"both plain inputs", nivra_system::AUX_TYPE_PLAIN_10V, nivra_system::AUX_TYPE_PLAIN_10V, L"", L"", true, true},
        {"volts and degrees", nivra_system::AUX_TYPE_PLAIN_10V, nivra_system::AUX_TYPE_59QA_CELSIUS, L"", L"", false,
         false},
        {"one sensor on both", nivra_system::AUX_TYPE_CUSTOM_1, nivra_system::AUX_TYPE_CUSTOM_1, L"bar", L"psi", true,
         true},
        {"two sensors in bar", nivra_system::AUX_TYPE_CUSTOM_1, nivra_system::AUX_TYPE_CUSTOM_2, L"bar", L"bar", false,
         true},
        {"a sensor in volts and the plain input", nivra_system::AUX_TYPE_CUSTOM_1, nivra_system::AUX_TYPE_PLAIN_10V,
         L"V", L"", false, true},
        {"bar and psi", nivra_system::AUX_TYPE_CUSTOM_1, nivra_system::AUX_TYPE_CUSTOM_2, L"bar", L"psi", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nivra_system::AUX_CONFIG aux = nivra_system::DEFAULT_INSTRUMENT_CONFIG.aux;
        aux.auxType[0] = c.aux1;
        aux.auxType[1] = c.aux2;
        // The default units are wiped first, so that nothing of them remains behind the new text.
        // The copy writes at most 8 characters and would add no end mark to a text that long; the
        // units here have three at most.
        std::fill(std::begin(aux.customSensors[0].unit), std::end(aux.customSensors[0].unit), L'\0');
        std::fill(std::begin(aux.customSensors[1].unit), std::end(aux.customSensors[1].unit), L'\0');
        std::wcsncpy(aux.customSensors[0].unit, c.unit1, 8);
        std::wcsncpy(aux.customSensors[1].unit, c.unit2, 8);
        // Both questions go to the same configuration, so a differing answer can come only from
        // who asks.
        EXPECT_EQ(c.live, chart::auxInputsShareAPlot(aux, chart::AuxPlotAsker::LIVE_TREND));
        EXPECT_EQ(c.history, chart::auxInputsShareAPlot(aux, chart::AuxPlotAsker::SESSION_HISTORY));
    }
}

} // namespace
