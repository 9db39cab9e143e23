/*
 * Runs the power screen: tables of all quantities, large detail pages, energy pages with a pie,
 * and live trends, each for RMS or fundamental values. The current view says table or trend and
 * RMS or fundamental; the table view number, 0 to 20, says which page and quantity. showViewPage
 * prepares readings, table view, menu and contents and then turns the stacked widget to the page.
 * Live values pass from the buffer into m_power and m_fundamental, from which cells, detail page
 * and legend are drawn. The last table view and trend chart of each family are remembered for
 * later choices.
 */
#include "screens/power/powerscreen.h"
#include "model/buffers/buffertable.h"
#include "model/readings/energyreadings.h"
#include "views/guibuffers.h"

#include "chart/chartsettings.h"
#include "charts/livechartwidget.h"
#include "images/imageresources.h"
#include "kova/kovastructures.h"
#include "model/buffers/modeldefaults.h"
#include "model/measured.h"
#include "screens/power/powerdetailpage.h"
#include "screens/power/powerpiechartpage.h"
#include "screens/power/powerscreenform.h"
#include "screens/power/powerviewtable.h"
#include "system/instrumentconfig.h"
#include "widgets/channeltext.h"
#include "widgets/formwidgets.h"
#include "widgets/pageonfirstuse.h"
#include "widgets/sideselector.h"
#include "widgets/simplereadingwidget.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

const char* const PF_ICON = ":/images/side-menu/inductive-capacitive-36x10-white.png";
const char* const PF_ICON_FOCUSED = ":/images/side-menu/inductive-capacitive-36x10-black.png";


// Reads the configuration anew at each call, so the answer follows a change at once.
bool isLoadStudyWithNominalVoltage()
{
    return kova::isLoadStudyWithNominalVoltage(model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG));
}

// Groups 0 and 1 show one quantity on all channels, 2 and 3 all quantities of one channel; the
// detail page serves both.
bool isDetailGroup(int group)
{
    return group >= 0 && group <= 3;
}

} // namespace

// Both remembered table views start at 21, one past the last real one, and both trend charts at
// CHART_NONE, so nothing counts as chosen yet.
PowerScreen::PowerScreen(ViewHost& host)
    : ReadingScreenBase(host)
    , m_form(new PowerScreenForm)
    , m_rmsTrendChart(chart::CHART_NONE)
    , m_fundamentalTrendChart(chart::CHART_NONE)
    , m_rmsTableView(21)
    , m_fundamentalTableView(21)
    , m_tableReady(false)
{
    ensureImageResources();
    m_form->setupUi(this);
    initStatusBar();
    setStatusBarLabels(m_form->labelLoggerStatus, m_form->labelDate, m_form->labelWirelessStatus,
                       m_form->labelBatteryStatus);
    initialize(VIEW_RMS_TABLE);
    for (int cell = 0; cell < CELL_COUNT; ++cell) {
        // Cells are numbered down the columns: cell 9 is column 9 / 4 = 2, row 9 % 4 = 1.
        const int column = cell / 4;
        const int row = cell % 4;
        m_cells[cell].channel = PowerViewTable::COLUMNS[column];
        SimpleReadingWidget* widget = m_form->readings[column][row];
        m_entries[cell].widget = widget;
        m_entries[cell].followers = {widget};
        // A column whose apparent power is not measured loses its title.
        if (row == 1)
            m_entries[cell].followers.append(m_form->titles[column]);
        widget->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
        if (row < 3)
            widget->setUnitFrameWidth(32);
    }
    // refreshTableWidgets dereferences the widget of every entry, so the flag may go up only after
    // the loop has filled them all.
    m_tableReady = true;
    emit initialScreenSpecified(VIEW_RMS_TABLE);
}

PowerScreen::~PowerScreen()
{
    for (Entry& entry : m_entries)
        entry.followers.clear();
}

model::MEASUREMENT PowerScreen::cellType(int cell) const
{
    return cell >= 0 && cell < CELL_COUNT ? m_cells[cell].type : model::MEASUREMENT_NONE;
}

bool PowerScreen::isCellAvailable(int cell) const
{
    return cell >= 0 && cell < CELL_COUNT && m_cells[cell].available;
}

