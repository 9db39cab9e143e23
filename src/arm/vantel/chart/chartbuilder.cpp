/*
 * Fills maps of chart settings with the curves that the instrument's configuration offers. Each
 * build method gets a chart from settingsIn, which creates it or empties the existing one, and
 * adds curves through the addCurve overloads, which normally leave out what is not available. A
 * curve's key within its chart need not equal the reading it shows, as the curve carries its
 * reading itself. The maps own their settings through plain pointers until deleteAll. Relabelling
 * and refreshing work on curves already present, so they belong after a build.
 */
#include "chart/chartbuilder.h"

#include "chart/chartsettings.h"
#include "model/measured.h"
#include "model/measurementchannel.h"
#include "model/measurementtype.h"
#include "system/instrumentconfig.h"
#include "widgets/channeltext.h"

#include <initializer_list>

namespace chart {

namespace {

using namespace model;

// The upper plots of the meter screen's charts; a curve's key is its reading.
struct MeterChart
{
    CHART chart;
    // A reference, so that settingsIn passes on the address of the Measured object and not that of
    // a copy in the table.
    const MeasurementType& type;
    // The list only points to its elements. They last as long as the table because it is
    // initialised as an aggregate; a constructor taking the list would leave it dangling.
    std::initializer_list<READING> curves;
};
// CHART_UNBALANCE has just the voltage curve here, as buildMeterCharts puts the current's into the
// lower plot. CHART_AUX draws both inputs in one plot, with AUX_1 as its type.
const MeterChart METER_CHARTS[] = {
    {CHART_VOLTAGE_P_N, Measured::VOLTAGE_P_N, {READING_V_AN, READING_V_BN, READING_V_CN}},
    {CHART_VOLTAGE_P_P, Measured::VOLTAGE_P_P, {READING_V_AB, READING_V_BC, READING_V_CA}},
    {CHART_CURRENT, Measured::CURRENT, {READING_I_A, READING_I_B, READING_I_C}},
    {CHART_CURRENT_N, Measured::CURRENT, {READING_I_N}},
    {CHART_FREQUENCY, Measured::FREQUENCY, {READING_FREQ}},
    {CHART_UNBALANCE_V, Measured::UNBALANCE, {READING_UNBALANCE_V}},
    {CHART_UNBALANCE_I, Measured::UNBALANCE, {READING_UNBALANCE_I}},
    {CHART_UNBALANCE, Measured::UNBALANCE, {READING_UNBALANCE_V}},
    {CHART_AUX_1, Measured::AUX_1, {READING_AUX_1}},
    {CHART_AUX_2, Measured::AUX_2, {READING_AUX_2}},
    {CHART_AUX, Measured::AUX_1, {READING_AUX_1, READING_AUX_2}},
    {CHART_THD_V, Measured::THD_VOLTAGE, {READING_THD_V_A, READING_THD_V_B, READING_THD_V_C}},
    {CHART_THD_I, Measured::THD_CURRENT, {READING_THD_I_A, READING_THD_I_B, READING_THD_I_C}},
};

// The power charts: three phase keys from firstKey, the total's key after
// them. The two displacement power factors share their keys.
struct PowerChart
{
    CHART chart;
    const MeasurementType& type;
    // Each chart takes four keys: 21 means 21, 22 and 23 for the phases and 24 for the total, so
    // the next chart starts at 25.
    int firstKey;
    // The readings of the three phases and the total must follow one another in the enumeration,
    // because buildPowerCharts adds 0 to 3 to this one.
    READING firstReading;
};
const PowerChart POWER_CHARTS[] = {
    {CHART_ACTIVE_POWER, Measured::ACTIVE_POWER, 21, READING_kW_A},
    {CHART_APPARENT_POWER, Measured::APPARENT_POWER, 25, READING_kVA_A},
    {CHART_REACTIVE_POWER, Measured::REACTIVE_POWER, 29, READING_kvar_A},
    {CHART_PF_IC, Measured::POWER_FACTOR_IC, 33, READING_PF_IC_A},
    {CHART_PF_FR, Measured::POWER_FACTOR_FR, 37, READING_PF_FR_A},
    {CHART_FUNDAMENTAL_ACTIVE_POWER, Measured::FUNDAMENTAL_ACTIVE_POWER, 41, READING_kW_F0_A},
    {CHART_FUNDAMENTAL_APPARENT_POWER, Measured::FUNDAMENTAL_APPARENT_POWER, 45, READING_kVA_F0_A},
    {CHART_FUNDAMENTAL_REACTIVE_POWER, Measured::FUNDAMENTAL_REACTIVE_POWER, 49, READING_kvar_F0_A},
    {CHART_DPF_IC, Measured::FUNDAMENTAL_POWER_FACTOR_IC, 53, READING_DPF_IC_F0_A},
    {CHART_DPF_FR, Measured::FUNDAMENTAL_POWER_FACTOR_FR, 53, READING_DPF_FR_F0_A},
};

} // namespace

ChartBuilder::ChartBuilder(const kova::KOVA_DSP_CONFIG& config, int mode) : m_config(config), m_mode(mode) { }

ChartSettings* ChartBuilder::settingsIn(ChartMap& charts, CHART chart, const model::MeasurementType& type) const
{
    // A reference to the map's slot: for a new chart the map inserts a null pointer, and the
    // assignment below stores the new object in the map itself. An existing object is kept, so
    // pointers to it stay valid, but `type` is then ignored.
    ChartSettings*& settings = charts[chart];
    if (settings)
        settings->clearChannels();
    else
        settings = new ChartSettings(chart, &type, m_mode, 1, 5, 10);
    return settings;
}

bool ChartBuilder::isAvailable(model::READING reading) const
{
    return Measured::isReadingAvailable(reading, m_config);
}

bool ChartBuilder::addCurve(ChartSettings* settings, int key, model::READING reading) const
{
    if (!settings || !isAvailable(reading))
        return false;
    // The cast only satisfies the key's type; the value may be a plain number such as 21 that is
    // not the reading shown.
    settings->setChannel(static_cast<READING>(key), curve(reading));
    return true;
}

// Works out whichever part the caller left open. From READING_I_A alone it looks up channel and
// type; from READING_GUARD with VOLTAGE and CHANNEL_AN it looks up the reading. Parts that were
// given are never replaced. `always` skips the availability check.
bool ChartBuilder::addCurve(ChartSettings* settings, int key, model::READING reading, model::MEASUREMENT type,
                            model::CHANNEL channel, bool always) const
{
    if (!settings)
        return false;
    if (channel == CHANNEL_NONE && reading != READING_GUARD)
        channel = static_cast<CHANNEL>(Measured::getChannelId(reading));
    if (reading != READING_GUARD && type == MEASUREMENT_NONE)
        type = static_cast<MEASUREMENT>(Measured::getMeasurementTypeId(reading, false));
    if (reading == READING_GUARD && type != MEASUREMENT_NONE && channel != CHANNEL_NONE)
        reading = Measured::getReading(type, channel);
    // Has to follow the lookups above, since availability is judged by type and channel and not by
    // the reading.
    if (!always && !Measured::isMeasurementAvailable(type, channel, m_config))
        return false;
    settings->setChannel(static_cast<READING>(key),
                         curve(Measured::getMeasurementType(type), Measured::getMeasurementChannel(channel), reading));
    return true;
}

void ChartBuilder::buildSessionMeterCharts(ChartMap& top, ChartMap& bottom) const
{
    CHANNEL voltages[3];
    Measured::getTopologyChannels(m_config.topology, VOLTAGE, voltages[0], voltages[1], voltages[2]);
    // The keys tell phase-to-neutral from phase-to-phase voltages apart.
    const int firstVoltageKey = voltages[0] == CHANNEL_AN ? READING_V_AN : READING_V_AB;
    ChartSettings* settings = settingsIn(top, CHART_VOLTAGE, Measured::VOLTAGE);
    ChartSettings* thd = settingsIn(top, CHART_THD_V, Measured::THD_VOLTAGE);
    // Keys count by phase index, so a missing channel leaves a gap: if the second is CHANNEL_NONE,
    // the third still gets firstVoltageKey + 2.
    for (int phase = 0; phase < 3; ++phase) {
        if (voltages[phase] == CHANNEL_NONE)
            continue;
        addCurve(settings, firstVoltageKey + phase, READING_GUARD, VOLTAGE, voltages[phase], false);
        addCurve(thd, READING_THD_V_A + phase, READING_GUARD, THD_VOLTAGE, voltages[phase], false);
    }
    // Uses each reading as its own key and leaves type and channel for addCurve to look up.
    const auto readings = [this](ChartSettings* chart, std::initializer_list<READING> curves) {
        for (READING reading : curves)
            addCurve(chart, reading, reading, MEASUREMENT_NONE, CHANNEL_NONE, false);
    };
    readings(settingsIn(top, CHART_CURRENT, Measured::CURRENT), {READING_I_A, READING_I_B, READING_I_C});
    readings(settingsIn(top, CHART_FREQUENCY, Measured::FREQUENCY), {READING_FREQ});
    readings(settingsIn(top, CHART_AUX, Measured::AUX_1), {READING_AUX_1, READING_AUX_2});
    readings(settingsIn(top, CHART_AUX_1, Measured::AUX_1), {READING_AUX_1});
    readings(settingsIn(bottom, CHART_AUX_2, Measured::AUX_2), {READING_AUX_2});
    readings(settingsIn(top, CHART_THD_I, Measured::THD_CURRENT), {READING_THD_I_A, READING_THD_I_B, READING_THD_I_C});
}

void ChartBuilder::buildOverviewCharts(ChartMap& charts) const
{
    // The two totals are drawn even if the configuration does not offer them; the phase currents
    // below are not.
    addCurve(settingsIn(charts, CHART_ACTIVE_POWER, Measured::ACTIVE_POWER), READING_kW_Total, READING_kW_Total,
             MEASUREMENT_NONE, CHANNEL_NONE, true);
    addCurve(settingsIn(charts, CHART_PF_IC, Measured::POWER_FACTOR_IC), READING_PF_IC_Total, READING_PF_IC_Total,
             MEASUREMENT_NONE, CHANNEL_NONE, true);
    ChartSettings* currents = settingsIn(charts, CHART_CURRENT, Measured::CURRENT);
    for (READING reading : {READING_I_A, READING_I_B, READING_I_C})
        addCurve(currents, reading, reading, MEASUREMENT_NONE, CHANNEL_NONE, false);
}

void ChartBuilder::buildMeterCharts(ChartMap& top, ChartMap& bottom) const
{
    for (const MeterChart& meter : METER_CHARTS) {
        ChartSettings* settings = settingsIn(top, meter.chart, meter.type);
        for (READING reading : meter.curves)
            addCurve(settings, reading, reading);
    }
    // These complete the upper plots: the current unbalance goes below the voltage unbalance, and
    // AUX_2 appears in both maps.
    addCurve(settingsIn(bottom, CHART_UNBALANCE, Measured::UNBALANCE), READING_UNBALANCE_I, READING_UNBALANCE_I);
    addCurve(settingsIn(bottom, CHART_AUX_2, Measured::AUX_2), READING_AUX_2, READING_AUX_2);
}

// Splits each power chart into phases above and total below. If no phase is available the total
// moves up, so that it does not sit beneath an empty plot: for active power, key 24 then goes to
// the upper chart and the lower one stays empty.
void ChartBuilder::buildPowerCharts(ChartMap& top, ChartMap& bottom) const
{
    for (const PowerChart& power : POWER_CHARTS) {
        ChartSettings* upper = settingsIn(top, power.chart, power.type);
        bool phases = false;
        // addCurve stands to the left of ||, so it runs for all three phases; the other way round,
        // the first success would skip the rest.
        for (int phase = 0; phase < 3; ++phase)
            phases = addCurve(upper, power.firstKey + phase, READING(power.firstReading + phase)) || phases;
        // Fetched even if it ends up without a curve, because settingsIn also clears what an
        // earlier build left in it.
        ChartSettings* lower = settingsIn(bottom, power.chart, power.type);
        addCurve(phases ? lower : upper, power.firstKey + 3, READING(power.firstReading + 3));
    }
}

// In a delta topology the THD voltage curves take the phase-to-phase channels, the one keyed
// READING_THD_V_A that of READING_V_AB. The keys stay, so code that looks curves up by key still
// finds them.
void ChartBuilder::relabelThdVoltages(ChartMap& top) const
{
    if (!kova::isDeltaTopology(m_config.topology))
        return;
    const struct
    {
        READING key;
        READING voltage;
    } relabels[] = {{READING_THD_V_A, READING_V_AB}, {READING_THD_V_B, READING_V_BC}, {READING_THD_V_C, READING_V_CA}};
    for (ChartSettings* settings : qAsConst(top)) {
        // A copy, so the checks below run on a fixed list while setChannel alters the settings.
        const QList<READING> keys = settings->getChannels();
        for (const auto& relabel : relabels)
            if (keys.contains(relabel.key))
                settings->setChannel(relabel.key, Measured::getReadingMeasurementChannel(relabel.voltage));
    }
}

ChartChannel ChartBuilder::curve(model::READING reading)
{
    return curve(Measured::getReadingMeasurementType(reading), Measured::getReadingMeasurementChannel(reading),
                 reading);
}

// Nominal value and range factor come from the type, colours and name from the channel. The
// channel itself is kept only as its id, with which refreshCurves finds it again.
ChartChannel ChartBuilder::curve(const model::MeasurementType& type, const model::MeasurementChannel& channel,
                                 model::READING reading)
{
    ChartChannel curve;
    curve.setColours(channel);
    curve.name = nivra_ui::channelText(channel);
    curve.nominal = type.getNominalValue();
    curve.rangeFactor = type.getRangeFactor();
    curve.reading = reading;
    curve.channel = channel.getId();
    return curve;
}

// Looks up each curve's channel afresh by the stored id and sets it again under the same key,
// without rebuilding the charts or checking availability.
void ChartBuilder::refreshCurves(ChartMap& charts)
{
    for (ChartSettings* settings : qAsConst(charts)) {
        for (READING key : settings->getChannels()) {
            const ChartChannel curve = settings->getChannel(key);
            settings->setChannel(key, Measured::getMeasurementChannel(static_cast<CHANNEL>(curve.channel)));
        }
    }
}

// Every settings pointer taken from the map is invalid afterwards. Clearing the map makes the next
// settingsIn create new objects instead of reusing deleted ones.
void ChartBuilder::deleteAll(ChartMap& charts)
{
    for (ChartSettings* settings : qAsConst(charts))
        delete settings;
    charts.clear();
}

// The live trend wants the same sensor type on both inputs; any other asker is content with the
// same unit. Two different sensors that share a unit thus get one plot elsewhere, but not in the
// live trend.
bool auxInputsShareAPlot(const nivra_system::AUX_CONFIG& aux, AuxPlotAsker asker)
{
    if (asker == AuxPlotAsker::LIVE_TREND)
        return aux.auxType[0] == aux.auxType[1];
    const auto unit = [&aux](int input) {
        return nivra_system::wideFieldText(nivra_system::getAuxSensor(&aux, aux.auxType[input])->unit);
    };
    return unit(0) == unit(1);
}

} // namespace chart
