/*
 * Shows live readings either as a table of labels or as a trend chart, and keeps soft keys, title
 * and side menu in step with the current view. A requested view is first adapted to the wiring and
 * the kind of study, then one of two stacked pages is filled. Table pages take their cell
 * assignment from MeterViewTable, the same layout driving which labels are visible and which
 * reading each one shows. Three reading containers are shared by both pages and are refreshed from
 * one live record at a time. The remembered table view and charts decide where a return key or a
 * trend page leads.
 */
#include "screens/meter/meterscreen.h"
#include "model/buffers/buffertable.h"
#include "views/guibuffers.h"

#include "chart/chartsettings.h"
#include "charts/livechartwidget.h"
#include "images/imageresources.h"
#include "kova/kovastructures.h"
#include "model/measured.h"
#include "screens/meter/meterscreenform.h"
#include "screens/meter/meterviewtable.h"
#include "system/instrumentconfig.h"
#include "system/instrumentmodel.h"
#include "views/viewform.h"
#include "widgets/channeltext.h"
#include "widgets/formwidgets.h"
#include "widgets/pageonfirstuse.h"
#include "widgets/sideselector.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace nivra_ui {

namespace {

// Takes a new snapshot of the DSP configuration at each call, so the answer is not cached across a
// wiring change.
bool isSplitPhase()
{
    return kova::isSplitPhase(model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG));
}

} // namespace

// setupUi has to run before the texts, the status bar and the button connections, because they all
// use widgets it creates. The reading rows stay empty here and are filled when a table view is
// first shown.
MeterScreen::MeterScreen(ViewHost& host)
    : ReadingScreenBase(host), m_form(new MeterScreenForm), m_lastTableView(0), m_vahzChart(chart::CHART_NONE), m_auxChart(chart::CHART_NONE)
{
    ensureImageResources();
    m_form->setupUi(this);
    retranslateForm();
    initStatusBar();
    setStatusBarLabels(m_form->labelLoggerStatus, m_form->labelDate, m_form->labelWirelessStatus,
                       m_form->labelBatteryStatus);
    initialize(0);
    connect(m_form->buttonInstrumentConfiguration, &QPushButton::clicked, this, &MeterScreen::switchToMeasurementSetup);
    connect(m_form->buttonVerifyConnection, &QPushButton::clicked, this, &MeterScreen::switchToConnectionSetup);
    emit initialScreenSpecified(0);
}

// Defined here because the header only forward declares MeterScreenForm, and unique_ptr needs the
// complete type to delete it.
MeterScreen::~MeterScreen() = default;

// Gives 0 for a row out of range and also before initializeReadings has run. After that a value
// cell has 2 widgets, a title 1 and the unused row 4.
int MeterScreen::rowWidgetCount(int row) const
{
    return row >= 0 && row < ROW_COUNT ? m_rows[row].widgets.size() : 0;
}

// Runs from the constructor and again on each language change. The two leading line breaks push
// the caption down on the button, whose picture comes from the style sheet.
void MeterScreen::retranslateForm()
{
    m_form->labelLoggerStatus->setText(QString());
    m_form->labelWirelessStatus->setText(QString());
    m_form->buttonInstrumentConfiguration->setText(tr("\n\nChange\nConfiguration", "MeterScreen"));
    m_form->buttonVerifyConnection->setText(tr("\n\nVerify\nConnection", "MeterScreen"));
}

// A language change is handled here and not passed on; other events go to QWidget.
void MeterScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateForm();
    else
        QWidget::changeEvent(event);
}

// The screen does not navigate by itself: it asks the host for the other mode, and so does
// switchToConnectionSetup.
void MeterScreen::switchToMeasurementSetup()
{
    host().requestInstrumentMode(ViewHost::MODE_MEASUREMENT_SETUP);
}

void MeterScreen::switchToConnectionSetup()
{
    host().requestInstrumentMode(ViewHost::MODE_CONNECTION_VERIFICATION);
}

