#pragma once

#include <QString>

struct KOVA_DSP_CONFIG;
struct KOVA_DSP_PROBE_CONFIG;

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

// One run of a chart's range search over its curves: the curves' extremes
// join here and `finish` fits the range.
class RangeSearch
{
public:
    // `lastNegativeMinimum` is the form's memory of the last negative
    // minimum it logged.
    RangeSearch(const chart::ChartSettings& settings, float& lastNegativeMinimum);

    // A negative minimum on a type that has no sign is a fault of the data:
    // logged once per value, then the curve is cut at 0, or left out when
    // it lies wholly below. False when the curve drops out.
    bool checkNegativeMinimum(float& curveMin, float curveMax);
    // The first curve that joins replaces the span by its own minimum span.
    void join(float curveMin, float curveMax, float minimumSpan);
    bool hasJoined() const { return m_joined; }

    // Fits minimum and maximum (from the joined curves when `found`, else
    // from their incoming values) and marks them valid. True when the range
    // changed or was not valid before.
    bool finish(bool found, float& minimum, float& maximum, bool& valid, bool stacked) const;

    // The DSP and probe configuration of the logging session the GUI holds
    // (the defaults before it has one): the history and overview charts
    // take their minimum spans and statistics ranges from them.
    static void sessionConfiguration(KOVA_DSP_CONFIG& dsp, KOVA_DSP_PROBE_CONFIG& probes);

private:
    const chart::ChartSettings& m_settings;
    float& m_lastNegativeMinimum;
    float m_span;
    float m_totalMin;
    float m_totalMax;
    bool m_joined;
};

} // namespace nivra_ui
