#pragma once

#include "model/measurementenums.h"

#include <QString>

namespace kova {
struct KOVA_DSP_CONFIG;
struct KOVA_DSP_PROBE_CONFIG;
} // namespace kova

namespace chart {
class ChartSettings;
}

namespace nivra_ui {

class LivePlotWidget;
class PlotPointersWidget;
class YAxisWidget;

// The value range of one chart of a chart form and its label values, with
// the steps that every chart form shares: putting a new range on the axis,
// the plot and the pointers, and closing a range search.
class ChartRange
{
public:
    ChartRange();

    // Invalid again, every value 0: the next search sets the range anew.
    void clear();

    // A chart alone in its form gets five labels and grid lines, one of a
    // pair three.
    void applyTop(YAxisWidget* axis, LivePlotWidget* plot, PlotPointersWidget* pointers, bool alone);
    void applyBottom(YAxisWidget* axis, LivePlotWidget* plot, PlotPointersWidget* pointers);

    bool valid;
    float minimum;
    float quarter;
    float middle;
    float threeQuarter;
    float maximum;
};

// One run of a chart's range search over its curves: each curve's extremes
// are offered here and `finish` fits the range.
class RangeSearch
{
public:
    // `lastNegativeMinimum` is the form's memory of the last negative
    // minimum it logged; the minimum spans come from `dsp` and `probes`.
    RangeSearch(const chart::ChartSettings& settings, float& lastNegativeMinimum, const kova::KOVA_DSP_CONFIG& dsp,
                const kova::KOVA_DSP_PROBE_CONFIG& probes);

    // A curve's extremes, `found` when the data holds any. A negative
    // minimum on a type that has no sign is a fault of the data: logged once
    // per value, then the curve is cut at 0, or counts as not found when it
    // lies wholly below. A found curve joins the range when both extremes
    // are numbers; the first to join replaces the span by its own minimum
    // span. True when the curve counts as found.
    bool offer(model::READING reading, bool found, float curveMin, float curveMax);

    // Fits minimum and maximum (from the joined curves when any curve was
    // found, else from their incoming values) and marks them valid. True
    // when the range changed or was not valid before.
    bool finish(float& minimum, float& maximum, bool& valid, bool stacked) const;

    // The DSP and probe configuration of the logging session the GUI holds
    // (the defaults before it has one): the history and overview charts
    // take their minimum spans and statistics ranges from them.
    static void sessionConfiguration(kova::KOVA_DSP_CONFIG& dsp, kova::KOVA_DSP_PROBE_CONFIG& probes);

private:
    bool checkNegativeMinimum(float& curveMin, float curveMax);
    void join(float curveMin, float curveMax, float minimumSpan);

    const chart::ChartSettings& m_settings;
    float& m_lastNegativeMinimum;
    const kova::KOVA_DSP_CONFIG& m_dsp;
    const kova::KOVA_DSP_PROBE_CONFIG& m_probes;
    float m_span;
    float m_totalMin;
    float m_totalMax;
    bool m_joined;
    bool m_found;
};

} // namespace nivra_ui