void PowerScreen::changeEvent(QEvent* event)
{
    // The translated texts come back with the next title, soft-key and
    // side-menu update.
    if (event->type() == QEvent::LanguageChange) {
        m_form->labelLoggerStatus->setText(QString());
        m_form->buttonF[2]->setText(QString());
        return;
    }
    QWidget::changeEvent(event);
}

void PowerScreen::showMeterView(int view)
{
    showView(view);
    update();
}

// Prepares a view completely before turning to its page. A view that is neither table nor trend
// changes nothing.
void PowerScreen::showViewPage(int view)
{
    switch (view) {
    case VIEW_RMS_TABLE:
    case VIEW_FUNDAMENTAL_TABLE: {
        // The order counts. The readings must exist before values go into them, and the menu and
        // the page contents depend on the table view picked by chooseTableView. That choice also
        // looks at the page still on show, so the stacked widget is turned last.
        initializeReadings();
        chooseTableView(false);
        updateLiveData();
        updateSideMenu();
        updateTablePage();
        // The stacked widget has the table at index 0, the trend at 1, the detail page at 2 and
        // the energy page at 3. For any other group the page stays as it is.
        const int group = tableViewGroup(getCurrentTableView());
        if (group == 4 || group == 5)
            m_form->frameMain->setCurrentIndex(0);
        else if (group == 6)
            m_form->frameMain->setCurrentIndex(3);
        else if (isDetailGroup(group))
            m_form->frameMain->setCurrentIndex(2);
        break;
    }
    case VIEW_RMS_TREND:
    case VIEW_FUNDAMENTAL_TREND:
        prepareTrendView();
        updateLiveTrendData();
        updateSideMenu();
        showCurrentTrendChart();
        m_form->frameMain->setCurrentIndex(1);
        break;
    default:
        break;
    }
}

void PowerScreen::initializeReadings()
{
    createReadings({&m_power, &m_fundamental});
    updateReadingRanges();
}

// The wanted readings are created first, so that updateRanges finds them in the containers.
void PowerScreen::updateReadingRanges()
{
    createReadings({&m_power, &m_fundamental});
    updateRanges({&m_power, &m_fundamental});
}

// Fills four flags, one per table column; the caller has to provide room for all four. Every view
// but the fundamental table is judged by the RMS apparent power, the trends included.
void PowerScreen::measuredApparentPower(bool measured[4]) const
{
    // Whether a channel is measured at all shows in its apparent power.
    const model::MEASUREMENT apparent =
        m_currentView == VIEW_FUNDAMENTAL_TABLE ? model::FUNDAMENTAL_APPARENT_POWER : model::APPARENT_POWER;
    const kova::KOVA_DSP_CONFIG config = dspConfiguration();
    for (int column = 0; column < 4; ++column)
        measured[column] = model::Measured::isMeasurementAvailable(apparent, PowerViewTable::COLUMNS[column], config);
}

// Gathers everything the choice depends on into one record and leaves the decision to
// PowerViewTable, which needs no access to the screen. The reset flag is true after a
// configuration change and false when a view is merely shown.
void PowerScreen::chooseTableView(bool reset)
{
    PowerViewTable::TableChoice choice;
    choice.table = m_currentView == VIEW_RMS_TABLE || m_currentView == VIEW_FUNDAMENTAL_TABLE;
    choice.rms = m_currentView == VIEW_RMS_TABLE;
    measuredApparentPower(choice.measured);
    choice.energyStudy = isEnergyStudy();
    choice.loadStudyWithNominalVoltage = isLoadStudyWithNominalVoltage();
    choice.reset = reset;
    choice.shownPage = m_form->frameMain->currentIndex();
    choice.current = getCurrentTableView();
    // In a trend view choice.rms is false, so the fundamental memory is passed along; choice.table
    // is false then too.
    choice.remembered = choice.rms ? m_rmsTableView : m_fundamentalTableView;
    choice.trendChart = choice.rms ? m_rmsTrendChart : m_fundamentalTrendChart;
    setTableView(PowerViewTable::chooseTableView(choice));
}