void MeterScreen::showMeterView(int view)
{
    // The first-line labels are reused by the table views, so a THD mark from the previous view is
    // cleared before another quantity appears there.
    for (int column = 0; column < 3; ++column)
        clearThdIndicator(m_form->values[column][0]);
    const bool energy = isEnergyStudy();
    // A delta wiring has no neutral, so in an energy study a request for phase-to-neutral becomes
    // phase-to-phase. Outside an energy study the request stands.
    if (isDeltaTopology() && view == MeterViewTable::VIEW_PHASE_TO_NEUTRAL && energy)
        view = MeterViewTable::VIEW_PHASE_TO_PHASE;
    // VIEW_LAST_TABLE is a placeholder sent by the soft keys of the AUX and THD tables. The delta
    // test is repeated because the remembered view may date from before a wiring change and has
    // not passed the test above.
    if (view == MeterViewTable::VIEW_LAST_TABLE)
        view = energy && isDeltaTopology() ? MeterViewTable::VIEW_PHASE_TO_PHASE : m_lastTableView;
    showView(view);
}

void MeterScreen::showViewPage(int view)
{
    switch (view) {
    case MeterViewTable::VIEW_PHASE_TO_NEUTRAL:
    case MeterViewTable::VIEW_PHASE_TO_PHASE:
        // Only the two basic tables are remembered. The value is the target of VIEW_LAST_TABLE and
        // also picks the chart list in showCurrentTrendChart.
        m_lastTableView = view;
        // fall through
    case MeterViewTable::VIEW_AUX:
    case MeterViewTable::VIEW_THD_VOLTAGE:
    case MeterViewTable::VIEW_THD_CURRENT:
        // The order matters: the rows need their widgets before updateTablePage can show or hide
        // them, and the page must be in front before updateLiveData, which returns at once while
        // the page is not visible.
        initializeReadings();
        updateTablePage();
        m_form->pages->setCurrentIndex(0);
        updateLiveData();
        updateSideMenu();
        break;
    case MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL:
    case MeterViewTable::VIEW_TREND_PHASE_TO_PHASE:
    case MeterViewTable::VIEW_TREND_AUX:
    case MeterViewTable::VIEW_TREND_THD_VOLTAGE:
    case MeterViewTable::VIEW_TREND_THD_CURRENT:
        // As with the tables, the page is switched before the data update, since
        // updateLiveTrendData does nothing for a hidden page.
        prepareTrendView();
        m_form->pages->setCurrentIndex(1);
        updateLiveTrendData();
        updateSideMenu();
        showCurrentTrendChart();
        break;
    default:
        break;
    }
}

void MeterScreen::initializeReadings()
{
    // An empty first row marks the first run. The widget lists are filled once and then kept,
    // while createReadings is called every time.
    const bool first = m_rows[0].widgets.isEmpty();
    createReadings({&m_basic, &m_thd, &m_aux});
    if (!first)
        return;
    MeterScreenForm& f = *m_form;
    for (int cell = 0; cell < MeterViewTable::CELL_COUNT; ++cell) {
        const int column = MeterViewTable::CELL_COLUMN[cell];
        const int line = MeterViewTable::CELL_LINE[cell];
        m_rows[cell].widgets = {f.values[column][line], f.units[column][line]};
    }
    for (int column = 0; column < MeterViewTable::COLUMN_COUNT; ++column)
        m_rows[TITLE_ROW + column].widgets = {f.titles[column]};
    // B3 and C3 belong to no view.
    m_rows[UNUSED_ROW].widgets = {f.values[1][2], f.units[1][2], f.values[2][2], f.units[2][2]};
}

// Copies type and channel of the current layout into the rows and shows or hides their widgets.
// For a trend view it returns early, so the rows keep the last table's assignment.
void MeterScreen::updateTablePage()
{
    const int view = m_currentView;
    if (!MeterViewTable::isTableView(view))
        return;
    const MeterViewTable::Layout layout = MeterViewTable::layout(view, wiring());
    for (int cell = 0; cell < MeterViewTable::CELL_COUNT; ++cell) {
        m_rows[cell].type = layout.cells[cell].type;
        m_rows[cell].channel = layout.cells[cell].channel;
    }
    // Titles follow the seven value cells, so columns A, B and C use rows 7, 8 and 9.
    for (int column = 0; column < MeterViewTable::COLUMN_COUNT; ++column) {
        m_rows[TITLE_ROW + column].type = layout.titles[column].type;
        m_rows[TITLE_ROW + column].channel = layout.titles[column].channel;
    }
    const kova::KOVA_DSP_CONFIG config = dspConfiguration();
    // The unused row is never assigned a measurement, so it goes through this test with
    // MEASUREMENT_NONE and CHANNEL_NONE. A value and its unit share one row and therefore appear
    // and vanish together.
    for (Row& row : m_rows) {
        row.visible = model::Measured::isMeasurementAvailable(row.type, row.channel, config);
        for (QWidget* widget : qAsConst(row.widgets))
            widget->setVisible(row.visible);
    }
    // Wide columns give the frame 80 pixels more (108 to 188) and pass the same 80 to the first
    // unit label (32 to 112). Column C is left alone because the AUX layout, which asks for the
    // width, fills only A and B. The narrow values must be set again on leaving that view, as the
    // labels are shared.
    const bool wide = layout.wideColumns;
    m_form->frameA->setMaximumWidth(wide ? 188 : 108);
    m_form->frameB->setMaximumWidth(wide ? 188 : 108);
    m_form->units[0][0]->setMaximumWidth(wide ? 112 : 32);
    m_form->units[1][0]->setMaximumWidth(wide ? 112 : 32);
}

