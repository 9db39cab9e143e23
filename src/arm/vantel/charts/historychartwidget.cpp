/*
 * Builds the trend view of a logging session and keeps its column of maxima and minima in step
 * with the plotted curves. A change of settings stores them, passes them to the panes, creates new
 * statistics readings and then refreshes the view. Values enter through searchCurve, which reads a
 * curve's extremes from the session history, offers them to the scale search and writes them into
 * the readings that the displays are updated from. The readings must therefore exist before the
 * scales are refitted. A queued signal repeats the setup once after a change, and showing the
 * widget lines the time axis up with the plot.
 */
#include "charts/historychartwidget.h"

#include "chart/chartsettings.h"
#include "charts/chartslot.h"
#include "charts/historyplotwidget.h"
#include "charts/xaxiswidget.h"
#include "formatting/datetimeformatting.h"
#include "kova/kovastructures.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "widgets/simplereadingwidget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <limits>
#include <utility>

namespace nivra_ui {

namespace {

// Stands for "no value": new readings start with it, and searchCurve puts it back when a curve has
// no extremes.
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// The left end of the plot is the history's first point, the right end its
// last.
const int FIRST_KEY = model::SESSION_HISTORY_POINT_COUNT;
const int LAST_KEY = 0;

// The # selectors match Qt object names, so a widget renamed in setupUi or StatisticsGrid::setup
// loses its rule and with it its fixed size. Equal minimum and maximum values, as for the plots'
// 332 pixels, pin a dimension.
const char* const STYLE_SHEET =
    "QFrame {background: white; border: none;}\n"
    "#m_topPlot, #m_bottomPlot {min-width: 332px; max-width: 332px;}\n"
    "#m_chartLabels {min-height: 20px; max-height: 20px;}\n"
    "#m_chartLabels QLabel {font-size: 12px; font-weight: normal;}\n"
    "#m_xAxis {min-height: 20px; max-height: 20px; background: white; border: none; font-size: 11px; "
    "font-weight: normal;}\n"
    "#m_topYAxis, #m_bottomYAxis {font-size: 11px; font-weight: normal;}\n"
    "#m_frameStatistics {max-width: 105px;}\n"
    "#m_labelTitleMax, #m_labelTitleMin {border-bottom: 1px solid black; margin-left: 5px; margin-right: 5px;}\n"
    "#m_labelTitleMaxA, #m_labelTitleMaxB, #m_labelTitleMaxC, #m_labelTitleMaxTotal, #m_labelTitleMinA, "
    "#m_labelTitleMinB, #m_labelTitleMinC, #m_labelTitleMinTotal {max-width: 25px; font-size: 12px; "
    "font-weight: normal;}";

// Compares in the instrument's own time structure: the seconds decide, and the microseconds count
// when the seconds are equal. An invalid time and the default time itself both give false, so
// neither gets a label on the axis.
bool isLaterThanDefaultTime(const QDateTime& time)
{
    if (!time.isValid())
        return false;
    kova::KOVA_DATE_TIME t;
    kova::fromQDateTime(t, time);
    if (t.seconds != kova::DEFAULT_NIVRA_DATE_TIME.seconds)
        return t.seconds > kova::DEFAULT_NIVRA_DATE_TIME.seconds;
    return t.microseconds > kova::DEFAULT_NIVRA_DATE_TIME.microseconds;
}

// The parent given to the constructor owns the new widget, so callers keep plain pointers and
// delete nothing. The name is what the style sheet finds the widget by.
template <class W> W* child(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// Constructing the layout with a parent also installs it there, so a widget can go through this
// once. Margins start at zero instead of the style's default; callers that want some set them
// afterwards.
template <class L> L* makeLayout(QWidget* parent, const char* name, int spacing)
{
    auto* l = new L(parent);
    l->setObjectName(QLatin1String(name));
    l->setSpacing(spacing);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

// One column of statistics: a title and a reading display per slot.
struct StatisticsGrid
{
    // The widgets belong to their Qt parents; this struct merely points at them. Both arrays are
    // indexed by ChartSlot, so SLOT_NONE must be filtered out before an access.
    QFrame* frame;
    QLabel* titles[SLOT_COUNT];
    SimpleReadingWidget* readings[SLOT_COUNT];

    // Creates the widgets for one side of the statistics. The kind, "Max" or "Min", goes into the
    // object names, which keeps the two grids apart in the style sheet. The caller still has to
    // add the frame to a layout.
    void setup(QWidget* parent, const char* frameName, const char* layoutName, const char* kind)
    {
        frame = child<QFrame>(parent, frameName);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        QGridLayout* grid = new QGridLayout(frame);
        grid->setObjectName(QLatin1String(layoutName));
        grid->setContentsMargins(0, 0, 0, 0);
        // Four rows share what the chart's height leaves a grid, some
        // 60 pixels: the style's row spacing would take 18 of them and cut
        // the values' tops off.
        grid->setVerticalSpacing(0);
        // Both lists follow the order of ChartSlot, SLOT_A to SLOT_TOTAL; a new slot needs an
        // entry in each. The names end up in object names, the titles on screen until a curve's
        // own name replaces them.
        const char* const slotNames[SLOT_COUNT] = {"A", "B", "C", "Total"};
        const char* const initialTitles[SLOT_COUNT] = {"A", "B", "C", "Tot."};
        for (int slot = 0; slot < SLOT_COUNT; ++slot) {
            titles[slot] = new QLabel(frame);
            // Kind "Max" and slot name "Total" give m_labelTitleMaxTotal, one of the names the
            // style sheet limits to 25 pixels.
            titles[slot]->setObjectName(
                QStringLiteral("m_labelTitle%1%2").arg(QLatin1String(kind), QLatin1String(slotNames[slot])));
            titles[slot]->setText(QLatin1String(initialTitles[slot]));
            titles[slot]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            readings[slot] = new SimpleReadingWidget(frame);
            readings[slot]->setObjectName(
                QStringLiteral("m_widgetReading%1%2").arg(QLatin1String(kind), QLatin1String(slotNames[slot])));
            // The slot number is the grid row. Titles take column 0 and readings column 2, which
            // leaves columns 1 and 3 to the spacers below.
            grid->addWidget(titles[slot], slot, 0);
            grid->addWidget(readings[slot], slot, 2);
        }
        // One spacer in row 0 is enough to stretch a column, because a grid column has the same
        // width in every row. The two share the spare width between title and reading and to the
        // right of the reading.
        grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
        grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    }

    // Clears the column before a rebuild; addStatisticsEntry then brings back the slots that have
    // a curve. Without this a slot of the previous chart would stay visible.
    void hideAll()
    {
        for (int slot = 0; slot < SLOT_COUNT; ++slot) {
            titles[slot]->hide();
            readings[slot]->hide();
        }
    }
};

} // namespace

// The widgets of the chart, kept out of the header. They are owned by their Qt parents, while the
// Form itself belongs to the unique_ptr in HistoryChartWidget.
struct HistoryChartWidget::Form
{
    QVBoxLayout* verticalLayout_2;
    QFrame* m_chartLabels;
    QLabel* m_chartTitle;
    QFrame* m_frameChartsAndStats;
    QFrame* m_frameChartsOnly;
    QFrame* m_frameStatistics;
    QLabel* m_labelTitleMax;
    StatisticsGrid maximum;
    QLabel* m_labelTitleMin;
    StatisticsGrid minimum;
    XAxisWidget* m_xAxis;

    // Builds the widget tree from top to bottom: title line, plots with the statistics column to
    // their right, time axis. The two statistics headings get no text here, so retranslateHeadings
    // has to follow.
    void setupUi(HistoryChartWidget* form)
    {
        form->setObjectName(QStringLiteral("HistoryChartWidget"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(480, 280);
        form->setStyleSheet(QLatin1String(STYLE_SHEET));
        verticalLayout_2 = makeLayout<QVBoxLayout>(form, "verticalLayout_2", 0);

        m_chartLabels = child<QFrame>(form, "m_chartLabels");
        m_chartLabels->setFrameShape(QFrame::StyledPanel);
        m_chartLabels->setFrameShadow(QFrame::Raised);
        auto* labelsLayout = makeLayout<QHBoxLayout>(m_chartLabels, "horizontalLayout_3", 20);
        // Replaces the zero margins set by makeLayout, leaving 5 pixels at the left and right.
        labelsLayout->setContentsMargins(5, 0, 5, 0);
        m_chartTitle = child<QLabel>(m_chartLabels, "m_chartTitle");
        m_chartTitle->setText(QStringLiteral("Chart title"));
        labelsLayout->addWidget(m_chartTitle);
        labelsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_2->addWidget(m_chartLabels);

        m_frameChartsAndStats = child<QFrame>(form, "m_frameChartsAndStats");
        auto* chartsAndStats = makeLayout<QHBoxLayout>(m_frameChartsAndStats, "horizontalLayout_4", 0);
        m_frameChartsOnly = child<QFrame>(m_frameChartsAndStats, "m_frameChartsOnly");
        auto* charts = makeLayout<QVBoxLayout>(m_frameChartsOnly, "verticalLayout", 0);
        // The order of this list is the order on screen, the top pane above the bottom one. The
        // panes plot the session history because buildPane is given HistoryPlotWidget as the plot
        // type.
        for (PANE which : {TOP, BOTTOM})
            charts->addWidget(form->buildPane<HistoryPlotWidget>(which, m_frameChartsOnly, false));
        chartsAndStats->addWidget(m_frameChartsOnly);

        m_frameStatistics = child<QFrame>(m_frameChartsAndStats, "m_frameStatistics");
        m_frameStatistics->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto* statistics = makeLayout<QVBoxLayout>(m_frameStatistics, "verticalLayout_3", 5);
        statistics->setContentsMargins(5, 0, 5, 0);
        m_labelTitleMax = child<QLabel>(m_frameStatistics, "m_labelTitleMax");
        m_labelTitleMax->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        maximum.setup(m_frameStatistics, "m_frameMeterGraphMaxStats", "gridLayoutMax", "Max");
        m_labelTitleMin = child<QLabel>(m_frameStatistics, "m_labelTitleMin");
        m_labelTitleMin->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        minimum.setup(m_frameStatistics, "m_frameMeterGraphMinStats", "gridLayoutMin", "Min");
        statistics->addWidget(m_labelTitleMax);
        statistics->addWidget(maximum.frame);
        statistics->addWidget(m_labelTitleMin);
        statistics->addWidget(minimum.frame);
        // Takes up the spare height, so headings and grids stay together at the top of the column.
        statistics->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        chartsAndStats->addWidget(m_frameStatistics);
        verticalLayout_2->addWidget(m_frameChartsAndStats);

        m_xAxis = child<XAxisWidget>(form, "m_xAxis");
        m_xAxis->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        verticalLayout_2->addWidget(m_xAxis);
    }
};

// The form has to be set up first, since the headings and the displays adjusted here are created
// by setupUi. No readings exist yet; they come with the first setChartSettings.
HistoryChartWidget::HistoryChartWidget(QWidget* parent) : TwoPaneChartWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    retranslateHeadings();
    for (StatisticsGrid* grid : {&m_form->maximum, &m_form->minimum}) {
        for (SimpleReadingWidget* reading : grid->readings) {
            reading->setSizeMode(0);
            reading->setAlignment(ReadingWidgetBase::ALIGN_LEFT);
            // Eight rows and two headings share the chart's height in a
            // 105-pixel column: the displays keep no margins of their own.
            reading->dropLayoutMargins();
        }
    }
    // Queued, so the second pass runs from the event loop after the call that emitted the signal
    // has returned, and not in the middle of it.
    connect(this, &HistoryChartWidget::chartGeometryNeedsUpdate, this, &HistoryChartWidget::updateChartGeometry,
            Qt::QueuedConnection);
}

// The two maps own their readings, so they are deleted here. Each block catches for itself: a
// failure with the minima does not keep the maxima from being deleted, and no exception from
// either leaves the destructor.
HistoryChartWidget::~HistoryChartWidget()
{
    try {
        qDeleteAll(m_minimumReadings);
        m_minimumReadings.clear();
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
    }
    try {
        qDeleteAll(m_maximumReadings);
        m_maximumReadings.clear();
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
    }
}

// Runs once from the constructor and again on each language change, so the headings follow the
// language without a rebuild of the chart.
void HistoryChartWidget::retranslateHeadings()
{
    m_form->m_labelTitleMax->setText(QCoreApplication::translate("HistoryChartWidget", "Maximum"));
    m_form->m_labelTitleMin->setText(QCoreApplication::translate("HistoryChartWidget", "Minimum"));
}

// The order matters: rebuildStatistics reads the settings stored by takeSettings, and updateChart
// needs the readings that rebuildStatistics creates. With notify set, the emitted signal leads to
// updateChartGeometry, which comes back here with notify off; that ends the cycle after one
// repeat.
void HistoryChartWidget::setChartSettings(const chart::ChartSettings* top, const chart::ChartSettings* bottom,
                                          bool notify)
{
    // Done before the settings are stored, because rebuildStatistics takes the first bottom
    // channel without checking for an empty list.
    if (bottom && bottom->getChannels().isEmpty())
        bottom = nullptr;
    takeSettings(top, bottom);
    passSettingsToPanes();

    m_form->m_chartTitle->setText(top ? QStringLiteral("%1:").arg(top->getTitle()) : QString());
    rebuildStatistics();
    updateChart();
    if (notify)
        emit chartGeometryNeedsUpdate();
}

void HistoryChartWidget::updateChartGeometry()
{
    setChartSettings(topSettings(), bottomSettings(), false);
}

// The groups were given the same pointers that the maps own. They are replaced by empty ones
// first, so that they hold no pointer to a deleted reading.
void HistoryChartWidget::deleteStatisticsReadings()
{
    m_minimumGroup = model::MeasurementReadingGroup();
    m_maximumGroup = model::MeasurementReadingGroup();
    qDeleteAll(m_minimumReadings);
    m_minimumReadings.clear();
    qDeleteAll(m_maximumReadings);
    m_maximumReadings.clear();
}

// Lists the curves in the order rebuildStatistics enters them, top before bottom. Where two share
// a slot, the later one sets both title and value, so the two still belong together.
QList<chart::ChartChannel> HistoryChartWidget::statisticsCurves() const
{
    // Every top curve and the first bottom curve have statistics.
    QList<chart::ChartChannel> curves;
    if (topSettings()) {
        for (model::READING key : topSettings()->getChannels())
            curves << topSettings()->getChannel(key);
    }
    if (bottomSettings() && !bottomSettings()->getChannels().isEmpty())
        curves << bottomSettings()->getChannel(bottomSettings()->getChannels().first());
    return curves;
}

// Replaces the readings and decides which titles, displays and headings are visible. The new
// readings hold no value until searchCurve fills them, so a caller has to refresh the chart
// afterwards.
void HistoryChartWidget::rebuildStatistics()
{
    deleteStatisticsReadings();
    // Both headings show when there is no top chart. With one, its pointer flags decide and the
    // bottom chart can add to them: a top with just the maximum and a bottom with just the minimum
    // show both headings.
    bool showMax = true;
    bool showMin = true;
    if (topSettings()) {
        showMax = topSettings()->hasMaxPointer();
        showMin = topSettings()->hasMinPointer();
    }
    m_form->maximum.hideAll();
    m_form->minimum.hideAll();

    kova::KOVA_DSP_CONFIG dsp;
    kova::KOVA_DSP_PROBE_CONFIG probes;
    // Fills both structures once for all curves of this rebuild; addReadings derives each
    // reading's range from them.
    RangeSearch::sessionConfiguration(dsp, probes);
    if (topSettings()) {
        for (model::READING key : topSettings()->getChannels()) {
            const chart::ChartChannel curve = topSettings()->getChannel(key);
            addReadings(curve.reading, dsp, probes);
            addStatisticsEntry(curve, topSettings());
        }
    }
    // Of the bottom chart just the first channel gets statistics. A bottom chart that is set has
    // at least one channel, which setChartSettings ensures.
    if (bottomSettings()) {
        showMax = showMax || bottomSettings()->hasMaxPointer();
        showMin = showMin || bottomSettings()->hasMinPointer();
        const chart::ChartChannel curve = bottomSettings()->getChannel(bottomSettings()->getChannels().first());
        addReadings(curve.reading, dsp, probes);
        addStatisticsEntry(curve, bottomSettings());
    }
    m_form->m_labelTitleMax->setVisible(showMax);
    m_form->m_labelTitleMin->setVisible(showMin);
}

// Creates the minimum and maximum reading of one curve, both with the same range and without a
// value. The maps take ownership; the groups are used to align ranges and prefixes across curves.
void HistoryChartWidget::addReadings(model::READING reading, const kova::KOVA_DSP_CONFIG& dsp,
                                     const kova::KOVA_DSP_PROBE_CONFIG& probes)
{
    const float range = model::Measured::getReadingRange(reading, dsp, &probes, true);
    // A reading shown twice keeps one pair.
    if (m_minimumReadings.contains(reading))
        return;
    auto* minimum = new model::MeasurementReading(reading, NOT_A_NUMBER);
    auto* maximum = new model::MeasurementReading(reading, NOT_A_NUMBER);
    minimum->setRange(range);
    maximum->setRange(range);
    m_minimumReadings.insert(reading, minimum);
    m_maximumReadings.insert(reading, maximum);
    // The auxiliary inputs measure unrelated quantities: each keeps its own
    // range and prefix.
    if (!topSettings() || topSettings()->getChart() != 9) {
        m_minimumGroup.insert(minimum);
        m_maximumGroup.insert(maximum);
    }
}

// Sets up the curve's row in both grids. A side whose pointer is switched off is hidden and keeps
// its old title. When two curves fall into one slot, the later call decides its title, colour and
// visibility.
void HistoryChartWidget::addStatisticsEntry(const chart::ChartChannel& curve, const chart::ChartSettings* settings)
{
    const int slot = chartSlot(model::Measured::getChannelId(curve.reading), false);
    if (slot == SLOT_NONE)
        return;
    const bool max = settings && settings->hasMaxPointer();
    const bool min = settings && settings->hasMinPointer();
    const QString style = QStringLiteral("color: %1;").arg(curve.colour.name());
    // Pairs each grid with its own flag, so one loop body serves maximum and minimum.
    for (auto side : {std::make_pair(&m_form->maximum, max), std::make_pair(&m_form->minimum, min)}) {
        QLabel* title = side.first->titles[slot];
        title->setVisible(side.second);
        side.first->readings[slot]->setVisible(side.second);
        if (side.second) {
            title->setText(curve.name);
            title->setStyleSheet(style);
        }
    }
}

// Refreshes values in three steps that depend on each other: the extremes have to be in the
// readings before the groups align them, and aligned before the displays take them over. Without a
// top chart nothing happens, even if a bottom one is set.
void HistoryChartWidget::updateChart()
{
    if (!topSettings())
        return;
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    // While the session's points are still being computed the scales are left alone, but the
    // statistics below are shown all the same. With no history at all the scales are refitted too.
    if (!history || !history->isFilling())
        updateScales();
    m_minimumGroup.alignRangesAndPrefixes();
    m_maximumGroup.alignRangesAndPrefixes();
    for (const chart::ChartChannel& curve : statisticsCurves())
        showStatisticsValues(curve);
    update();
}

// Uses the same slot rule as addStatisticsEntry, so a value lands beside its own title. A curve
// without a reading leaves the display as it is, since value() gives a null pointer for a missing
// key.
void HistoryChartWidget::showStatisticsValues(const chart::ChartChannel& curve)
{
    const int slot = chartSlot(model::Measured::getChannelId(curve.reading), false);
    if (slot == SLOT_NONE)
        return;
    if (const model::MeasurementReading* maximum = m_maximumReadings.value(curve.reading))
        m_form->maximum.readings[slot]->updateFromReading(maximum);
    if (const model::MeasurementReading* minimum = m_minimumReadings.value(curve.reading))
        m_form->minimum.readings[slot]->updateFromReading(minimum);
}

// Old labels go first, so an end whose time is invalid or not later than the default stays blank
// instead of keeping its previous label.
void HistoryChartWidget::setTimeAxisLabels(const QDateTime& first, const QDateTime& last)
{
    m_form->m_xAxis->clearLabels();
    if (isLaterThanDefaultTime(first))
        m_form->m_xAxis->setLabel(FIRST_KEY, formatting::formatDateTimeShort(first));
    if (isLaterThanDefaultTime(last))
        m_form->m_xAxis->setLabel(LAST_KEY, formatting::formatDateTimeShort(last));
}

// Two pairs of extremes come from the history: the range pair goes to the scale search, the
// display pair to the statistics. The symbols accompany the display pair.
void HistoryChartWidget::searchCurve(model::READING reading, RangeSearch& search)
{
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    float rangeMin = NOT_A_NUMBER, rangeMax = NOT_A_NUMBER;
    float displayMin = NOT_A_NUMBER, displayMax = NOT_A_NUMBER;
    model::SYMBOL symbolMin = model::SYMBOL_NONE, symbolMax = model::SYMBOL_NONE;
    bool found =
        history && history->getMinMax(reading, rangeMin, rangeMax, displayMin, displayMax, symbolMin, symbolMax);
    // Offered before the check for readings, because bottom curves after the first have no
    // statistics but still count for the scale. The result of offer replaces found and thus
    // decides whether the statistics show a value.
    found = search.offer(reading, found, rangeMin, rangeMax);
    model::MeasurementReading* minimumReading = m_minimumReadings.value(reading);
    model::MeasurementReading* maximumReading = m_maximumReadings.value(reading);
    if (!minimumReading || !maximumReading)
        return;
    if (found) {
        minimumReading->setValue(displayMin, true);
        minimumReading->setSymbol(symbolMin);
        maximumReading->setValue(displayMax, true);
        maximumReading->setSymbol(symbolMax);
    } else {
        // No extreme: no value and no symbol.
        minimumReading->setValue(NOT_A_NUMBER, true);
        minimumReading->clearSymbol();
        maximumReading->setValue(NOT_A_NUMBER, true);
        maximumReading->clearSymbol();
    }
}

// The axis takes its position from the plot, which is read here because the layout has placed it
// by the time the widget is shown.
void HistoryChartWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const LivePlotWidget* plot = panePlot(TOP);
    // The last column inside the plot: at x 40 with a width of 332 it is 371. Key 0, the newest
    // point, lies there, and each higher key one pixel further left.
    const int end = plot->x() + plot->width() - 1;
    m_form->m_xAxis->setup(plot->x(), end, static_cast<float>(end), -1.0f);
    updateScales();
}

void HistoryChartWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateHeadings();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
