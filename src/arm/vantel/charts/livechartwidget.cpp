/*
 * Shows the most recent live samples as a moving trend, with a title, a legend of current values
 * and a time axis in minutes. The axis and its grid lines are laid out once, in the constructor,
 * from the configured live interval. New settings go to the panes and the legend titles, while
 * values reach the legend separately, from a reading container passed in by the caller. The scales
 * are fitted to the samples in the live trend ring, whenever the widget is shown and on each trend
 * update while the top plot is visible.
 */
#include "charts/livechartwidget.h"

#include "chart/chartsettings.h"
#include "charts/chartslot.h"
#include "charts/liveplotwidget.h"
#include "charts/xaxiswidget.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/measured.h"
#include "model/measurementreadingcontainer.h"
#include "model/readingvalues.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "widgets/formwidgets.h"
#include "widgets/simplereadingwidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace nivra_ui {

namespace {

// The ring keeps this many samples; the time axis spans them.
const int TREND_SAMPLES = 420;
// Gives 60 samples per minute, so the axis spans 420 / 60 = 7 minutes when the configured interval
// cannot be used.
const int FALLBACK_INTERVAL_MS = 1000;

// The # selectors match object names, so the names given in setupUi have to agree with them.
const char* const STYLE_SHEET = "QFrame {background: white; border: none;}\n"
                                "#m_topPlot, #m_bottomPlot {min-width: 422px;}\n"
                                "#m_topPointers, #m_bottomPointers {min-width: 15px; max-width: 15px;}\n"
                                "#m_chartLabels {min-height: 26px; max-height: 26px;}\n"
                                "#m_chartLabels QLabel {font-size: 12px; font-weight: normal;}\n"
                                "#m_xAxis {min-height: 20px; max-height: 20px; background: white; border: none; "
                                "font-size: 11px; font-weight: normal;}\n"
                                "#m_topYAxis {font-size: 11px; font-weight: normal;}\n"
                                "#m_bottomYAxis {font-size: 11px; font-weight: normal;}";

// A power factor alone would hide whether the load leads or lags; the
// legend shows the combined one of the same channel, which carries that.
model::READING legendReading(model::READING reading)
{
    // Affects the legend alone: the curve and its scale keep the reading they were set up with.
    // POWER_FACTOR_FR on CHANNEL_A, for example, becomes POWER_FACTOR_COMBINED on CHANNEL_A. The
    // channel is kept, so the legend slot is the same for both.
    const int type = model::Measured::getMeasurementTypeId(reading, false);
    model::MEASUREMENT combined = model::MEASUREMENT_NONE;
    if (type == model::POWER_FACTOR_FR || type == model::POWER_FACTOR_IC)
        combined = model::POWER_FACTOR_COMBINED;
    else if (type == model::FUNDAMENTAL_POWER_FACTOR_FR || type == model::FUNDAMENTAL_POWER_FACTOR_IC)
        combined = model::FUNDAMENTAL_POWER_FACTOR_COMBINED;
    if (combined == model::MEASUREMENT_NONE)
        return reading;
    // On channels other than the phases and the total the reading is returned unchanged.
    const int channel = model::Measured::getChannelId(reading);
    if (channel != model::CHANNEL_A && channel != model::CHANNEL_B && channel != model::CHANNEL_C &&
        channel != model::CHANNEL_TOTAL)
        return reading;
    return model::Measured::getReading(combined, static_cast<model::CHANNEL>(channel));
}

// The live-data interval of the buffered configuration; one that leaves no
// whole sample per minute would divide by zero below.
int configuredLiveIntervalMs()
{
    const kova::KOVA_DSP_CONFIG config = model::BufferTable::snapshot<model::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    // The configuration counts in steps of 200 ms: 5 means 1000 ms. A value of 300 gives 60000 ms,
    // one sample per minute, and is the largest accepted; 301 gives 60200 ms, for which 60000 /
    // interval is 0, so the fallback applies, as it does for 0.
    const int interval = config.liveInterval * 200;
    if (interval <= 0 || 60000 / interval == 0)
        return FALLBACK_INTERVAL_MS;
    return interval;
}

// Installs the layout on the parent and starts with zero margins; a caller that needs others sets
// them afterwards.
QHBoxLayout* row(QWidget* parent, const char* name, int spacing)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

template <class W> W* child(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

// Pointers to the widgets of the chart, which their Qt parents own. The two arrays are indexed by
// ChartSlot, so SLOT_NONE must be sorted out first.
struct LiveChartWidget::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* m_chartLabels;
    QLabel* m_chartTitle;
    QFrame* m_plotLabels;
    QLabel* titles[SLOT_COUNT];
    SimpleReadingWidget* readings[SLOT_COUNT];
    XAxisWidget* m_xAxis;

    // Stacks the title line with the legend, the two panes and the time axis. The legend puts each
    // title directly before its reading, all in one row.
    void setupUi(LiveChartWidget* form)
    {
        form->setObjectName(QStringLiteral("LiveChartWidget"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(480, 213);
        form->setStyleSheet(QLatin1String(STYLE_SHEET));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 2);

        m_chartLabels = namedFrame(form, QStringLiteral("m_chartLabels"));
        m_chartLabels->setFrameShape(QFrame::StyledPanel);
        m_chartLabels->setFrameShadow(QFrame::Raised);
        QHBoxLayout* labelsLayout = row(m_chartLabels, "horizontalLayout_3", 5);
        labelsLayout->setContentsMargins(5, 0, 5, 5);
        m_chartTitle = child<QLabel>(m_chartLabels, "m_chartTitle");
        m_chartTitle->setText(QStringLiteral("Chart title"));
        m_chartTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        labelsLayout->addWidget(m_chartTitle);
        labelsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        m_plotLabels = namedFrame(m_chartLabels, QStringLiteral("m_plotLabels"));
        m_plotLabels->setLayoutDirection(Qt::LeftToRight);
        QHBoxLayout* legend = row(m_plotLabels, "horizontalLayout_4", 1);
        // Both lists follow the order of ChartSlot, since the loop below uses the slot number as
        // the index for names and widgets alike.
        const char* const titleNames[SLOT_COUNT] = {"labelATitle", "labelBTitle", "labelCTitle", "labelTotalTitle"};
        const char* const readingNames[SLOT_COUNT] = {"widgetReadingA", "widgetReadingB", "widgetReadingC",
                                                      "widgetReadingTotal"};
        for (int slot = 0; slot < SLOT_COUNT; ++slot) {
            titles[slot] = child<QLabel>(m_plotLabels, titleNames[slot]);
            titles[slot]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            readings[slot] = child<SimpleReadingWidget>(m_plotLabels, readingNames[slot]);
            legend->addWidget(titles[slot]);
            legend->addWidget(readings[slot]);
        }
        labelsLayout->addWidget(m_plotLabels);
        verticalLayout->addWidget(m_chartLabels);

        for (PANE which : {TOP, BOTTOM}) {
            QFrame* frame = form->buildPane<LivePlotWidget>(which, form, true);
            frame->setFrameShape(QFrame::StyledPanel);
            frame->setFrameShadow(QFrame::Raised);
            verticalLayout->addWidget(frame);
        }

        m_xAxis = child<XAxisWidget>(form, "m_xAxis");
        m_xAxis->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        verticalLayout->addWidget(m_xAxis);

        titles[SLOT_A]->setText(QString());
    }
};

// The interval is read once, before the form is built, and the labels and grid lines below are
// derived from it.
LiveChartWidget::LiveChartWidget(QWidget* parent)
    : TwoPaneChartWidget(parent), m_form(new Form), m_intervalMs(configuredLiveIntervalMs())
{
    m_form->setupUi(this);
    for (SimpleReadingWidget* reading : m_form->readings) {
        reading->setSizeMode(0);
        reading->setAlignment(ReadingWidgetBase::ALIGN_COMPACT);
        // The legend line is 21 pixels high: with margins the value would
        // have no room left.
        reading->dropLayoutMargins();
    }

    // At least 1, because configuredLiveIntervalMs rejects longer intervals; the division below
    // relies on that. At 1000 ms this gives 60 samples per minute and 7 minutes, at 200 ms it
    // gives 300 samples and, rounded down, 1 minute.
    const int samplesPerMinute = 60000 / m_intervalMs;
    const int minutes = TREND_SAMPLES / samplesPerMinute;
    NLOG_INFO(nivra::loggers::NIVRA_UI, "Initializing live chart to show "
                                            << minutes << "min of live data, live data interval is " << m_intervalMs
                                            << "msec");
    // The plots' existing lines are removed, so that the minute lines added below are the only
    // vertical ones.
    panePlot(TOP)->clearVerticalGridLines();
    panePlot(BOTTOM)->clearVerticalGridLines();
    // Runs to the last minute inclusive: 7 minutes give 8 labels, at keys 0, 60 and so on up to
    // 420. A label and its grid lines use the same key, which keeps them above one another.
    for (int k = 0; k <= minutes; ++k) {
        const int key = k * samplesPerMinute;
        m_form->m_xAxis->setLabel(key, QStringLiteral("%1%2").arg(k).arg(tr("min", "LiveTrendChart")));
        panePlot(TOP)->addVerticalGridLine(key);
        panePlot(BOTTOM)->addVerticalGridLine(key);
    }
    // Queued, so the repeat of the setup waits for the event loop instead of running inside the
    // call that asked for it.
    connect(this, &LiveChartWidget::chartGeometryNeedsUpdate, this, &LiveChartWidget::updateChartGeometry,
            Qt::QueuedConnection);
}

// Defined here because Form is complete in this file; a unique_ptr cannot destroy an incomplete
// type.
LiveChartWidget::~LiveChartWidget() = default;

// Stores the settings first, as the steps after it read them back. With notify set, the setup is
// repeated once through the queued signal; updateChartGeometry passes false and so does not
// trigger another round.
void LiveChartWidget::setChartSettings(const chart::ChartSettings* top, const chart::ChartSettings* bottom, bool notify)
{
    takeSettings(top, bottom);
    // Drops the layout's cached sizes, and updateGeometry tells the parent's layout to ask for
    // this widget's size again.
    m_form->verticalLayout->invalidate();
    updateGeometry();
    passSettingsToPanes();

    updateLegendTitles();
    if (notify)
        emit chartGeometryNeedsUpdate();
}

void LiveChartWidget::updateChartGeometry()
{
    setChartSettings(topSettings(), bottomSettings(), false);
}

// Hides every slot, then shows those that a curve of either chart maps to. When several curves
// share a slot the last one sets the title, with the bottom chart's coming after the top's.
void LiveChartWidget::updateLegendTitles()
{
    m_form->m_chartTitle->setText(topSettings() ? QStringLiteral("%1:").arg(topSettings()->getTitle()) : QString());
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        m_form->titles[slot]->hide();
        m_form->readings[slot]->hide();
    }
    for (const chart::ChartSettings* settings : {topSettings(), bottomSettings()}) {
        if (!settings)
            continue;
        for (model::READING key : settings->getChannels()) {
            const chart::ChartChannel curve = settings->getChannel(key);
            // With true, a neutral curve takes the total's place in the legend. updateLegendValues
            // has to pass the same flag, or values would appear beside the wrong title.
            const int slot = chartSlot(model::Measured::getChannelId(curve.reading), true);
            if (slot == SLOT_NONE)
                continue;
            QLabel* title = m_form->titles[slot];
            title->setStyleSheet(QStringLiteral("color: %1;").arg(curve.colour.name()));
            title->setText(QStringLiteral(" %1:").arg(curve.name));
            title->show();
            m_form->readings[slot]->show();
        }
    }
}

// Takes the settings from the caller and goes through them in the same order as
// updateLegendTitles, so that in a shared slot the last curve's value joins the last curve's
// title. Without a container the legend stays as it is.
void LiveChartWidget::updateLegendValues(const model::MeasurementReadingContainer* readings, chart::ChartSettings* top,
                                         chart::ChartSettings* bottom)
{
    if (!readings)
        return;
    for (const chart::ChartSettings* settings : {top, bottom}) {
        if (!settings)
            continue;
        for (model::READING key : settings->getChannels()) {
            const model::READING reading = settings->getChannel(key).reading;
            const int slot = chartSlot(model::Measured::getChannelId(reading), true);
            if (slot == SLOT_NONE)
                continue;
            SimpleReadingWidget* display = m_form->readings[slot];
            // Held from the lookup until the display has been updated, because the reading found
            // belongs to the container. The lock is released after each curve.
            QMutexLocker lock(&readings->mutex());
            const model::MeasurementReading* shown = readings->getReading(legendReading(reading));
            // isHidden tells whether the display itself was hidden, not whether it is on screen,
            // so legend values are kept current while the window is covered or not shown.
            if (shown && !display->isHidden())
                display->updateFromReading(shown);
        }
    }
}

// Finds the smallest and largest value of the curve in the ring, leaving out items not received
// and values that are not finite. Samples of 5, NaN, -2 and 9 give -2 and 9. With no usable
// sample, or no ring, the search is told that nothing was found.
void LiveChartWidget::searchCurve(model::READING reading, RangeSearch& search)
{
    const model::LiveTrendBuffer* ring = model::LiveTrendBuffer::getInstance();
    const int count = ring ? ring->getCount() : 0;
    bool any = false;
    float curveMin = std::numeric_limits<float>::quiet_NaN();
    float curveMax = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < count; ++k) {
        const model::LiveTrendBuffer::Item& item = ring->getItem(k);
        if (!item.received)
            continue;
        const float value = model::getReadingValue(reading, item.data);
        if (!std::isfinite(value))
            continue;
        // The first value is taken over directly: std::min and std::max with NaN as their first
        // argument would return NaN, and the extremes would never leave it.
        curveMin = any ? std::min(curveMin, value) : value;
        curveMax = any ? std::max(curveMax, value) : value;
        any = true;
    }
    search.offer(reading, any, curveMin, curveMax);
}

// Live scales follow the configuration buffered at the moment of the search, so a changed range
// takes effect at the next refit.
void LiveChartWidget::searchConfiguration(kova::KOVA_DSP_CONFIG& dsp, kova::KOVA_DSP_PROBE_CONFIG& probes) const
{
    dsp = model::BufferTable::snapshot<model::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    probes = model::BufferTable::snapshot<model::ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
}

// Places the axis under the plot and refits the scales, which updateTrend leaves alone while the
// plot is not visible.
void LiveChartWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const LivePlotWidget* plot = panePlot(TOP);
    // The plot's last column, where key 0 lies; each sample further back is one pixel to the left.
    // With x 50 and a width of 422 that is column 471, which puts the label for key 60 at 411 and
    // key 420 at 51.
    const int end = plot->x() + plot->width() - 1;
    m_form->m_xAxis->setup(plot->x(), end, static_cast<float>(end), -1.0f);
    updateScales();
}

// Refits the scales before asking for a repaint, so that the new samples are drawn against a scale
// that includes them.
void LiveChartWidget::updateTrend()
{
    // Off screen the trend is not followed; the show refits the scales.
    if (!panePlot(TOP)->isVisible() || !topSettings())
        return;
    updateScales();
    update();
}

} // namespace nivra_ui