// Rebuilds the menu from nothing for the current view. When neither kind of study applies the menu
// stays empty, and updateSoftKeys then offers no key for it on the table views.
void PowerScreen::updateSideMenu()
{
    SideSelector* menu = getSideSelector();
    if (!menu)
        return;
    menu->clearItems();
    using namespace model;
    const int view = m_currentView;
    bool measured[4];
    measuredApparentPower(measured);
    const bool energy = isEnergyStudy();
    const auto energies = [menu] {
        menu->addItem(QStringLiteral("kWh"), 39);
        menu->addItem(QStringLiteral("kVAh"), 40);
        menu->addItem(QStringLiteral("kvarh"), 41);
    };
    if ((view == VIEW_RMS_TABLE || view == VIEW_FUNDAMENTAL_TABLE) && energy) {
        const bool rms = view == VIEW_RMS_TABLE;
        // Item codes are consecutive, so a code is a base plus an offset. Fundamental kvar is 25 +
        // 2 = 27, and the third column of the RMS table is 29 + 2 = 31. Inserting a code would
        // shift the ones behind it.
        const int first = rms ? 21 : 25;
        // The tables of all channels are offered only if both the first and the fourth column are
        // measured. The single columns below are each checked on their own.
        if (measured[0] && measured[3]) {
            menu->addItem(tr("All", "PowerScreen"), rms ? 37 : 38);
            menu->addItem(QStringLiteral("kW"), first);
            menu->addItem(QStringLiteral("kVA"), first + 1);
            menu->addItem(QStringLiteral("kvar"), first + 2);
            menu->addItem(rms ? tr("PF", "PowerScreen") : tr("DPF", "PowerScreen"), first + 3);
        }
        for (int column = 0; column < 4; ++column)
            if (measured[column])
                menu->addItem(channelText(Measured::getMeasurementChannel(PowerViewTable::COLUMNS[column])),
                              (rms ? 29 : 33) + column);
        energies();
    } else if ((view == VIEW_RMS_TABLE || view == VIEW_FUNDAMENTAL_TABLE) && isLoadStudyWithNominalVoltage()) {
        // This study offers apparent values only. The codes are the same as for kVA and kVAh in
        // the full menu (21 + 1 and 25 + 1, and 40).
        menu->addItem(QStringLiteral("kVA"), view == VIEW_RMS_TABLE ? 22 : 26);
        menu->addItem(QStringLiteral("kVAh"), 40);
    } else if (view == VIEW_RMS_TREND && energy) {
        menu->addItem(QStringLiteral("kW"), 11);
        menu->addItem(QStringLiteral("kVA"), 12);
        menu->addItem(QStringLiteral("kvar"), 13);
        menu->addItem(tr("PF", "PowerScreen"), QString::fromLatin1(PF_ICON), QString::fromLatin1(PF_ICON_FOCUSED), 14);
        menu->addItem(tr("PF +/−", "PowerScreen"), 15);
    } else if (view == VIEW_FUNDAMENTAL_TREND && energy) {
        menu->addItem(QStringLiteral("kW"), 16);
        menu->addItem(QStringLiteral("kVA"), 17);
        menu->addItem(QStringLiteral("kvar"), 18);
        menu->addItem(tr("DPF", "PowerScreen"), QString::fromLatin1(PF_ICON), QString::fromLatin1(PF_ICON_FOCUSED), 19);
        menu->addItem(tr("DPF +/−", "PowerScreen"), 20);
    }
}

// Depends on the current table view and on the number of menu items, so both have to be renewed
// before it runs.
void PowerScreen::updateSoftKeys()
{
    SoftKeyRow keys;
    const bool energy = isEnergyStudy();
    const bool energyPage = tableViewGroup(getCurrentTableView()) == 6;
    const SideSelector* menu = getSideSelector();
    // A menu with a single item leaves nothing to choose, so it gets no key.
    const bool menuWorthOpening = menu && menu->itemCount() > 1;
    switch (m_currentView) {
    case VIEW_RMS_TABLE:
    case VIEW_FUNDAMENTAL_TABLE:
        // The energy page has neither trend nor fundamental counterpart, so it offers only the
        // reset beside the menu.
        if (energyPage) {
            keys.set(1, tr("Reset", "PowerScreen"), VIEW_RESET);
        } else if (m_currentView == VIEW_RMS_TABLE) {
            keys.set(0, tr("Live\nTrend", "PowerScreen"), VIEW_RMS_TREND);
            // Only the way into the fundamental table depends on the study; the way back to RMS is
            // always there.
            if (energy)
                keys.set(1, tr("Fundamental", "PowerScreen"), VIEW_FUNDAMENTAL_TABLE);
        } else {
            keys.set(0, tr("Live\nTrend", "PowerScreen"), VIEW_FUNDAMENTAL_TREND);
            keys.set(1, tr("RMS", "PowerScreen"), VIEW_RMS_TABLE);
        }
        if (menuWorthOpening)
            keys.set(3, tr("Show Menu", "PowerScreen"), VIEW_SHOW_MENU);
        break;
    case VIEW_RMS_TREND:
    case VIEW_FUNDAMENTAL_TREND:
        // Leads back to the table of the same family, RMS or fundamental.
        keys.set(0, tr("Table", "PowerScreen"),
                 m_currentView == VIEW_RMS_TREND ? VIEW_RMS_TABLE : VIEW_FUNDAMENTAL_TABLE);
        keys.set(1, tr("Reset", "PowerScreen"), VIEW_RESET);
        // updateSideMenu fills the trend menus only for an energy study, so the key has the same
        // condition.
        if (energy)
            keys.set(3, tr("Show Menu", "PowerScreen"), VIEW_SHOW_MENU);
        break;
    default:
        break;
    }
    showSoftKeys(keys, m_form->buttonF);
}

