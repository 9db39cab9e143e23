/*
 * Holds two chart panes, each a frame with a value axis, a plot and optional pointers, and keeps
 * their scales fitted to the data. A derived form builds both panes first, then calls
 * takeSettings(), arranges itself around the frames and calls passSettingsToPanes(). After that
 * updateScales() searches each chart's curves through the form's searchCurve() and applies a range
 * that changed.
 */
#include "charts/twopanechartwidget.h"

#include "chart/chartsettings.h"
#include "charts/liveplotwidget.h"
#include "charts/plotpointerswidget.h"
#include "charts/yaxiswidget.h"
#include "kova/kovastructures.h"

#include <QFrame>
#include <QHBoxLayout>

#include <limits>

namespace nivra_ui {

namespace {

// Marks that no negative minimum has been kept yet: NaN compares unequal to any number, so it
// cannot be taken for a real minimum.
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// Fills the pane's side into an object name: "m_%1YAxis" gives "m_topYAxis" or "m_bottomYAxis".
QString paneName(const char* format, bool top)
{
    return QString::fromLatin1(format).arg(top ? QLatin1String("top") : QLatin1String("bottom"));
}

} // namespace

TwoPaneChartWidget::TwoPaneChartWidget(QWidget* parent) : QWidget(parent), m_lastNegativeMinimum(NOT_A_NUMBER) { }

TwoPaneChartWidget::~TwoPaneChartWidget() = default;

QFrame* TwoPaneChartWidget::startPane(PANE which, QWidget* parent)
{
    Pane& p = pane(which);
    p.frame = new QFrame(parent);
    p.frame->setObjectName(which == TOP ? QStringLiteral("m_frameTopChart") : QStringLiteral("m_frameBottomChart"));
    p.frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    p.axis = new YAxisWidget(p.frame);
    p.axis->setObjectName(paneName("m_%1YAxis", which == TOP));
    p.axis->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return p.frame;
}

// Completes what startPane() began. The row layout is created here because the plot, made in
// between by buildPane(), has to stand between the axis and the pointers.
void TwoPaneChartWidget::finishPane(PANE which, LivePlotWidget* plot, bool withPointers)
{
    Pane& p = pane(which);
    p.plot = plot;
    plot->setObjectName(paneName("m_%1Plot", which == TOP));
    plot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout(p.frame);
    row->setObjectName(paneName("%1PaneLayout", which == TOP));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(p.axis);
    row->addWidget(plot);
    if (withPointers) {
        p.pointers = new PlotPointersWidget(p.frame);
        p.pointers->setObjectName(paneName("m_%1Pointers", which == TOP));
        row->addWidget(p.pointers);
    }
}

// Needs both panes built, since both frames are dereferenced even when a chart has no settings.
// Clearing the ranges makes the next updateScales() apply its result as new.
void TwoPaneChartWidget::takeSettings(const chart::ChartSettings* top, const chart::ChartSettings* bottom)
{
    m_top.settings = top;
    m_bottom.settings = bottom;
    m_top.range.clear();
    m_bottom.range.clear();
    m_lastNegativeMinimum = NOT_A_NUMBER;
    m_top.frame->setVisible(top != nullptr);
    m_bottom.frame->setVisible(bottom != nullptr);
}

void TwoPaneChartWidget::passSettingsToPanes()
{
    for (Pane* p : {&m_top, &m_bottom}) {
        p->axis->setChartSettings(p->settings);
        p->plot->setChartSettings(p->settings);
        if (p->pointers)
            p->pointers->setChartSettings(p->settings);
    }
}

void TwoPaneChartWidget::updateScales()
{
    // The last argument tells the range whether the top chart stands alone, which decides how many
    // labels and grid lines it gets.
    if (m_top.settings && findMinMax(m_top.settings, m_top.range.minimum, m_top.range.maximum, m_top.range.valid))
        m_top.range.applyTop(m_top.axis, m_top.plot, m_top.pointers, m_bottom.settings == nullptr);
    if (m_bottom.settings &&
        findMinMax(m_bottom.settings, m_bottom.range.minimum, m_bottom.range.maximum, m_bottom.range.valid))
        m_bottom.range.applyBottom(m_bottom.axis, m_bottom.plot, m_bottom.pointers);
}

bool TwoPaneChartWidget::findMinMax(const chart::ChartSettings* settings, float& minimum, float& maximum, bool& valid)
{
    if (!settings)
        return !valid;
    kova::KOVA_DSP_CONFIG dsp;
    kova::KOVA_DSP_PROBE_CONFIG probes;
    searchConfiguration(dsp, probes);
    RangeSearch search(*settings, m_lastNegativeMinimum, dsp, probes);
    for (model::READING key : settings->getChannels())
        searchCurve(settings->getChannel(key).reading, search);
    return search.finish(minimum, maximum, valid, m_bottom.settings != nullptr);
}

void TwoPaneChartWidget::searchConfiguration(kova::KOVA_DSP_CONFIG& dsp, kova::KOVA_DSP_PROBE_CONFIG& probes) const
{
    RangeSearch::sessionConfiguration(dsp, probes);
}

} // namespace nivra_ui