void MeterScreen::updateLiveData()
{
    // Nothing is read or formatted while the table page is hidden; showViewPage calls this again
    // once the page is in front.
    if (!m_form->pageMeasureView->isVisible())
        return;
    const LiveReadingsBuffer* buffer = LiveReadingsBuffer::getInstance();
    if (!buffer || !MeterViewTable::isTableView(m_currentView))
        return;
    // One copy of the record feeds all containers, so the values of a single refresh belong
    // together.
    const kova::KOVA_METERS_ENERGY record = buffer->getData();
    const MeterViewTable::Layout layout = MeterViewTable::layout(m_currentView, wiring());
    if (layout.usesSource(MeterViewTable::SOURCE_AUX))
        updateAuxUnits();
    // Only the containers named by the layout are updated; a THD table, for instance, needs both
    // THD and basic readings. The loop relies on the source values being consecutive from
    // SOURCE_BASIC to SOURCE_AUX.
    for (int source = MeterViewTable::SOURCE_BASIC; source <= MeterViewTable::SOURCE_AUX; ++source) {
        if (!layout.usesSource(static_cast<MeterViewTable::SOURCE>(source)))
            continue;
        model::MeasurementReadingContainer& container = readings(source);
        // The lock covers the update of one container and is released at the end of each pass, so
        // two containers are not locked together here.
        QMutexLocker lock(&container.mutex());
        container.updateValues(record);
    }
    MeterScreenForm& f = *m_form;
    // A title without a named channel keeps its old text.
    for (int column = 0; column < MeterViewTable::COLUMN_COUNT; ++column)
        if (layout.titles[column].named != model::CHANNEL_NONE)
            setChannelLabel(f.titles[column], layout.titles[column].named);
    for (int index = 0; index < MeterViewTable::CELL_COUNT; ++index) {
        const MeterViewTable::Cell& cell = layout.cells[index];
        if (cell.source == MeterViewTable::SOURCE_NONE)
            continue;
        const int column = MeterViewTable::CELL_COLUMN[index];
        const int line = MeterViewTable::CELL_LINE[index];
        showReading(f.values[column][line], f.units[column][line], readings(cell.source), cell.reading);
    }
    f.buttonInstrumentConfiguration->setVisible(layout.bigButtons);
    f.buttonVerifyConnection->setVisible(layout.bigButtons);
}

// Any other source, SOURCE_NONE included, yields the basic readings, so callers must skip empty
// cells first, as updateLiveData does.
model::MeasurementReadingContainer& MeterScreen::readings(int source)
{
    switch (source) {
    case MeterViewTable::SOURCE_THD:
        return m_thd;
    case MeterViewTable::SOURCE_AUX:
        return m_aux;
    default:
        return m_basic;
    }
}

// Collected anew for each layout, so a changed configuration takes effect with the next table
// update.
MeterViewTable::Wiring MeterScreen::wiring()
{
    MeterViewTable::Wiring wiring;
    wiring.splitPhase = isSplitPhase();
    wiring.delta = isDeltaTopology();
    wiring.energyStudy = isEnergyStudy();
    return wiring;
}