void PowerScreen::updateTitle()
{
    QString title;
    // The odd groups up to 5 hold fundamental values and get the addition to the title. Group 6,
    // the energies, has the plain one, and a view without a table leaves the title empty.
    switch (tableViewGroup(getCurrentTableView())) {
    case 0:
    case 2:
    case 4:
    case 6:
        title = QStringLiteral("Power");
        break;
    case 1:
    case 3:
    case 5:
        title = QStringLiteral("%1: %2").arg(QStringLiteral("Power"), tr("Fund", "PowerScreen"));
        break;
    default:
        break;
    }
    showTitle(m_form->labelTitle, m_form->labelMidTitle, title);
    for (int column = 0; column < 4; ++column)
        setChannelLabel(m_form->titles[column], PowerViewTable::COLUMNS[column]);
}

// Brings the contents of the page behind the current table view up to date, then remembers that
// view for its family. It does not turn the stacked widget.
void PowerScreen::updateTablePage()
{
    const int tableView = getCurrentTableView();
    const int group = tableViewGroup(tableView);
    if (isDetailGroup(group)) {
        if (PowerDetailPage* page = detailPage()) {
            // setView decides which rows are available and updateValues fills only those, so the
            // two cannot change places. The energy page below has the same order.
            page->setView(tableView);
            page->updateValues(&m_power, &m_fundamental);
        }
    } else if (group == 4 || group == 5) {
        updateTableCells();
    } else if (group == 6) {
        static const model::MEASUREMENT ENERGIES[] = {model::ACTIVE_ENERGY, model::APPARENT_ENERGY,
                                                      model::REACTIVE_ENERGY};
        if (PowerPieChartPage* page = pieChartPage()) {
            // Views 18, 19 and 20 stand for active, apparent and reactive energy. The index is not
            // checked, so group 6 must contain no other views.
            page->setMeasurementType(ENERGIES[tableView - 18]);
            page->updateValues(host().getLiveEnergyReadings());
        }
    }
    // Done in the table views only. A trend view leaves both memories alone, and checkTrendChart
    // relies on them to find the chart that matches the last table.
    if (m_currentView == VIEW_RMS_TABLE)
        m_rmsTableView = tableView;
    else if (m_currentView == VIEW_FUNDAMENTAL_TABLE)
        m_fundamentalTableView = tableView;
}

// Sets the quantity of each cell, then its availability, then what is visible, each step using the
// one before. The channels were fixed in the constructor.
void PowerScreen::updateTableCells()
{
    const int tableView = getCurrentTableView();
    if (tableView == 16 || tableView == 17) {
        const model::MEASUREMENT* rows = tableView == 16 ? PowerViewTable::RMS_ROWS : PowerViewTable::FUNDAMENTAL_ROWS;
        // Each column repeats the same four quantities: cells 1, 5, 9 and 13 all take entry 1.
        for (int cell = 0; cell < CELL_COUNT; ++cell)
            m_cells[cell].type = rows[cell % 4];
    }
    const kova::KOVA_DSP_CONFIG config = dspConfiguration();
    for (ShownReading& cell : m_cells)
        cell.available = model::Measured::isMeasurementAvailable(cell.type, cell.channel, config);
    // Hiding a row 1 cell also hides the column title, which the constructor put among its
    // followers.
    for (int cell = 0; cell < CELL_COUNT; ++cell)
        for (QWidget* widget : qAsConst(m_entries[cell].followers))
            widget->setVisible(m_cells[cell].available);
    if (m_tableReady)
        refreshTableWidgets();
}

