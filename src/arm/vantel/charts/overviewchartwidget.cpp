#include "charts/overviewchartwidget.h"

#include "charts/chartscale.h"
#include "charts/chartsettings.h"
#include "charts/overviewplotwidget.h"
#include "charts/yaxiswidget.h"
#include "history/sessionoverviewbuffer.h"
#include "kova/kovastructures.h"
#include "model/measured.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace nivra_ui {

namespace {

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

const char* const STYLE_SHEET = "QFrame {background: white; border: none;}\n"
                                "#m_topPlot, #m_bottomPlot, #m_lineBottom {min-width: 322px; max-width: 322px;}\n"
                                "#m_bottomPlot {background-image: url(:/images/power-factor-watermark.png); "
                                "background-repeat: no-repeat; background-position: center;}\n"
                                "#m_topYAxis, #m_bottomYAxis {font-size: 11px; font-weight: normal;}\n"
                                "#horizontalSpacer, #m_topYAxis, #m_bottomYAxis {min-width: 38px;}\n"
                                "#m_lineBottom {background: black; min-height: 1px; max-height: 1px;}\n"
                                "#m_frameBottomLine {min-height: 1px; max-height: 1px;}";

template <class W> W* child(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QHBoxLayout* row(QWidget* parent, const char* name)
{
    auto* l = new QHBoxLayout(parent);
    l->setObjectName(QLatin1String(name));
    l->setSpacing(0);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

} // namespace

struct OverviewChartWidget::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* m_frameTopChart;
    YAxisWidget* m_topYAxis;
    OverviewPlotWidget* m_topPlot;
    QFrame* m_frameBottomChart;
    YAxisWidget* m_bottomYAxis;
    OverviewPlotWidget* m_bottomPlot;
    QFrame* m_frameBottomLine;
    QFrame* m_lineBottom;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("OverviewChartWidget"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(350, 123);
        form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        form->setStyleSheet(QLatin1String(STYLE_SHEET));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        m_frameTopChart =
            chartFrame(form, "m_frameTopChart", "horizontalLayout_2", "m_topYAxis", "m_topPlot", m_topYAxis, m_topPlot);
        m_frameBottomChart = chartFrame(form, "m_frameBottomChart", "horizontalLayout", "m_bottomYAxis", "m_bottomPlot",
                                        m_bottomYAxis, m_bottomPlot);
        verticalLayout->addWidget(m_frameTopChart);
        verticalLayout->addWidget(m_frameBottomChart);

        m_frameBottomLine = child<QFrame>(form, "m_frameBottomLine");
        QHBoxLayout* line = row(m_frameBottomLine, "horizontalLayout_3");
        line->addItem(new QSpacerItem(45, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
        m_lineBottom = child<QFrame>(m_frameBottomLine, "m_lineBottom");
        m_lineBottom->setFrameShape(QFrame::HLine);
        m_lineBottom->setFrameShadow(QFrame::Sunken);
        m_lineBottom->setLineWidth(1);
        m_lineBottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        line->addWidget(m_lineBottom);
        verticalLayout->addWidget(m_frameBottomLine);
    }

    static QFrame* chartFrame(QWidget* form, const char* name, const char* layoutName, const char* axisName,
                              const char* plotName, YAxisWidget*& axis, OverviewPlotWidget*& plot)
    {
        auto* f = child<QFrame>(form, name);
        f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QHBoxLayout* layout = row(f, layoutName);
        axis = child<YAxisWidget>(f, axisName);
        axis->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        plot = child<OverviewPlotWidget>(f, plotName);
        plot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        layout->addWidget(axis);
        layout->addWidget(plot);
        return f;
    }
};

OverviewChartWidget::OverviewChartWidget(QWidget* parent)
    : QWidget(parent)
    , m_form(new Form)
    , m_topSettings(nullptr)
    , m_bottomSettings(nullptr)
    , m_lastNegativeMinimum(NOT_A_NUMBER)
{
    m_form->setupUi(this);
}

OverviewChartWidget::~OverviewChartWidget() = default;

void OverviewChartWidget::setChartSettings(const chart::ChartSettings* top, const chart::ChartSettings* bottom)
{
    m_topSettings = top;
    m_bottomSettings = bottom;
    m_top.clear();
    m_bottom.clear();
    m_lastNegativeMinimum = NOT_A_NUMBER;

    m_form->m_frameTopChart->setVisible(top != nullptr);
    m_form->m_frameBottomChart->setVisible(bottom != nullptr);
    if (!top || !bottom)
        resize(360, 147);

    m_form->m_topYAxis->setChartSettings(top);
    m_form->m_topPlot->setChartSettings(top);
    m_form->m_bottomYAxis->setChartSettings(bottom);
    m_form->m_bottomPlot->setChartSettings(bottom);
    updateChart();
}

void OverviewChartWidget::updateChart()
{
    if (!m_topSettings)
        return;
    const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    if (!overview || !overview->isBusy())
        updateScales();
    update();
}

bool OverviewChartWidget::findMinMax(const chart::ChartSettings* settings, float& minimum, float& maximum, bool& valid)
{
    if (!settings)
        return !valid;
    const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    KOVA_DSP_CONFIG dsp;
    KOVA_DSP_PROBE_CONFIG probes;
    RangeSearch::sessionConfiguration(dsp, probes);
    RangeSearch search(*settings, m_lastNegativeMinimum);
    for (model::READING key : settings->getChannels()) {
        const model::READING reading = settings->getChannel(key).reading;
        float curveMin = NOT_A_NUMBER;
        float curveMax = NOT_A_NUMBER;
        const bool found = overview && overview->getMinMax(reading, curveMin, curveMax);
        if (std::isnan(curveMin) || !search.checkNegativeMinimum(curveMin, curveMax))
            continue;
        if (found && !std::isnan(curveMax))
            search.join(curveMin, curveMax,
                        chart::getMinimumSpan(dsp, probes, model::Measured::getMeasurementTypeId(reading, true)));
    }
    return search.finish(search.hasJoined(), minimum, maximum, valid, m_bottomSettings != nullptr);
}

void OverviewChartWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateScales();
}

void OverviewChartWidget::updateScales()
{
    if (m_topSettings && findMinMax(m_topSettings, m_top.minimum, m_top.maximum, m_top.valid))
        m_top.applyTop(m_form->m_topYAxis, m_form->m_topPlot, nullptr, m_bottomSettings == nullptr);
    if (m_bottomSettings && findMinMax(m_bottomSettings, m_bottom.minimum, m_bottom.maximum, m_bottom.valid))
        m_bottom.applyBottom(m_form->m_bottomYAxis, m_form->m_bottomPlot, nullptr);
}

} // namespace nivra_ui