// Each key carries a text and the view number it requests; positions not set stay empty. An
// unknown view still hands an empty row to showSoftKeys.
void MeterScreen::updateSoftKeys()
{
    const bool energy = isEnergyStudy();
    SoftKeyRow keys;
    // Outside an energy study the voltage is left out of the caption, in line with the THD key,
    // which then leads to current instead of voltage.
    const QString vahz = energy ? tr("V, A, Hz", "MeterScreen") : tr("A, Hz", "MeterScreen");
    switch (m_currentView) {
    case MeterViewTable::VIEW_PHASE_TO_NEUTRAL:
    case MeterViewTable::VIEW_PHASE_TO_PHASE:
        keys.set(0, tr("Live\nTrend", "MeterScreen"),
                 m_currentView == MeterViewTable::VIEW_PHASE_TO_NEUTRAL ? MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL
                                                                        : MeterViewTable::VIEW_TREND_PHASE_TO_PHASE);
        keys.set(1, tr("Aux Input", "MeterScreen"), MeterViewTable::VIEW_AUX);
        keys.set(2, tr("THD", "MeterScreen"),
                 energy ? MeterViewTable::VIEW_THD_VOLTAGE : MeterViewTable::VIEW_THD_CURRENT);
        // The key for the other voltage table appears only where that table makes sense:
        // phase-to-phase needs an energy study and more than a single phase.
        if (m_currentView == MeterViewTable::VIEW_PHASE_TO_NEUTRAL && energy && !isSinglePhaseTopology())
            keys.set(3, tr("Phase to\nPhase", "MeterScreen"), MeterViewTable::VIEW_PHASE_TO_PHASE);
        // No way to phase-to-neutral is offered for a delta wiring; in an energy study
        // showMeterView would turn it back into phase-to-phase.
        if (m_currentView == MeterViewTable::VIEW_PHASE_TO_PHASE && !isDeltaTopology())
            keys.set(3, tr("Phase to\nNeutral", "MeterScreen"), MeterViewTable::VIEW_PHASE_TO_NEUTRAL);
        break;
    case MeterViewTable::VIEW_AUX:
        keys.set(0, tr("Live\nTrend", "MeterScreen"), MeterViewTable::VIEW_TREND_AUX);
        keys.set(1, vahz, MeterViewTable::VIEW_LAST_TABLE);
        break;
    case MeterViewTable::VIEW_THD_VOLTAGE:
        keys.set(0, tr("Live\nTrend", "MeterScreen"), MeterViewTable::VIEW_TREND_THD_VOLTAGE);
        keys.set(1, tr("THD\nCurrent", "MeterScreen"), MeterViewTable::VIEW_THD_CURRENT);
        keys.set(2, tr("V, A, Hz", "MeterScreen"), MeterViewTable::VIEW_LAST_TABLE);
        break;
    case MeterViewTable::VIEW_THD_CURRENT:
        keys.set(0, tr("Live\nTrend", "MeterScreen"), MeterViewTable::VIEW_TREND_THD_CURRENT);
        if (energy)
            keys.set(1, tr("THD\nVoltage", "MeterScreen"), MeterViewTable::VIEW_THD_VOLTAGE);
        keys.set(2, vahz, MeterViewTable::VIEW_LAST_TABLE);
        break;
    case MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL:
    case MeterViewTable::VIEW_TREND_PHASE_TO_PHASE:
    case MeterViewTable::VIEW_TREND_AUX:
    case MeterViewTable::VIEW_TREND_THD_VOLTAGE:
    case MeterViewTable::VIEW_TREND_THD_CURRENT: {
        // Listed in the order of the trend views, because the distance from the first trend view
        // is the index. VIEW_TREND_AUX is two further on, so it picks entry 2, VIEW_AUX. A new
        // trend view needs its table at the matching place.
        const int tables[] = {MeterViewTable::VIEW_PHASE_TO_NEUTRAL, MeterViewTable::VIEW_PHASE_TO_PHASE,
                              MeterViewTable::VIEW_AUX, MeterViewTable::VIEW_THD_VOLTAGE,
                              MeterViewTable::VIEW_THD_CURRENT};
        keys.set(0, tr("Table", "MeterScreen"), tables[m_currentView - MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL]);
        keys.set(1, tr("Reset", "MeterScreen"), VIEW_RESET);
        // updateSideMenu adds no entries for THD current outside an energy study, so the menu key
        // is left out there.
        if (m_currentView != MeterViewTable::VIEW_TREND_THD_CURRENT || energy)
            keys.set(3, tr("Show Menu", "MeterScreen"), VIEW_SHOW_MENU);
        break;
    }
    default:
        break;
    }
    showSoftKeys(keys, m_form->buttonF);
}