// Draws the cells from the containers as they stand. Call takeLiveValues first if newer numbers
// are wanted.
void PowerScreen::refreshTableWidgets()
{
    for (int cell = 0; cell < CELL_COUNT; ++cell)
        m_entries[cell].widget->updateFromContainers(
            model::Measured::getReading(m_cells[cell].type, m_cells[cell].channel), &m_power, &m_fundamental);
}

void PowerScreen::takeLiveValues()
{
    const LiveReadingsBuffer* buffer = LiveReadingsBuffer::getInstance();
    // Without a buffer both containers keep the values they had.
    if (!buffer)
        return;
    // Both containers are filled from one snapshot, so RMS and fundamental values belong to the
    // same moment.
    takeLiveRecord(model::BufferTable::snapshot<LiveReadingsBuffer>(model::DEFAULT_METERS_ENERGY),
                   {&m_power, &m_fundamental});
}

// Renews the numbers of the table page on show, without touching its layout or availability.
void PowerScreen::updateLiveData()
{
    // Only while a table page is on show.
    if (!m_form->pageMeasureView->isVisible() && !m_form->pageDetailView->isVisible() &&
        !m_form->pageEnergyView->isVisible())
        return;
    const int tableView = getCurrentTableView();
    // The limit of 20 also keeps out the starting value 21, for which there is no page to fill.
    if ((m_currentView != VIEW_RMS_TABLE && m_currentView != VIEW_FUNDAMENTAL_TABLE) || tableView < 0 || tableView > 20)
        return;
    // The thresholds are tested from the top: 19 goes to the energy page, 17 to the table cells
    // and 13 to the detail page. The energy page reads the host's own energy readings, so it needs
    // no live record.
    if (tableView >= 18) {
        if (PowerPieChartPage* page = pieChartPage())
            page->updateValues(host().getLiveEnergyReadings());
    } else if (tableView >= 16) {
        takeLiveValues();
        if (m_tableReady)
            refreshTableWidgets();
    } else {
        takeLiveValues();
        if (PowerDetailPage* page = detailPage())
            page->updateValues(&m_power, &m_fundamental);
    }
}

// Building is done once; force repeats it when existing charts have to be replaced.
void PowerScreen::createCharts(bool force)
{
    if (m_chartsBuilt && !force)
        return;
    liveChartBuilder().buildPowerCharts(topCharts(), bottomCharts());
    m_chartsBuilt = true;
}

// An energy study shows the chart remembered for the family, after checkTrendChart has brought it
// into line with the last table. A load study with nominal voltage has just the apparent power
// chart of each family. In every other case CHART_NONE is passed on.
void PowerScreen::showCurrentTrendChart()
{
    chart::CHART shown = chart::CHART_NONE;
    if (isEnergyStudy()) {
        checkTrendChart();
        if (m_currentView == VIEW_RMS_TREND)
            shown = m_rmsTrendChart;
        else if (m_currentView == VIEW_FUNDAMENTAL_TREND)
            shown = m_fundamentalTrendChart;
    } else if (isLoadStudyWithNominalVoltage()) {
        if (m_currentView == VIEW_RMS_TREND)
            shown = chart::CHART_APPARENT_POWER;
        else if (m_currentView == VIEW_FUNDAMENTAL_TREND)
            shown = chart::CHART_FUNDAMENTAL_APPARENT_POWER;
    }
    showChosenTrendChart(shown);
}

