#pragma once

#include "chart/chartchannel.h"
#include "kova/kovastructures.h"
#include "model/measurementenums.h"

#include <QMap>

namespace model {
class MeasurementChannel;
class MeasurementType;
}

namespace nivra_system {
struct AUX_CONFIG;
}

namespace chart {

class ChartSettings;

// The trend charts of the reading screens; 0 to 13 are the meter screen's,
// 14 to 23 the power screen's. The logger view's charts use the same ids.
enum CHART : int {
    CHART_VOLTAGE_P_N,
    CHART_VOLTAGE_P_P,
    CHART_VOLTAGE,
    CHART_CURRENT,
    CHART_CURRENT_N,
    CHART_FREQUENCY,
    CHART_UNBALANCE_V,
    CHART_UNBALANCE_I,
    CHART_UNBALANCE,
    CHART_AUX_1,
    CHART_AUX_2,
    CHART_AUX,
    CHART_THD_V,
    CHART_THD_I,
    CHART_ACTIVE_POWER,
    CHART_APPARENT_POWER,
    CHART_REACTIVE_POWER,
    CHART_PF_IC,
    CHART_PF_FR,
    CHART_FUNDAMENTAL_ACTIVE_POWER,
    CHART_FUNDAMENTAL_APPARENT_POWER,
    CHART_FUNDAMENTAL_REACTIVE_POWER,
    CHART_DPF_IC,
    CHART_DPF_FR,
    CHART_NONE
};

// The settings of one plot position (upper or lower) by chart id; whoever
// fills the map owns the settings in it.
using ChartMap = QMap<int, ChartSettings*>;

// Which curves the trend charts have under one DSP configuration: the live
// one for the reading screens, a stored session's for the logger view. It
// fills settings that the caller keeps, so that a rebuild after a change of
// configuration reuses the settings objects a chart widget already holds.
class ChartBuilder
{
public:
    // `mode` is the settings' mode: 0 live, 1 history, 2 overview.
    ChartBuilder(const kova::KOVA_DSP_CONFIG& config, int mode);

    // The settings of a chart in a map, emptied of their curves; made and
    // stored there when the map has none.
    ChartSettings* settingsIn(ChartMap& charts, CHART chart, const model::MeasurementType& type) const;
    bool isAvailable(model::READING reading) const;
    // Adds the curve of a reading under a key when the configuration measures
    // it; false when it does not (or without settings).
    bool addCurve(ChartSettings* settings, int key, model::READING reading) const;

    // A curve given by any of reading, measurement type and channel (none:
    // READING_GUARD, MEASUREMENT_NONE, CHANNEL_NONE); the missing parts come
    // from the given ones. Unless `always`, only a curve the configuration
    // measures is added.
    bool addCurve(ChartSettings* settings, int key, model::READING reading, model::MEASUREMENT type,
                  model::CHANNEL channel, bool always) const;

    // The meter screen's charts: voltages, currents, frequency, unbalance,
    // AUX and THD, with the lower plots of the unbalance and AUX pairs.
    void buildMeterCharts(ChartMap& top, ChartMap& bottom) const;
    // The power charts: the phases above, the total below, or the total
    // alone above when no phase is measured.
    void buildPowerCharts(ChartMap& top, ChartMap& bottom) const;
    // A stored session's meter charts: the voltages and voltage THD on the
    // wiring's own voltage channels, currents, frequency and the AUX inputs
    // (together above, or AUX 2 in the lower plot).
    void buildSessionMeterCharts(ChartMap& top, ChartMap& bottom) const;
    // A stored session's overview: the total active power and power factor
    // of an energy study whatever is wired, the measured currents of a load
    // study.
    void buildOverviewCharts(ChartMap& charts) const;
    // On the delta wirings the voltage THD curves are named and coloured
    // after the line voltages; otherwise nothing changes.
    void relabelThdVoltages(ChartMap& top) const;

    // The curve of a reading, named and coloured after its channel, whether
    // measured or not.
    static ChartChannel curve(model::READING reading);
    static ChartChannel curve(const model::MeasurementType& type, const model::MeasurementChannel& channel,
                              model::READING reading);
    // Names and colours of every curve again, after the phase labels or the
    // colour scheme changed.
    static void refreshCurves(ChartMap& charts);
    static void deleteAll(ChartMap& charts);

private:
    kova::KOVA_DSP_CONFIG m_config;
    int m_mode;
};

// Who asks whether the AUX inputs share a plot (CHART_AUX) or take one
// each (CHART_AUX_1 above CHART_AUX_2).
enum class AuxPlotAsker {
    // The live trend draws the inputs as their sensors are set now: one plot
    // only for one sensor, whose range scales both curves alike.
    LIVE_TREND,
    // A session's history is read back with the units saved with it: inputs
    // whose values carry the same unit text share the axis, whichever sensors
    // gave them.
    SESSION_HISTORY,
};
// The one answer to whether AUX 1 and AUX 2 share a plot, given the AUX part
// of the instrument configuration the asker draws with.
bool auxInputsShareAPlot(const nivra_system::AUX_CONFIG& aux, AuxPlotAsker asker);

} // namespace chart
