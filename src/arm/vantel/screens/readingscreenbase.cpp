/*
 * Turns view codes, side-menu options and buffer updates into what a reading screen shows, and
 * leaves pages, titles and readings to the derived screen's virtual methods. View codes go through
 * showView(), menu options through handleSideMenuOption() to a trend chart or a table view. Both
 * choices are kept with their menu position, so the side menu can open on the item in use. The
 * settings of the upper and the lower plot lie in two maps under the chart's number, from which
 * showTrendChart() hands them to the live chart widget. The menu needs initialize() first, and a
 * drawn trend needs setLiveChartWidget() first.
 */
#include "screens/readingscreenbase.h"

#include "chart/chartbuilder.h"
#include "chart/chartsettings.h"
#include "charts/livechartwidget.h"
#include "formatting/valueformatting.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modeldefaults.h"
#include "model/measurementreading.h"
#include "model/measurementreadingcontainer.h"
#include "model/measurementtype.h"
#include "model/thdlevel.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "page-widgets/tableviewgroup.h"
#include "system/instrumentconfig.h"
#include "system/instrumentmodel.h"
#include "views/guibuffers.h"
#include "widgets/sideselector.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>

#include <cmath>
#include <cstdlib>

namespace nivra_ui {

namespace {

// Menu position of each chart::CHART value.
const int CHART_MENU_POSITION[] = {0, 1, 42, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

uint16_t topology()
{
    return ReadingScreenBase::dspConfiguration().topology;
}

} // namespace

ReadingScreenBase::ReadingScreenBase(ViewHost& host)
    : BaseView(host)
    , m_initialView(0)
    , m_currentView(0)
    , m_currentTableView(21)
    , m_tableViewMenuPosition(21)
    , m_currentTrendChart(chart::CHART_NONE)
    , m_trendChartMenuPosition(11)
    , m_liveChart(nullptr)
    , m_sideSelector(nullptr)
{
    // A buffer that does not exist is skipped, and no signal then calls its slot. The slots can be
    // connected here although most are pure virtual, because the override is looked up when the
    // signal arrives, not when it is connected.
    if (auto* live = LiveReadingsBuffer::getInstance())
        connect(live, &model::ModelBufferBase::updated, this, &ReadingScreenBase::updateLiveData);
    if (auto* trend = LiveTrendBuffer::getInstance())
        connect(trend, &model::ModelBufferBase::updated, this, &ReadingScreenBase::updateLiveTrendData);
    if (auto* dsp = DspConfigBuffer::getInstance())
        connect(dsp, &model::ModelBufferBase::updated, this, &ReadingScreenBase::onUpdatedDspConfiguration);
    if (auto* probes = ProbeConfigBuffer::getInstance())
        connect(probes, &model::ModelBufferBase::updated, this, &ReadingScreenBase::onUpdatedProbeConfiguration);
    if (auto* instrument = InstrumentConfigBuffer::getInstance())
        connect(instrument, &model::ModelBufferBase::updated, this,
                &ReadingScreenBase::onUpdatedInstrumentConfiguration);
    // The initial screen and the soft keys both deliver view codes, so they share one way in.
    connect(this, &ReadingScreenBase::initialScreenSpecified, this, &ReadingScreenBase::showMeterView);
    connect(this, &BaseView::softKeyActionChosen, this, &ReadingScreenBase::showMeterView);
}

ReadingScreenBase::~ReadingScreenBase()
{
    // An exception that left the destructor would end the program without a trace, so it is logged
    // before the abort.
    try {
        chart::ChartBuilder::deleteAll(m_topCharts);
        chart::ChartBuilder::deleteAll(m_bottomCharts);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    m_liveChart = nullptr;
    m_sideSelector = nullptr;
}

// Calls methods that are pure virtual in this class, so it must run from the derived constructor's
// body or later, never from this base's constructor. The side selector is made first, so that both
// configuration methods find it in place.
void ReadingScreenBase::initialize(int initialView)
{
    m_initialView = initialView;
    m_currentView = initialView;
    m_sideSelector = new SideSelector(this);
    m_sideSelector->setDefaultGeometry();
    connect(m_sideSelector, &SideSelector::selected, this, &ReadingScreenBase::handleSideMenuOption);
    onUpdatedDspConfiguration();
    onUpdatedInstrumentConfiguration();
}

// The first widget given stays until the destructor and later calls change nothing, so callers can
// pass liveChart() each time. A null leaves the place open for a later call.
void ReadingScreenBase::setLiveChartWidget(LiveChartWidget* chart)
{
    if (!m_liveChart)
        m_liveChart = chart;
}

void ReadingScreenBase::showTitle(QLabel* titleLabel, QLabel* midTitleLabel, const QString& title)
{
    titleLabel->setText(title);
    midTitleLabel->setText(nivra_system::topologyText(dspConfiguration().topology));
}

void ReadingScreenBase::showView(int view)
{
    const bool storesView = view != VIEW_SHOW_MENU && view != VIEW_RESET && view != VIEW_NONE;
    if (storesView)
        m_currentView = view;
    switch (view) {
    case VIEW_SHOW_MENU:
        showSideMenu();
        break;
    case VIEW_RESET:
        host().resetLiveTrendBufferAndEnergy();
        break;
    case VIEW_NONE:
        break;
    default:
        showViewPage(view);
        break;
    }
    // Title and soft keys follow the page, so they are worked out for the view now on show. Codes
    // 15 to 17 do not change the view and leave both alone.
    if (storesView) {
        updateTitle();
        updateSoftKeys();
    }
}

void ReadingScreenBase::prepareTrendView()
{
    createCharts(false);
    setLiveChartWidget(liveChart());
}

void ReadingScreenBase::onUpdatedProbeConfiguration()
{
    updateReadingRanges();
}

void ReadingScreenBase::showInitialPage()
{
    showMeterView(m_initialView);
}

int ReadingScreenBase::tableViewGroup(int tableView)
{
    // The namespace is needed: without it the name would find this member again and the call would
    // never end.
    return nivra_ui::tableViewGroup(tableView);
}

int ReadingScreenBase::chartMenuPosition(int chart)
{
    // The bounds match the 24 entries of the table. Chart 9 gives position 6 and chart 23 gives
    // 20, while chart 2 has no menu item and gives 42, the value of MENU_NONE.
    return chart >= 0 && chart <= 23 ? CHART_MENU_POSITION[chart] : MENU_NONE;
}

// The way back from menu positions to charts and table views, to be changed together with
// CHART_MENU_POSITION. Chart 2 has no item, so options 2 to 4 mean charts 3 to 5. Charts 6 to 8
// share position 5, so from option 6 on the distance is 3, and option 20 means chart 23. Option 21
// is table view 0 and option 41 is table view 20; other numbers do nothing.
void ReadingScreenBase::handleSideMenuOption(int option)
{
    if (option == 0 || option == 1) {
        showTrendChart(static_cast<chart::CHART>(option));
    } else if (option >= 2 && option <= 4) {
        showTrendChart(static_cast<chart::CHART>(option + 1));
    } else if (option == 5) {
        const uint16_t mask = nivra_system::InstrumentModelTarvo4719::getInstance()->featureMask;
        const uint16_t both = nivra_system::InstrumentModel::FEATURE_VOLTAGE_UNBALANCE |
                              nivra_system::InstrumentModel::FEATURE_CURRENT_UNBALANCE;
        // Both feature bits must be set. With only one of them the option does nothing and the
        // chart on show stays.
        if ((mask & both) == both)
            showTrendChart(chart::CHART_UNBALANCE);
    } else if (option >= 6 && option <= 20) {
        showTrendChart(static_cast<chart::CHART>(option + 3));
    } else if (option >= FIRST_TABLE_OPTION && option <= 41) {
        showTableView(option - FIRST_TABLE_OPTION);
    }
}

void ReadingScreenBase::onResetCharts()
{
    createCharts(true);
}

// Null settings count as having no curves, so the result of a map lookup can be passed in
// unchecked.
bool ReadingScreenBase::hasCurves(const chart::ChartSettings* settings)
{
    return settings && !settings->getChannels().isEmpty();
}

// Records the choice even when there is no live chart yet, so that it can be drawn later.
// CHART_VOLTAGE, CHART_NONE and values above CHART_DPF_FR without a case of their own leave the
// plots as they are.
void ReadingScreenBase::showTrendChart(chart::CHART chart)
{
    setTrendChart(chart);
    if (m_liveChart) {
        switch (chart) {
        case chart::CHART_VOLTAGE_P_N:
        case chart::CHART_VOLTAGE_P_P:
        case chart::CHART_CURRENT:
        case chart::CHART_CURRENT_N:
        case chart::CHART_FREQUENCY:
        case chart::CHART_UNBALANCE_V:
        case chart::CHART_UNBALANCE_I:
        case chart::CHART_AUX_1:
        case chart::CHART_AUX_2:
        case chart::CHART_THD_V:
        case chart::CHART_THD_I:
            if (chart::ChartSettings* top = topChart(chart))
                m_liveChart->setChartSettings(top, nullptr, true);
            break;
        case chart::CHART_AUX: {
            const nivra_system::INSTRUMENT_CONFIG* config =
                InstrumentConfigBuffer::getInstance() ? &InstrumentConfigBuffer::getInstance()->getData() : nullptr;
            // Without an instrument configuration the two inputs are taken to share one plot. If
            // they do not share, the first input goes to the upper plot and the second to the
            // lower one.
            const bool same = !config || chart::auxInputsShareAPlot(config->aux, chart::AuxPlotAsker::LIVE_TREND);
            if (same) {
                if (chart::ChartSettings* top = topChart(chart::CHART_AUX))
                    m_liveChart->setChartSettings(top, nullptr, true);
                else
                    NLOG_ERROR(nivra::loggers::READING_SCREEN_BASE, "AUX chart is missing in top chart container.");
            } else {
                chart::ChartSettings* top = topChart(chart::CHART_AUX_1);
                chart::ChartSettings* bottom = bottomChart(chart::CHART_AUX_2);
                // A missing lower chart is an error and is logged, but one that exists without
                // curves is normal: it is passed as null and the upper plot is shown alone.
                if (top && bottom)
                    m_liveChart->setChartSettings(top, hasCurves(bottom) ? bottom : nullptr, true);
                else
                    NLOG_ERROR(nivra::loggers::READING_SCREEN_BASE, "AUX charts are missing in chart containers.");
            }
            break;
        }
        case chart::CHART_VOLTAGE:
        case chart::CHART_NONE:
            break;
        default:
            if (chart > chart::CHART_DPF_FR)
                break;
            // The unbalance pair and the power charts: two plots when the
            // lower one has a curve.
            if (chart::ChartSettings* top = topChart(chart)) {
                chart::ChartSettings* bottom = bottomChart(chart);
                m_liveChart->setChartSettings(top, hasCurves(bottom) ? bottom : nullptr, true);
            }
            break;
        }
    }
    // Reached for every chart value, also when nothing was drawn, so the derived screen hears of
    // each choice.
    rememberTrendChart(chart);
}

void ReadingScreenBase::showChosenTrendChart(chart::CHART chart)
{
    if (chart == chart::CHART_NONE)
        return;
    // showTrendChart() draws nothing without a live chart widget, so the widget has to be in place
    // first.
    setLiveChartWidget(liveChart());
    showTrendChart(chart);
}

// Chart and menu position are set together, so the menu cannot point at another chart than the
// current one. Where a chart has no menu item, the position becomes MENU_NONE.
void ReadingScreenBase::setTrendChart(chart::CHART chart)
{
    m_currentTrendChart = chart;
    m_trendChartMenuPosition = chartMenuPosition(chart);
}

void ReadingScreenBase::showTableView(int tableView)
{
    // Must be read before setTableView() replaces the current table view.
    const int oldGroup = tableViewGroup(m_currentTableView);
    setTableView(tableView);
    const int newGroup = tableViewGroup(m_currentTableView);
    const auto pageMayChange = [](int group) { return group >= 4 && group <= 6; };
    // Entering or leaving groups 4 to 6 can mean another page, so the whole view is shown again,
    // and that is why the old group counts as well as the new one. A change from group 1 to group
    // 2 only refreshes the table page.
    if (pageMayChange(oldGroup) || pageMayChange(newGroup))
        showMeterView(m_currentView);
    else
        updateTablePage();
}

// Table view 5 is highlighted at menu position 26. A number outside 0 to 20 is still stored as the
// current table view, but no item is highlighted for it.
void ReadingScreenBase::setTableView(int tableView)
{
    m_currentTableView = tableView;
    m_tableViewMenuPosition = tableView >= 0 && tableView <= 20 ? FIRST_TABLE_OPTION + tableView : MENU_NONE;
}

// Page 1 holds the trend and opens the menu at the chart's item; pages 0, 2 and 3 open it at the
// table view's item. On other pages, or before initialize(), nothing happens.
void ReadingScreenBase::showSideMenu()
{
    if (!m_sideSelector)
        return;
    const int page = currentPage();
    if (page == 1)
        m_sideSelector->moveIn(m_trendChartMenuPosition);
    else if (page == 0 || page == 2 || page == 3)
        m_sideSelector->moveIn(m_tableViewMenuPosition);
}

chart::ChartBuilder ReadingScreenBase::liveChartBuilder()
{
    // Built anew for each call, so that curves follow the configuration buffered at that moment.
    return chart::ChartBuilder(dspConfiguration(), 0);
}

chart::ChartSettings* ReadingScreenBase::getTopChart(chart::CHART chart, const model::MeasurementType& type)
{
    return liveChartBuilder().settingsIn(m_topCharts, chart, type);
}

chart::ChartSettings* ReadingScreenBase::getBottomChart(chart::CHART chart, const model::MeasurementType& type)
{
    return liveChartBuilder().settingsIn(m_bottomCharts, chart, type);
}

bool ReadingScreenBase::addChartChannel(chart::ChartSettings* settings, int key, model::READING reading)
{
    return liveChartBuilder().addCurve(settings, key, reading);
}

// Works on the current trend chart, which may differ from the one the caller last asked for.
// Charts with one plot pass null for the lower legend.
void ReadingScreenBase::updateLegendValues(model::MeasurementReadingContainer* readings)
{
    if (!m_liveChart)
        return;
    switch (m_currentTrendChart) {
    case chart::CHART_VOLTAGE_P_N:
    case chart::CHART_VOLTAGE_P_P:
    case chart::CHART_CURRENT:
    case chart::CHART_CURRENT_N:
    case chart::CHART_FREQUENCY:
    case chart::CHART_UNBALANCE_V:
    case chart::CHART_UNBALANCE_I:
    case chart::CHART_AUX_1:
    case chart::CHART_AUX:
    case chart::CHART_THD_V:
    case chart::CHART_THD_I:
        if (chart::ChartSettings* top = topChart(m_currentTrendChart))
            m_liveChart->updateLegendValues(readings, top, nullptr);
        break;
    case chart::CHART_VOLTAGE:
    case chart::CHART_NONE:
        break;
    default:
        if (m_currentTrendChart > chart::CHART_DPF_FR)
            break;
        // Both plots' settings must exist, otherwise neither legend is touched.
        if (topChart(m_currentTrendChart) && bottomChart(m_currentTrendChart))
            m_liveChart->updateLegendValues(readings, topChart(m_currentTrendChart), bottomChart(m_currentTrendChart));
        break;
    }
}

// The curves are refreshed before the chart is shown again, because showTrendChart() leaves out a
// lower plot that has no curves and so depends on the new state.
void ReadingScreenBase::refreshChartChannels()
{
    chart::ChartBuilder::refreshCurves(m_topCharts);
    chart::ChartBuilder::refreshCurves(m_bottomCharts);
    showCurrentTrendChart();
    updateTitle();
    updateSoftKeys();
}

void ReadingScreenBase::relabelThdVoltageChannels()
{
    // The lower map is left out, since the voltage THD chart is shown in the upper plot only.
    liveChartBuilder().relabelThdVoltages(m_topCharts);
}

void ReadingScreenBase::showReading(QLabel* valueLabel, QLabel* unitLabel,
                                    const model::MeasurementReadingContainer& container, model::READING reading)
{
    // Held to the end of the method, because the reading found is a pointer into the container and
    // is still used for the formatting below.
    QMutexLocker lock(&container.mutex());
    const model::MeasurementReading* measured = container.isCreated() ? container.readings().value(reading) : nullptr;
    // A reading the container does not hold leaves the labels as they were.
    if (!measured)
        return;
    valueLabel->setText(formatting::formatReadingValue(*measured, 4, false, false, false));
    unitLabel->setText(formatting::formatReadingUnit(*measured));
    // Other readings do not touch the style, so a label that changes from voltage THD to something
    // else needs clearThdIndicator().
    if (measured->getMeasurementType().getId() == model::THD_VOLTAGE)
        setThdIndicator(valueLabel, *measured);
}

void ReadingScreenBase::setThdIndicator(QWidget* widget, const model::MeasurementReading& reading)
{
    const float value = reading.getValue();
    // A value that is not finite has no level, so it gets plain text without a picture.
    if (!std::isfinite(value)) {
        widget->setStyleSheet(QStringLiteral("color: black;"));
        return;
    }
    static const char* const PICTURES[] = {"thd_green_12px_x_28px", "thd_yellow_12px_x_28px", "thd_red_12px_x_28px"};
    // The level is the index into the pictures, so their order must match the values
    // voltageThdLevel() returns.
    const char* name = PICTURES[model::voltageThdLevel(value)];
    widget->setStyleSheet(
        QStringLiteral("image: url(:/images/%1.png);image-position: left;").arg(QString::fromLatin1(name)));
}

// A widget has one style sheet, so setting the plain colour also removes the picture that
// setThdIndicator() put there.
void ReadingScreenBase::clearThdIndicator(QWidget* widget)
{
    widget->setStyleSheet(QStringLiteral("color: black;"));
}

void ReadingScreenBase::updateAuxUnits()
{
    formatting::loadCustomAuxUnits();
}

kova::KOVA_DSP_CONFIG ReadingScreenBase::dspConfiguration()
{
    const DspConfigBuffer* buffer = DspConfigBuffer::getInstance();
    return buffer ? buffer->getData() : kova::DEFAULT_DSP_CONFIG;
}

bool ReadingScreenBase::isDeltaTopology()
{
    return kova::isDeltaTopology(unsigned(topology()));
}

bool ReadingScreenBase::isEnergyStudy()
{
    return kova::isEnergyStudy(model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG));
}

bool ReadingScreenBase::isSinglePhaseTopology()
{
    switch (topology()) {
    case 0:
    case 3:
    case 4:
    case 11:
        return true;
    default:
        return false;
    }
}

// The containers are locked one after the other, each released before the next, so two of these
// locks are never held together here.
void ReadingScreenBase::createReadings(ReadingContainers containers)
{
    for (model::MeasurementReadingContainer* container : containers) {
        QMutexLocker lock(&container->mutex());
        container->ensureReadingsCreated();
    }
}

// Each container takes the whole record under its lock, so showReading() cannot meet a
// half-updated one. Between two containers the lock is free, and a reader may see one new and one
// old.
void ReadingScreenBase::takeLiveRecord(const kova::KOVA_METERS_ENERGY& record, ReadingContainers containers)
{
    for (model::MeasurementReadingContainer* container : containers) {
        QMutexLocker lock(&container->mutex());
        container->updateValues(record);
    }
}

void ReadingScreenBase::updateRanges(ReadingContainers containers)
{
    // Both configurations are read once before the loop, so that all containers get ranges from
    // the same state.
    const kova::KOVA_DSP_CONFIG config = dspConfiguration();
    const kova::KOVA_DSP_PROBE_CONFIG probes =
        model::BufferTable::snapshot<ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
    for (model::MeasurementReadingContainer* container : containers) {
        QMutexLocker lock(&container->mutex());
        container->updateRanges(config, &probes);
    }
}

void ReadingScreenBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        if (m_sideSelector && m_sideSelector->itemCount() > 1)
            showSideMenu();
        // Up and Down are used up here even when the menu has too few items to open, so the base
        // view does not see them.
        event->accept();
        return;
    }
    BaseView::keyPressEvent(event);
}

} // namespace nivra_ui
