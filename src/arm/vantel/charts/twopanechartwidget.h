#pragma once

#include "charts/chartrange.h"
#include "model/measurementenums.h"

#include <QWidget>

class QFrame;

namespace nivra_ui {

// What the live, history and overview charts have in common: a top chart
// and an optional bottom chart under it, each a pane of a value axis and a
// plot (with a pointer column on live charts), and the range search that
// fits their scales to the curves of the form's own data.
class TwoPaneChartWidget : public QWidget
{
    Q_OBJECT

public:
    ~TwoPaneChartWidget() override;

    // The range of one chart from the form's data; true when it changed (or
    // was not valid before). Without settings nothing is searched, and only
    // a range that was not valid counts as changed.
    bool findMinMax(const chart::ChartSettings* settings, float& minimum, float& maximum, bool& valid);

    const ChartRange& topRange() const { return m_top.range; }
    const ChartRange& bottomRange() const { return m_bottom.range; }
    // One with a top chart alone, two with a bottom chart under it.
    int plotCount() const { return (m_top.settings ? 1 : 0) + (m_bottom.settings ? 1 : 0); }

protected:
    enum PANE { TOP, BOTTOM };

    explicit TwoPaneChartWidget(QWidget* parent);

    // A pane in `parent`: the frame m_frameTopChart (or m_frameBottomChart)
    // with m_topYAxis, m_topPlot and, when asked, m_topPointers in one row
    // (or their m_bottom twins); the axis takes the width the others leave.
    template <class Plot> QFrame* buildPane(PANE which, QWidget* parent, bool withPointers)
    {
        QFrame* frame = startPane(which, parent);
        finishPane(which, new Plot(frame), withPointers);
        return frame;
    }

    // Both borrowed. Stores them, forgets both ranges and shows the frames
    // of the panes that have settings...
    void takeSettings(const chart::ChartSettings* top, const chart::ChartSettings* bottom);
    // ...then, once the form has followed the frames, hands each pane's
    // settings to its axis, plot and pointers.
    void passSettingsToPanes();
    // Fits each chart's range and puts a changed one on its axis, plot and
    // pointers: five labels and grid lines for a chart alone, three for
    // either of a pair.
    void updateScales();

    const chart::ChartSettings* topSettings() const { return m_top.settings; }
    const chart::ChartSettings* bottomSettings() const { return m_bottom.settings; }
    QFrame* paneFrame(PANE which) const { return pane(which).frame; }
    YAxisWidget* paneAxis(PANE which) const { return pane(which).axis; }
    LivePlotWidget* panePlot(PANE which) const { return pane(which).plot; }
    PlotPointersWidget* panePointers(PANE which) const { return pane(which).pointers; }

    // What the form's data holds of one curve, offered to `search`.
    virtual void searchCurve(model::READING reading, RangeSearch& search) = 0;
    // The configuration the minimum spans of the search come from; by
    // default that of the logging session the GUI holds.
    virtual void searchConfiguration(kova::KOVA_DSP_CONFIG& dsp, kova::KOVA_DSP_PROBE_CONFIG& probes) const;

private:
    struct Pane
    {
        QFrame* frame = nullptr;
        YAxisWidget* axis = nullptr;
        LivePlotWidget* plot = nullptr;
        PlotPointersWidget* pointers = nullptr;
        const chart::ChartSettings* settings = nullptr;
        ChartRange range;
    };

    const Pane& pane(PANE which) const { return which == TOP ? m_top : m_bottom; }
    Pane& pane(PANE which) { return which == TOP ? m_top : m_bottom; }
    QFrame* startPane(PANE which, QWidget* parent);
    void finishPane(PANE which, LivePlotWidget* plot, bool withPointers);

    Pane m_top;
    Pane m_bottom;
    float m_lastNegativeMinimum;
};

} // namespace nivra_ui