void MeterScreen::updateTitle()
{
    QString title;
    const QString meter = QStringLiteral("Meter");
    switch (m_currentView) {
    case MeterViewTable::VIEW_PHASE_TO_NEUTRAL:
    case MeterViewTable::VIEW_PHASE_TO_PHASE:
    case MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL:
    case MeterViewTable::VIEW_TREND_PHASE_TO_PHASE:
        title = meter;
        break;
    case MeterViewTable::VIEW_AUX:
    case MeterViewTable::VIEW_TREND_AUX:
        // This text is looked up without the disambiguation used for the soft key of the same
        // wording, so the two are separate translation entries.
        title = QStringLiteral("%1: %2").arg(meter, tr("Aux Input"));
        break;
    case MeterViewTable::VIEW_THD_VOLTAGE:
    case MeterViewTable::VIEW_TREND_THD_VOLTAGE:
        title = QStringLiteral("%1: %2").arg(meter, tr("THD-V"));
        break;
    case MeterViewTable::VIEW_THD_CURRENT:
    case MeterViewTable::VIEW_TREND_THD_CURRENT:
        title = QStringLiteral("%1: %2").arg(meter, tr("THD-A"));
        break;
    default:
        break;
    }
    showTitle(m_form->labelTitle, m_form->labelMidTitle, title);
}

// Rebuilds the menu for the current view. It is cleared first, so table views end up with no
// entries.
void MeterScreen::updateSideMenu()
{
    SideSelector* menu = getSideSelector();
    if (!menu)
        return;
    menu->clearItems();
    const bool energy = isEnergyStudy();
    const uint16_t mask = nivra_system::InstrumentModelTarvo4719::getInstance()->featureMask;
    const uint16_t unbalance = nivra_system::InstrumentModel::FEATURE_VOLTAGE_UNBALANCE |
                               nivra_system::InstrumentModel::FEATURE_CURRENT_UNBALANCE;
    switch (m_currentView) {
    case MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL:
    case MeterViewTable::VIEW_TREND_PHASE_TO_PHASE:
        // The item numbers are fixed for each quantity and are not positions: A keeps 2 even when
        // V is left out.
        if (energy)
            menu->addItem(QStringLiteral("V"), m_currentView == MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL ? 0 : 1);
        menu->addItem(QStringLiteral("A"), 2);
        if (mask & nivra_system::InstrumentModel::FEATURE_NEUTRAL_CURRENT)
            menu->addItem(tr("A Neutral"), 3);
        menu->addItem(QStringLiteral("Hz"), 4);
        // Both feature bits are required. With only the voltage bit set, the masked value is
        // nonzero but differs from the pair, and the entry is omitted.
        if ((mask & unbalance) == unbalance)
            menu->addItem(tr("Unbalance"), 5);
        break;
    case MeterViewTable::VIEW_TREND_AUX:
        menu->addItem(QStringLiteral("Aux 1"), 6);
        menu->addItem(QStringLiteral("Aux 2"), 7);
        // The ampersand is doubled because Qt treats a single one in such texts as a shortcut
        // mark.
        menu->addItem(QStringLiteral("Aux 1 && 2"), 8);
        break;
    case MeterViewTable::VIEW_TREND_THD_VOLTAGE:
        menu->addItem(QStringLiteral("THD V"), 9);
        menu->addItem(QStringLiteral("THD A"), 10);
        break;
    case MeterViewTable::VIEW_TREND_THD_CURRENT:
        if (energy) {
            menu->addItem(QStringLiteral("THD V"), 9);
            menu->addItem(QStringLiteral("THD A"), 10);
        }
        break;
    default:
        break;
    }
}

// Builds the charts once; force builds them again. The flag is set last, so it is true only after
// the builder has returned.
void MeterScreen::createCharts(bool force)
{
    if (m_chartsBuilt && !force)
        return;
    liveChartBuilder().buildMeterCharts(topCharts(), bottomCharts());
    m_chartsBuilt = true;
}

// Sorts a chosen chart into one of two memories by its place in the enum, so the order of the
// chart values matters. CHART_VOLTAGE is excluded from the first, and a chart outside both ranges
// changes nothing.
void MeterScreen::rememberTrendChart(chart::CHART chart)
{
    if (chart <= chart::CHART_UNBALANCE && chart != chart::CHART_VOLTAGE)
        m_vahzChart = chart;
    else if (chart >= chart::CHART_AUX_1 && chart <= chart::CHART_AUX)
        m_auxChart = chart;
}

