/*
 * Stacks two overview panes above a thin line and scales them to the extremes of the session
 * overview. New settings go to the base class, then to the panes, and end in updateChart, which
 * recomputes the scales and repaints. The scales get their limits through searchCurve, which reads
 * the shared SessionOverviewBuffer at each call, so no extremes are kept here.
 */
#include "charts/overviewchartwidget.h"

#include "chart/chartsettings.h"
#include "charts/overviewplotwidget.h"
#include "model/history/sessionoverviewbuffer.h"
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

// The # selectors match object names, so a widget that is renamed in code loses its size or
// background here.
const char* const STYLE_SHEET = "QFrame {background: white; border: none;}\n"
                                "#m_topPlot, #m_bottomPlot, #m_lineBottom {min-width: 322px; max-width: 322px;}\n"
                                "#m_bottomPlot {background-image: url(:/images/power-factor-watermark.png); "
                                "background-repeat: no-repeat; background-position: center;}\n"
                                "#m_topYAxis, #m_bottomYAxis {font-size: 11px; font-weight: normal;}\n"
                                "#horizontalSpacer, #m_topYAxis, #m_bottomYAxis {min-width: 38px;}\n"
                                "#m_lineBottom {background: black; min-height: 1px; max-height: 1px;}\n"
                                "#m_frameBottomLine {min-height: 1px; max-height: 1px;}";

// The parent owns the new widget and deletes it.
template <class W> W* child(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// Constructing the layout with a parent installs it there, so the parent must not have a layout
// yet.
QHBoxLayout* row(QWidget* parent, const char* name)
{
    auto* l = new QHBoxLayout(parent);
    l->setObjectName(QLatin1String(name));
    l->setSpacing(0);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

} // namespace

// Plain pointers to objects that Qt's parent tree owns; deleting the form deletes none of them.
struct OverviewChartWidget::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* m_frameBottomLine;
    QFrame* m_lineBottom;

    void setupUi(OverviewChartWidget* form)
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

        // The order of this loop is the order on screen, top pane first.
        for (PANE which : {TOP, BOTTOM}) {
            QFrame* frame = form->buildPane<OverviewPlotWidget>(which, form, false);
            frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            verticalLayout->addWidget(frame);
        }

        m_frameBottomLine = child<QFrame>(form, "m_frameBottomLine");
        QHBoxLayout* line = row(m_frameBottomLine, "horizontalLayout_3");
        // The spacer takes up the width left of the line, which keeps the 322-pixel line at the
        // right edge.
        line->addItem(new QSpacerItem(45, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
        m_lineBottom = child<QFrame>(m_frameBottomLine, "m_lineBottom");
        m_lineBottom->setFrameShape(QFrame::HLine);
        m_lineBottom->setFrameShadow(QFrame::Sunken);
        m_lineBottom->setLineWidth(1);
        m_lineBottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        line->addWidget(m_lineBottom);
        verticalLayout->addWidget(m_frameBottomLine);
    }
};

OverviewChartWidget::OverviewChartWidget(QWidget* parent) : TwoPaneChartWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
}

// Defined here because unique_ptr needs the complete Form to delete it.
OverviewChartWidget::~OverviewChartWidget() = default;

void OverviewChartWidget::setChartSettings(const chart::ChartSettings* top, const chart::ChartSettings* bottom)
{
    takeSettings(top, bottom);
    // The width of 360 equals the plot's 322 pixels plus the 38 the style sheet reserves for a
    // value axis.
    if (!top || !bottom)
        resize(360, 147);
    passSettingsToPanes();
    updateChart();
}

void OverviewChartWidget::updateChart()
{
    if (!topSettings())
        return;
    // While the buffer is busy the old scales stay, but the repaint below still happens. Without a
    // buffer the scales are updated too, with each curve offered as not found.
    const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    if (!overview || !overview->isBusy())
        updateScales();
    update();
}

void OverviewChartWidget::searchCurve(model::READING reading, RangeSearch& search)
{
    const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    // Starting from NaN lets a limit that was never filled in be recognised: a minimum of 3.5 with
    // a NaN maximum is offered as not found.
    float curveMin = NOT_A_NUMBER;
    float curveMax = NOT_A_NUMBER;
    const bool found = overview && overview->getMinMax(reading, curveMin, curveMax);
    // A curve counts only with both extremes: the buffer may report a moved
    // open point with one of them missing.
    search.offer(reading, found && !std::isnan(curveMin) && !std::isnan(curveMax), curveMin, curveMax);
}

// Unlike updateChart, this recomputes the scales even while the overview is busy.
void OverviewChartWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateScales();
}

} // namespace nivra_ui