// Matches the trend chart to the table last shown in the same family. A table of one quantity
// decides the chart, so RMS view 2 leads to reactive power. Any other table keeps the remembered
// chart.
void PowerScreen::checkTrendChart()
{
    const auto inRange = [](chart::CHART c) { return c >= chart::CHART_ACTIVE_POWER && c <= chart::CHART_DPF_FR; };
    if (m_currentView == VIEW_RMS_TREND) {
        switch (m_rmsTableView) {
        case 0:
            m_rmsTrendChart = chart::CHART_ACTIVE_POWER;
            break;
        case 1:
            m_rmsTrendChart = chart::CHART_APPARENT_POWER;
            break;
        case 2:
            m_rmsTrendChart = chart::CHART_REACTIVE_POWER;
            break;
        case 3:
            // The user's last power factor chart stays.
            if (m_rmsTrendChart != chart::CHART_PF_IC && m_rmsTrendChart != chart::CHART_PF_FR)
                m_rmsTrendChart = chart::CHART_PF_IC;
            break;
        default:
            break;
        }
        // Catches the case where no chart has been remembered yet and the table gave no hint;
        // active power is then the starting point.
        if (!inRange(m_rmsTrendChart))
            m_rmsTrendChart = chart::CHART_ACTIVE_POWER;
    } else if (m_currentView == VIEW_FUNDAMENTAL_TREND) {
        switch (m_fundamentalTableView) {
        case 4:
            m_fundamentalTrendChart = chart::CHART_FUNDAMENTAL_ACTIVE_POWER;
            break;
        case 5:
            m_fundamentalTrendChart = chart::CHART_FUNDAMENTAL_APPARENT_POWER;
            break;
        case 6:
            m_fundamentalTrendChart = chart::CHART_FUNDAMENTAL_REACTIVE_POWER;
            break;
        // View 7 is the fundamental power factor, where either of its two charts is acceptable, as
        // with view 3 above.
        case 7:
            if (m_fundamentalTrendChart != chart::CHART_DPF_IC && m_fundamentalTrendChart != chart::CHART_DPF_FR)
                m_fundamentalTrendChart = chart::CHART_DPF_IC;
            break;
        default:
            break;
        }
        if (!inRange(m_fundamentalTrendChart))
            m_fundamentalTrendChart = chart::CHART_FUNDAMENTAL_ACTIVE_POWER;
    }
}

// Sorts a chart into its family by its place in the enumeration, so the RMS charts and the
// fundamental charts must each stay together and in order. A chart outside both ranges changes
// nothing.
void PowerScreen::rememberTrendChart(chart::CHART chart)
{
    if (chart >= chart::CHART_ACTIVE_POWER && chart <= chart::CHART_PF_FR)
        m_rmsTrendChart = chart;
    else if (chart >= chart::CHART_FUNDAMENTAL_ACTIVE_POWER && chart <= chart::CHART_DPF_FR)
        m_fundamentalTrendChart = chart;
}

// Does nothing unless a trend view is current and its page is really visible, which spares the
// work behind other pages.
void PowerScreen::updateLiveTrendData()
{
    if (!m_form->pageTrendView->isVisible() ||
        (m_currentView != VIEW_RMS_TREND && m_currentView != VIEW_FUNDAMENTAL_TREND))
        return;
    if (LiveChartWidget* chart = liveChart())
        chart->updateTrend();
    // Also runs when there is no chart widget, since the legend has its own source of values.
    updateTrendLegend();
}

void PowerScreen::updateTrendLegend()
{
    // updateLiveData leaves the trend views alone, so the legend has to fetch the live values
    // itself.
    takeLiveValues();
    if (m_currentView == VIEW_RMS_TREND)
        updateLegendValues(&m_power);
    else if (m_currentView == VIEW_FUNDAMENTAL_TREND)
        updateLegendValues(&m_fundamental);
    else
        updateLegendValues(nullptr);
}

int PowerScreen::currentPage()
{
    const int page = m_form->frameMain->currentIndex();
    // An empty stacked widget reports -1; that, like any index above 3, is answered with page 0.
    return page >= 0 && page <= 3 ? page : 0;
}

void PowerScreen::onUpdatedDspConfiguration()
{
    // The title is derived from the table view, so the choice comes first. The ranges are renewed
    // before updateTablePage, which then works out availability for the new wiring and draws from
    // the renewed readings.
    chooseTableView(true);
    updateTitle();
    updateReadingRanges();
    updateTablePage();
}

void PowerScreen::onUpdatedInstrumentConfiguration()
{
    refreshChartChannels();
}

// The result of this getter and of the two below is tested for null at each use in this screen;
// new callers should do the same.
LiveChartWidget* PowerScreen::liveChart()
{
    return pageOnFirstUse<LiveChartWidget>(m_form->widgetLiveChart);
}

PowerDetailPage* PowerScreen::detailPage()
{
    return pageOnFirstUse<PowerDetailPage>(m_form->widgetPowerDetailPage);
}

PowerPieChartPage* PowerScreen::pieChartPage()
{
    return pageOnFirstUse<PowerPieChartPage>(m_form->widgetPowerPieChartPage);
}

} // namespace nivra_ui