void MeterScreen::showCurrentTrendChart()
{
    using chart::CHART;
    // Chart numbers that may be shown. The two energy lists differ only in their first entry, 0 or
    // 1; the third list has neither of them and also lacks 12.
    static const QList<int> s_energyPn = {0, 3, 4, 5, 12, 13, 11, 9, 10};
    static const QList<int> s_energyPp = {1, 3, 4, 5, 12, 13, 11, 9, 10};
    static const QList<int> s_other = {3, 4, 5, 13, 11, 9, 10};
    const bool energy = isEnergyStudy();
    const QList<int>& allowed = energy ? (m_lastTableView == 0 ? s_energyPn : s_energyPp) : s_other;
    // The remembered table number doubles as a chart number here, so it has to match the first
    // entry of the chosen list. With m_lastTableView 1 and m_vahzChart 0 in an energy study, 0 is
    // not allowed and the chart becomes 1.
    const int fallback = energy ? m_lastTableView : chart::CHART_CURRENT;
    if (!allowed.contains(m_vahzChart))
        m_vahzChart = fallback;
    // Both corrections are stored, not just used once, so an unsuitable choice does not return
    // when the wiring changes back.
    if (!allowed.contains(m_auxChart))
        m_auxChart = chart::CHART_AUX;
    int shown = chart::CHART_NONE;
    switch (m_currentView) {
    case MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL:
    case MeterViewTable::VIEW_TREND_PHASE_TO_PHASE:
        shown = m_vahzChart;
        break;
    case MeterViewTable::VIEW_TREND_AUX:
        shown = m_auxChart;
        break;
    // The THD views open on a fixed chart each, whatever was chosen before.
    case MeterViewTable::VIEW_TREND_THD_VOLTAGE:
        shown = chart::CHART_THD_V;
        break;
    case MeterViewTable::VIEW_TREND_THD_CURRENT:
        shown = chart::CHART_THD_I;
        break;
    default:
        break;
    }
    showChosenTrendChart(static_cast<CHART>(shown));
}

void MeterScreen::updateLiveTrendData()
{
    // The range test relies on the trend views being numbered without gaps, from phase-to-neutral
    // to THD current.
    if (!m_form->pageTrendView->isVisible() || m_currentView < MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL ||
        m_currentView > MeterViewTable::VIEW_TREND_THD_CURRENT)
        return;
    // The chart is updated even if there is no live buffer yet. When there is one, all three
    // containers take the record, not just the one whose legend is shown.
    liveChart()->updateTrend();
    if (const LiveReadingsBuffer* buffer = LiveReadingsBuffer::getInstance())
        takeLiveRecord(buffer->getData(), {&m_basic, &m_aux, &m_thd});
    if (m_currentView <= MeterViewTable::VIEW_TREND_PHASE_TO_PHASE)
        updateLegendValues(&m_basic);
    else if (m_currentView == MeterViewTable::VIEW_TREND_AUX)
        updateLegendValues(&m_aux);
    else
        updateLegendValues(&m_thd);
}

// The form holds only a plain placeholder widget; the chart widget is obtained through it when
// asked for.
LiveChartWidget* MeterScreen::liveChart()
{
    return pageOnFirstUse<LiveChartWidget>(m_form->widgetLiveChart);
}

// Any index other than 1 counts as the table page, including the -1 of an empty stack.
int MeterScreen::currentPage()
{
    return m_form->pages->currentIndex() == 1 ? 1 : 0;
}

void MeterScreen::onUpdatedDspConfiguration()
{
    // Ranges are renewed first, so the redraw below already works with them.
    updateReadingRanges();
    if (m_currentView == MeterViewTable::VIEW_PHASE_TO_NEUTRAL ||
        m_currentView == MeterViewTable::VIEW_PHASE_TO_PHASE) {
        // Going through showMeterView applies the delta rule again: a phase-to-neutral table in an
        // energy study moves to phase-to-phase when the wiring becomes delta. Other views stay and
        // only renew title, cells and keys.
        showMeterView(m_currentView);
    } else {
        updateTitle();
        updateTablePage();
        updateSoftKeys();
    }
    relabelThdVoltageChannels();
}

// Renews channel labels and AUX units but leaves the current view, its cells and its keys as they
// are.
void MeterScreen::onUpdatedInstrumentConfiguration()
{
    refreshChartChannels();
    relabelThdVoltageChannels();
    updateAuxUnits();
}

// Names the same containers as initializeReadings and updateLiveTrendData; a further container
// would have to join all three lists.
void MeterScreen::updateReadingRanges()
{
    updateRanges({&m_basic, &m_thd, &m_aux});
}

} // namespace nivra_ui
