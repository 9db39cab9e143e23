/*
 * Shows live electrical readings as a three-column table or as a trend chart, with soft keys and a
 * side menu to move between them. A view number drives everything: showMeterView resolves the
 * requested number, showViewPage picks the stacked page, and the update methods then read
 * m_currentView to choose rows, titles, keys and menu items. Table refreshes copy a record from
 * LiveReadingsBuffer into the m_basic, m_thd and m_aux containers and write from there to the
 * labels. The live refreshes do nothing while their page is hidden, so a page must be made current
 * before it is filled.
 */
#include "vantel/meterscreen.h"

#include "charts/chartsettings.h"
#include "charts/livechartwidget.h"
#include "images/imageresources.h"
#include "kova/kovastructures.h"
#include "model/measured.h"
#include "system/instrumentconfig.h"
#include "system/instrumentmodel.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"
#include "views/viewform.h"
#include "widgets/channeltext.h"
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

// The rules select widgets by object name, so the names given in Form::setupUi must match these
// selectors exactly; a renamed widget silently loses its style. The large buttons are fixed at 97
// by 97 pixels.
const char* const MAIN_STYLE_SHEET =
    "QLabel { font-size: 24px; font-weight: bold; background: white; padding: 0px; }\n"
    "#frameA, #frameB, #frameC, #frameBigButtons { border: none; max-width: 108px; }\n"
    "#labelUnitA1, #labelUnitA2, #labelUnitA3, #labelUnitB1, #labelUnitB2, #labelUnitB3, #labelUnitC1, "
    "#labelUnitC2, #labelUnitC3 { font-size: 14px; font-weight: normal; background: white; padding: 0px; "
    "min-width: 32px; max-width: 32px; padding-bottom: -7px; }\n"
    "#labelTitleA, #labelTitleB, #labelTitleC { font-size: 20px; font-weight: normal; border-bottom: 2px solid; }\n"
    "#frameBigButtons QPushButton { font-weight: bold; font-size: 12px; color: white; border: none; "
    "min-width: 97px; max-width: 97px; min-height: 97px; max-height: 97px; }\n"
    "#buttonInstrumentConfiguration { background-image: "
    "url(:/images/large-buttons/change_config_static_btn_97px_x_97px); }\n"
    "#buttonInstrumentConfiguration:pressed { background-image: "
    "url(:/images/large-buttons/change_config_push_btn_97px_x_97px); }\n"
    "#buttonVerifyConnection { background-image: url(:/images/large-buttons/verify_static_btn_97px_x_97px); }\n"
    "#buttonVerifyConnection:pressed { background-image: url(:/images/large-buttons/verify_push_btn_97px_x_97px); }\n"
    "#widgetLiveChart { min-width: 400px; }\n";

// Plain int copies of the enum values, because the row table in updateTablePage stores type and
// channel as int.
const int NONE_TYPE = model::MEASUREMENT_NONE;
const int NONE_CHANNEL = model::CHANNEL_NONE;

// Without a front panel manager the answer is false, so callers use the ordinary three-phase
// layout.
bool isSplitPhase()
{
    FrontPanelManager* window = FrontPanelManager::getInstance();
    return window && window->isDspConfigField8Equal3();
}

// The name becomes the Qt object name, which the style sheet uses to find the frame. The parent
// owns the result.
QFrame* namedFrame(const char* name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

} // namespace

// Widgets of the screen on top of the common ViewForm parts. The pointers do not own anything:
// each widget belongs to its Qt parent, and the two pages pass to the stacked widget when they are
// added. widgetLiveChart starts as a bare placeholder and is exchanged by liveChart().
struct MeterScreen::Form : public ViewForm
{
    QWidget* pageMeasureView;
    QFrame* frameA;
    QFrame* frameB;
    QFrame* frameC;
    QLabel* titles[3];
    // Indexed by column first, then row: values[1][0] is labelValueB1, the top value of the middle
    // column. The units array follows the same order.
    QLabel* values[3][3]; // column, row
    QLabel* units[3][3];
    QFrame* frameBigButtons;
    QPushButton* buttonInstrumentConfiguration;
    QPushButton* buttonVerifyConnection;
    QWidget* pageTrendView;
    QFrame* frameTrendView;
    QWidget* widgetLiveChart;
    QPushButton* buttonF[4];

    // The base setupUi has to run first, since it supplies pages and the soft key buttons used
    // further down. The table and trend pages are then built without a parent and handed to the
    // stack.
    void setupUi(QDialog* screen)
    {
        ViewFormLayout layout;
        layout.statusBarMargin = 3;
        layout.midTitleBesideTitle = true;
        layout.softKeySpacing = 1;
        layout.stackedPages = true;
        ViewForm::setupUi(screen, QStringLiteral("MeterScreen"), QString(), layout);
        QFont font = screen->font();
        font.setStyleStrategy(QFont::PreferAntialias);
        screen->setFont(font);
        screen->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        pages->setLineWidth(0);
        pages->setStyleSheet(QString::fromLatin1(MAIN_STYLE_SHEET));
        // Collected in an array so that updateSoftKeys can pass the buttons along with its four
        // key definitions, index for index.
        buttonF[0] = buttonF1;
        buttonF[1] = buttonF2;
        buttonF[2] = buttonF3;
        buttonF[3] = buttonF4;

        pageMeasureView = new QWidget;
        pageMeasureView->setObjectName(QStringLiteral("pageMeasureView"));
        auto* verticalLayout_2 = new QVBoxLayout(pageMeasureView);
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(7, 7, 7, 7);
        QFrame* framePowerValues = namedFrame("framePowerValues", pageMeasureView);
        verticalLayout_2->addWidget(framePowerValues);
        auto* layout_3 = new QHBoxLayout(framePowerValues);
        layout_3->setSpacing(12);
        layout_3->setContentsMargins(0, 0, 0, 0);
        const char* const frameNames[] = {"frameA", "frameB", "frameC"};
        const char* const columns = "ABC";
        const char* const unitTexts[] = {"Vrms", "Arms", "Hz"};
        QFrame* frames[3];
        // Builds columns A to C with a title and three value and unit pairs each. Object names
        // come from the letter and the row counted from 1, so column 2, row 1 gives labelValueC2
        // and labelUnitC2, the form the style sheet expects.
        for (int column = 0; column < 3; ++column) {
            frames[column] = namedFrame(frameNames[column], framePowerValues);
            auto* columnLayout = new QVBoxLayout(frames[column]);
            columnLayout->setSpacing(12);
            columnLayout->setContentsMargins(0, 5, 0, 0);
            const QString letter = QString(QLatin1Char(columns[column]));
            titles[column] = new QLabel(letter, frames[column]);
            titles[column]->setObjectName(QStringLiteral("labelTitle") + letter);
            titles[column]->setAlignment(Qt::AlignCenter);
            columnLayout->addWidget(titles[column]);
            for (int row = 0; row < 3; ++row) {
                auto* rowLayout = new QHBoxLayout;
                rowLayout->setObjectName(QStringLiteral("layout%1%2").arg(letter).arg(row + 1));
                rowLayout->setSpacing(2);
                values[column][row] = new QLabel(frames[column]);
                values[column][row]->setObjectName(QStringLiteral("labelValue%1%2").arg(letter).arg(row + 1));
                values[column][row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                units[column][row] = new QLabel(QString::fromLatin1(unitTexts[row]), frames[column]);
                units[column][row]->setObjectName(QStringLiteral("labelUnit%1%2").arg(letter).arg(row + 1));
                rowLayout->addWidget(values[column][row]);
                rowLayout->addWidget(units[column][row]);
                columnLayout->addLayout(rowLayout);
            }
            // The expanding spacer takes up the spare height, which keeps the title and rows
            // packed at the top of the column.
            columnLayout->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
            layout_3->addWidget(frames[column]);
        }
        frameA = frames[0];
        frameB = frames[1];
        frameC = frames[2];
        frameBigButtons = namedFrame("frameBigButtons", framePowerValues);
        auto* verticalLayout_6 = new QVBoxLayout(frameBigButtons);
        verticalLayout_6->setSpacing(9);
        verticalLayout_6->setContentsMargins(5, 0, 0, 0);
        buttonInstrumentConfiguration = new QPushButton(frameBigButtons);
        buttonInstrumentConfiguration->setObjectName(QStringLiteral("buttonInstrumentConfiguration"));
        buttonInstrumentConfiguration->setFocusPolicy(Qt::NoFocus);
        buttonVerifyConnection = new QPushButton(frameBigButtons);
        buttonVerifyConnection->setObjectName(QStringLiteral("buttonVerifyConnection"));
        buttonVerifyConnection->setFocusPolicy(Qt::NoFocus);
        verticalLayout_6->addWidget(buttonInstrumentConfiguration);
        verticalLayout_6->addWidget(buttonVerifyConnection);
        layout_3->addWidget(frameBigButtons);
        // The order of the addWidget calls fixes the page indices: 0 for the table, 1 for the
        // trend. showViewPage and currentPage rely on these numbers.
        pages->addWidget(pageMeasureView);

        pageTrendView = new QWidget;
        pageTrendView->setObjectName(QStringLiteral("pageTrendView"));
        auto* verticalLayout_8 = new QVBoxLayout(pageTrendView);
        verticalLayout_8->setSpacing(0);
        verticalLayout_8->setContentsMargins(0, 0, 0, 0);
        frameTrendView = namedFrame("frameTrendView", pageTrendView);
        auto* horizontalLayout1 = new QHBoxLayout(frameTrendView);
        horizontalLayout1->setSpacing(0);
        horizontalLayout1->setContentsMargins(0, 0, 0, 0);
        widgetLiveChart = new QWidget(frameTrendView);
        widgetLiveChart->setObjectName(QStringLiteral("widgetLiveChart"));
        horizontalLayout1->addWidget(widgetLiveChart);
        verticalLayout_8->addWidget(frameTrendView);
        pages->addWidget(pageTrendView);

        pages->setCurrentIndex(1);
    }
};

// The form must be complete before the status bar labels are handed over and before initialize(0),
// because these work on widgets that setupUi creates. ensureImageResources comes ahead of setupUi,
// whose style sheet refers to :/images paths.
MeterScreen::MeterScreen(ViewHost& host)
    : ReadingScreenBase(host)
    , m_form(new Form)
    , m_lastTableView(0)
    , m_vahzChart(chart::CHART_NONE)
    , m_auxChart(chart::CHART_NONE)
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

// Defaulted in this source because Form is only a complete type after its definition above.
MeterScreen::~MeterScreen() = default;

// Gives 0 for a row outside 0 to ROW_COUNT - 1 instead of reading past m_rows. A valid row also
// gives 0 until initializeReadings has attached its labels.
int MeterScreen::rowWidgetCount(int row) const
{
    return row >= 0 && row < ROW_COUNT ? m_rows[row].widgets.size() : 0;
}

// Runs once at construction and again on each language change, so texts set here must not depend
// on the current view. The two leading line breaks push the captions down over the lower part of
// the button image.
void MeterScreen::retranslateForm()
{
    m_form->labelLoggerStatus->setText(QString());
    m_form->labelWirelessStatus->setText(QString());
    m_form->buttonInstrumentConfiguration->setText(tr("\n\nChange\nConfiguration", "MeterScreen"));
    m_form->buttonVerifyConnection->setText(tr("\n\nVerify\nConnection", "MeterScreen"));
}

void MeterScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateForm();
    else
        QWidget::changeEvent(event);
}

void MeterScreen::switchToMeasurementSetup()
{
    FrontPanelManager::getInstance()->requestInstrumentMode(FrontPanelManager::MODE_MEASUREMENT_SETUP);
}

void MeterScreen::switchToConnectionSetup()
{
    FrontPanelManager::getInstance()->requestInstrumentMode(FrontPanelManager::MODE_CONNECTION_VERIFICATION);
}

// Turns a requested view into one that can be shown. View 0, phase to neutral, is replaced by 1,
// phase to phase, in an energy study on a delta topology. View 2 has no page of its own: it means
// the V, A, Hz table to go back to.
void MeterScreen::showMeterView(int view)
{
    // The top value of each column is shared by the plain tables and the THD tables, so a THD mark
    // from the previous view is cleared before the labels are reused.
    for (int column = 0; column < 3; ++column)
        clearThdIndicator(m_form->values[column][0]);
    const bool energy = isEnergyStudy();
    if (isDeltaTopology() && view == 0 && energy)
        view = 1;
    // Delta energy studies go back to 1 whatever was remembered; otherwise the last table wins.
    // After view 0, then 3, a request for 2 gives 0 on a topology that is not delta.
    if (view == 2)
        view = energy && isDeltaTopology() ? 1 : m_lastTableView;
    showView(view);
}

// Views 0 and 1 are the phase-to-neutral and phase-to-phase tables, 3 the aux inputs, 4 and 5 THD
// of voltage and current; 6 to 10 are the trends of 0, 1, 3, 4 and 5 in that order. The helpers
// called here read m_currentView, not the argument, so both must already agree. Other numbers, 2
// included, leave the page unchanged.
void MeterScreen::showViewPage(int view)
{
    switch (view) {
    case 0:
    case 1:
        // Only the two V, A, Hz tables are remembered. The value serves requests for view 2 and
        // also selects the voltage chart in showCurrentTrendChart.
        m_lastTableView = view;
        // fall through
    case 3:
    case 4:
    case 5:
        initializeReadings();
        updateTablePage();
        // Must come before updateLiveData, which returns at once while pageMeasureView is not
        // visible and would leave old numbers on the page.
        m_form->pages->setCurrentIndex(0);
        updateLiveData();
        updateSideMenu();
        break;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        prepareTrendView();
        // Made current before updateLiveTrendData for the same reason as the table page: that
        // method checks the visibility of pageTrendView.
        m_form->pages->setCurrentIndex(1);
        updateLiveTrendData();
        updateSideMenu();
        showCurrentTrendChart();
        break;
    default:
        break;
    }
}

// Called on every switch to a table. createReadings gets the containers each time, but the labels
// are tied to their rows only on the first pass, recognised by row 0 still having no widgets.
void MeterScreen::initializeReadings()
{
    const bool first = m_rows[0].widgets.isEmpty();
    createReadings({&m_basic, &m_thd, &m_aux});
    if (!first)
        return;
    Form& f = *m_form;
    // Rows 0 to 6 are value and unit label pairs: A1, A2, B1, B2, C1, C2, A3.
    const int cells[][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 2}};
    // Each entry is a column and row pair. Row 3, for example, uses {1, 1} and so gets
    // labelValueB2 and labelUnitB2; row 6 uses {0, 2}, the frequency cell in column A.
    for (int row = 0; row < 7; ++row)
        m_rows[row].widgets = {f.values[cells[row][0]][cells[row][1]], f.units[cells[row][0]][cells[row][1]]};
    // Rows 7 to 9 are the column titles, so a title can be shown or hidden by its own measurement,
    // separately from the values under it.
    for (int column = 0; column < 3; ++column)
        m_rows[7 + column].widgets = {f.titles[column]};
    // The third cells of columns B and C share row 10, which keeps its own type and channel
    // because updateTablePage assigns only rows 0 to 9.
    m_rows[10].widgets = {f.values[1][2], f.units[1][2], f.values[2][2], f.units[2][2]};
}

// Decides which measurement each row stands for in the current table view, then shows or hides the
// row's labels by what the DSP configuration offers. It writes no readings; updateLiveData does
// that, and its cells have to match the rows chosen here.
void MeterScreen::updateTablePage()
{
    const int view = m_currentView;
    if (view != 0 && view != 1 && view != 3 && view != 4 && view != 5)
        return;
    using namespace model;
    struct Def
    {
        int type;
        int channel;
    };
    const Def none{NONE_TYPE, NONE_CHANNEL};
    Def defs[10];
    // Every row starts as none so that nothing is carried over from the previous view. The aux
    // table, for instance, fills only rows 0, 2, 7 and 8.
    std::fill(std::begin(defs), std::end(defs), none);
    const bool split = isSplitPhase();
    const bool delta = isDeltaTopology();
    switch (view) {
    case 0:
        defs[0] = {VOLTAGE_P_N, CHANNEL_AN};
        defs[1] = {CURRENT, CHANNEL_A};
        defs[2] = {VOLTAGE_P_N, CHANNEL_BN};
        defs[3] = {CURRENT, CHANNEL_B};
        // In split phase the third column carries the A to B voltage in place of C to neutral. The
        // title row 9 follows the same measurement, so the title stays with that voltage.
        defs[4] = split ? Def{VOLTAGE_P_P, CHANNEL_AB} : Def{VOLTAGE_P_N, CHANNEL_CN};
        defs[5] = {CURRENT, CHANNEL_C};
        defs[6] = {FREQUENCY, CHANNEL_FREQ};
        defs[7] = {CURRENT, CHANNEL_A};
        defs[8] = {CURRENT, CHANNEL_B};
        defs[9] = split ? Def{VOLTAGE_P_P, CHANNEL_AB} : Def{CURRENT, CHANNEL_C};
        break;
    case 1:
        defs[0] = {VOLTAGE_P_P, CHANNEL_AB};
        defs[1] = {CURRENT, CHANNEL_A};
        defs[2] = {VOLTAGE_P_P, CHANNEL_BC};
        defs[3] = {CURRENT, CHANNEL_B};
        defs[4] = {VOLTAGE_P_P, CHANNEL_CA};
        defs[5] = {CURRENT, CHANNEL_C};
        defs[6] = {FREQUENCY, CHANNEL_FREQ};
        defs[7] = {CURRENT, CHANNEL_A};
        defs[8] = {CURRENT, CHANNEL_B};
        defs[9] = {CURRENT, CHANNEL_C};
        break;
    case 3:
        defs[0] = {AUX_1, CHANNEL_AUX1};
        defs[2] = {AUX_2, CHANNEL_AUX2};
        defs[7] = {AUX_1, CHANNEL_AUX1};
        defs[8] = {AUX_2, CHANNEL_AUX2};
        break;
    case 4: {
        const int voltage = delta ? VOLTAGE_P_P : VOLTAGE_P_N;
        const int channels[3] = {delta ? CHANNEL_AB : CHANNEL_AN, delta ? CHANNEL_BC : CHANNEL_BN,
                                 delta ? CHANNEL_CA : CHANNEL_CN};
        // Column c fills value rows 2c and 2c + 1 and title row 7 + c. For column 1 that is THD in
        // row 2, voltage in row 3 and the title in row 8, all on the same channel.
        for (int column = 0; column < 3; ++column) {
            defs[2 * column] = {THD_VOLTAGE, channels[column]};
            defs[2 * column + 1] = {voltage, channels[column]};
            defs[7 + column] = {THD_VOLTAGE, channels[column]};
        }
        break;
    }
    case 5:
        for (int column = 0; column < 3; ++column) {
            // Adding the column to CHANNEL_A relies on the A, B and C channels having consecutive
            // enum values.
            defs[2 * column] = {THD_CURRENT, CHANNEL_A + column};
            defs[2 * column + 1] = {CURRENT, CHANNEL_A + column};
            defs[7 + column] = {THD_CURRENT, CHANNEL_A + column};
        }
        break;
    default:
        break;
    }
    for (int row = 0; row < 10; ++row) {
        m_rows[row].type = defs[row].type;
        m_rows[row].channel = defs[row].channel;
    }
    const KOVA_DSP_CONFIG config = dspConfiguration();
    // Covers all rows, including row 10. The result is kept in row.visible as well as applied to
    // each label of the row.
    for (Row& row : m_rows) {
        row.visible = Measured::isMeasurementAvailable(static_cast<MEASUREMENT>(row.type),
                                                       static_cast<CHANNEL>(row.channel), config);
        for (QWidget* widget : qAsConst(row.widgets))
            widget->setVisible(row.visible);
    }
    // Aux units get more room than Vrms or Arms need. Frame and unit limits both grow by 80, from
    // 108 to 188 and from 32 to 112, so the share left for value and spacing stays 76.
    const bool aux = view == 3;
    m_form->frameA->setMaximumWidth(aux ? 188 : 108);
    m_form->frameB->setMaximumWidth(aux ? 188 : 108);
    m_form->units[0][0]->setMaximumWidth(aux ? 112 : 32);
    m_form->units[1][0]->setMaximumWidth(aux ? 112 : 32);
}

// Refreshes the visible table from the newest record. It returns without touching the labels when
// the table page is hidden or no buffer exists.
void MeterScreen::updateLiveData()
{
    if (!m_form->pageMeasureView->isVisible())
        return;
    const LiveReadingsBuffer* buffer = LiveReadingsBuffer::getInstance();
    if (!buffer)
        return;
    // A single copy feeds every container updated below, so in the THD views the distortion and
    // the plain value beside it come from the same record.
    const KOVA_METERS_ENERGY record = buffer->getData();
    // The container mutex is held only while the values are written and is released when the
    // lambda returns, before any label is drawn.
    const auto update = [&record](model::MeasurementReadingContainer& container) {
        QMutexLocker lock(&container.mutex());
        container.updateValues(record);
    };
    Form& f = *m_form;
    const auto cell = [&f](int column, int row, const model::MeasurementReadingContainer& container,
                           model::READING reading) {
        showReading(f.values[column][row], f.units[column][row], container, reading);
    };
    using namespace model;
    const bool showButtons = m_currentView == 0 || m_currentView == 1;
    switch (m_currentView) {
    case 0: {
        update(m_basic);
        // Same split phase choice as row 4 in updateTablePage. The title is derived from the
        // reading itself, so the label and the number in column C cannot disagree.
        const READING third = isSplitPhase() ? READING_V_AB : READING_V_CN;
        setChannelLabel(f.titles[0], CHANNEL_AN);
        setChannelLabel(f.titles[1], CHANNEL_BN);
        setChannelLabel(f.titles[2], Measured::getChannelId(third));
        cell(0, 0, m_basic, READING_V_AN);
        cell(0, 1, m_basic, READING_I_A);
        cell(0, 2, m_basic, READING_FREQ);
        cell(1, 0, m_basic, READING_V_BN);
        cell(1, 1, m_basic, READING_I_B);
        cell(2, 0, m_basic, third);
        cell(2, 1, m_basic, READING_I_C);
        break;
    }
    case 1:
        update(m_basic);
        setChannelLabel(f.titles[0], CHANNEL_AB);
        setChannelLabel(f.titles[1], CHANNEL_BC);
        setChannelLabel(f.titles[2], CHANNEL_CA);
        cell(0, 0, m_basic, READING_V_AB);
        cell(0, 1, m_basic, READING_I_A);
        cell(0, 2, m_basic, READING_FREQ);
        cell(1, 0, m_basic, READING_V_BC);
        cell(1, 1, m_basic, READING_I_B);
        cell(2, 0, m_basic, READING_V_CA);
        cell(2, 1, m_basic, READING_I_C);
        break;
    case 3:
        updateAuxUnits();
        update(m_aux);
        setChannelLabel(f.titles[0], CHANNEL_AUX1);
        setChannelLabel(f.titles[1], CHANNEL_AUX2);
        cell(0, 0, m_aux, READING_AUX_1);
        cell(1, 0, m_aux, READING_AUX_2);
        break;
    case 4: {
        update(m_thd);
        update(m_basic);
        const bool phaseToPhase = isEnergyStudy() && isDeltaTopology();
        const READING voltages[3] = {phaseToPhase ? READING_V_AB : READING_V_AN,
                                     phaseToPhase ? READING_V_BC : READING_V_BN,
                                     phaseToPhase ? READING_V_CA : READING_V_CN};
        const READING thd[3] = {READING_THD_V_A, READING_THD_V_B, READING_THD_V_C};
        for (int column = 0; column < 3; ++column) {
            setChannelLabel(f.titles[column], Measured::getChannelId(voltages[column]));
            cell(column, 0, m_thd, thd[column]);
            cell(column, 1, m_basic, voltages[column]);
        }
        break;
    }
    case 5: {
        update(m_thd);
        update(m_basic);
        const READING thd[3] = {READING_THD_I_A, READING_THD_I_B, READING_THD_I_C};
        const READING currents[3] = {READING_I_A, READING_I_B, READING_I_C};
        for (int column = 0; column < 3; ++column) {
            setChannelLabel(f.titles[column], CHANNEL_A + column);
            cell(column, 0, m_thd, thd[column]);
            cell(column, 1, m_basic, currents[column]);
        }
        break;
    }
    default:
        return;
    }
    // The two large buttons belong to the V, A, Hz tables only; hiding them in the other views
    // leaves their width to the columns.
    f.buttonInstrumentConfiguration->setVisible(showButtons);
    f.buttonVerifyConnection->setVisible(showButtons);
}

// Each key pairs a caption with the view it requests. Keys not assigned for a view keep the
// default SoftKey value. Without an energy study there is no voltage, so captions drop the V and
// the THD key leads to 5, current, instead of 4.
void MeterScreen::updateSoftKeys()
{
    const bool energy = isEnergyStudy();
    SoftKey keys[4];
    const QString vahz = energy ? tr("V, A, Hz", "MeterScreen") : tr("A, Hz", "MeterScreen");
    switch (m_currentView) {
    case 0:
    case 1:
        keys[0] = {tr("Live\nTrend", "MeterScreen"), m_currentView == 0 ? 6 : 7};
        keys[1] = {tr("Aux Input", "MeterScreen"), 3};
        keys[2] = {tr("THD", "MeterScreen"), energy ? 4 : 5};
        // The switch to phase to phase needs an energy study and more than one phase; the way back
        // in view 1 is left out on delta, where showMeterView would turn an energy study's 0 into
        // 1 again.
        if (m_currentView == 0 && energy && !isSinglePhaseTopology())
            keys[3] = {tr("Phase to\nPhase", "MeterScreen"), 1};
        if (m_currentView == 1 && !isDeltaTopology())
            keys[3] = {tr("Phase to\nNeutral", "MeterScreen"), 0};
        break;
    case 3:
        keys[0] = {tr("Live\nTrend", "MeterScreen"), 8};
        // Target 2 lets showMeterView choose between tables 0 and 1, so this key need not know
        // which one was open last.
        keys[1] = {vahz, 2};
        break;
    case 4:
        keys[0] = {tr("Live\nTrend", "MeterScreen"), 9};
        keys[1] = {tr("THD\nCurrent", "MeterScreen"), 5};
        keys[2] = {tr("V, A, Hz", "MeterScreen"), 2};
        break;
    case 5:
        keys[0] = {tr("Live\nTrend", "MeterScreen"), 10};
        if (energy)
            keys[1] = {tr("THD\nVoltage", "MeterScreen"), 4};
        keys[2] = {vahz, 2};
        break;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: {
        // Maps a trend back to its table by m_currentView - 6: trend 8 takes index 2 and returns
        // to view 3. The order has to follow the view numbers 6 to 10.
        const int tables[] = {0, 1, 3, 4, 5};
        keys[0] = {tr("Table", "MeterScreen"), tables[m_currentView - 6]};
        keys[1] = {tr("Reset", "MeterScreen"), VIEW_RESET};
        // In view 10 without an energy study updateSideMenu adds no items, so no key is offered to
        // open the menu.
        if (m_currentView != 10 || energy)
            keys[3] = {tr("Show Menu", "MeterScreen"), VIEW_SHOW_MENU};
        break;
    }
    default:
        break;
    }
    setViewSoftKeys(keys, m_form->buttonF);
}

// A trend shares the title of its table, and a view number not handled here results in an empty
// title.
void MeterScreen::updateTitle()
{
    QString title;
    const QString meter = QStringLiteral("Meter");
    switch (m_currentView) {
    case 0:
    case 1:
    case 6:
    case 7:
        title = meter;
        break;
    case 3:
    case 8:
        title = QStringLiteral("%1: %2").arg(meter, tr("Aux Input"));
        break;
    case 4:
    case 9:
        title = QStringLiteral("%1: %2").arg(meter, tr("THD-V"));
        break;
    case 5:
    case 10:
        title = QStringLiteral("%1: %2").arg(meter, tr("THD-A"));
        break;
    default:
        break;
    }
    showTitle(m_form->labelTitle, m_form->labelMidTitle, title);
}

// Rebuilds the chart choices for the current view. The list is emptied first, so table views,
// which add nothing, end up with an empty menu.
void MeterScreen::updateSideMenu()
{
    SideSelector* menu = getSideSelector();
    if (!menu)
        return;
    menu->clearItems();
    const bool energy = isEnergyStudy();
    const uint16_t mask = InstrumentModelTarvo4719::getInstance()->featureMask;
    const uint16_t unbalance = InstrumentModel::FEATURE_VOLTAGE_UNBALANCE | InstrumentModel::FEATURE_CURRENT_UNBALANCE;
    switch (m_currentView) {
    case 6:
    case 7:
        // The V entry has a different id per view, 0 in the phase-to-neutral trend and 1 in the
        // phase-to-phase trend, matching the first entries of the energy lists in
        // showCurrentTrendChart.
        if (energy)
            menu->addItem(QStringLiteral("V"), m_currentView == 6 ? 0 : 1);
        menu->addItem(QStringLiteral("A"), 2);
        if (mask & InstrumentModel::FEATURE_NEUTRAL_CURRENT)
            menu->addItem(tr("A Neutral"), 3);
        menu->addItem(QStringLiteral("Hz"), 4);
        // Both unbalance bits must be set. Comparing with the full mask matters, as a plain
        // nonzero test would also accept an instrument with only one of them.
        if ((mask & unbalance) == unbalance)
            menu->addItem(tr("Unbalance"), 5);
        break;
    case 8:
        menu->addItem(QStringLiteral("Aux 1"), 6);
        menu->addItem(QStringLiteral("Aux 2"), 7);
        menu->addItem(QStringLiteral("Aux 1 && 2"), 8);
        break;
    case 9:
        menu->addItem(QStringLiteral("THD V"), 9);
        menu->addItem(QStringLiteral("THD A"), 10);
        break;
    case 10:
        if (energy) {
            menu->addItem(QStringLiteral("THD V"), 9);
            menu->addItem(QStringLiteral("THD A"), 10);
        }
        break;
    default:
        break;
    }
}

// The first call builds the charts and later calls return at once, unless force asks for a
// rebuild.
void MeterScreen::createCharts(bool force)
{
    static bool s_created = false;
    if (s_created && !force)
        return;
    liveChartBuilder().buildMeterCharts(topCharts(), bottomCharts());
    s_created = true;
}

// Keeps the last choice for the V, A, Hz trends apart from the one for the aux trends, so moving
// between them loses neither. The tests depend on the order of the CHART enum. CHART_VOLTAGE is
// not stored in the first slot.
void MeterScreen::rememberTrendChart(chart::CHART chart)
{
    if (chart <= chart::CHART_UNBALANCE && chart != chart::CHART_VOLTAGE)
        m_vahzChart = chart;
    else if (chart >= chart::CHART_AUX_1 && chart <= chart::CHART_AUX)
        m_auxChart = chart;
}

// Checks the remembered charts against those allowed for the study type and last table, replaces
// any that no longer fit, and then shows the one for the current trend view. The THD trends have a
// fixed chart each.
void MeterScreen::showCurrentTrendChart()
{
    using chart::CHART;
    static const QList<int> s_energyPn = {0, 3, 4, 5, 12, 13, 11, 9, 10};
    static const QList<int> s_energyPp = {1, 3, 4, 5, 12, 13, 11, 9, 10};
    static const QList<int> s_other = {3, 4, 5, 13, 11, 9, 10};
    const bool energy = isEnergyStudy();
    const QList<int>& allowed = energy ? (m_lastTableView == 0 ? s_energyPn : s_energyPp) : s_other;
    // In an energy study the last table number doubles as the chart id. If chart 1 was remembered
    // and the last table is now 0, the list in use lacks 1, so m_vahzChart becomes 0.
    const int fallback = energy ? m_lastTableView : chart::CHART_CURRENT;
    if (!allowed.contains(m_vahzChart))
        m_vahzChart = fallback;
    if (!allowed.contains(m_auxChart))
        m_auxChart = chart::CHART_AUX;
    int shown = chart::CHART_NONE;
    switch (m_currentView) {
    case 6:
    case 7:
        shown = m_vahzChart;
        break;
    case 8:
        shown = m_auxChart;
        break;
    case 9:
        shown = chart::CHART_THD_V;
        break;
    case 10:
        shown = chart::CHART_THD_I;
        break;
    default:
        break;
    }
    showChosenTrendChart(static_cast<CHART>(shown));
}

// Counterpart of updateLiveData for the trend page. The chart is updated first, then the
// containers take the newest record, and last the legend is written from the container of the
// current view. With no buffer the legend repeats the values already held.
void MeterScreen::updateLiveTrendData()
{
    if (!m_form->pageTrendView->isVisible() || m_currentView < 6 || m_currentView > 10)
        return;
    liveChart()->updateTrend();
    if (const LiveReadingsBuffer* buffer = LiveReadingsBuffer::getInstance())
        takeLiveRecord(buffer->getData(), {&m_basic, &m_aux, &m_thd});
    if (m_currentView <= 7)
        updateLegendValues(&m_basic);
    else if (m_currentView == 8)
        updateLegendValues(&m_aux);
    else
        updateLegendValues(&m_thd);
}

// Creates the chart widget on first use and puts it where the placeholder was; later calls find it
// through the cast, which fails only for the plain QWidget.
LiveChartWidget* MeterScreen::liveChart()
{
    if (auto* chart = qobject_cast<LiveChartWidget*>(m_form->widgetLiveChart))
        return chart;
    QWidget* placeholder = m_form->widgetLiveChart;
    QWidget* parent = placeholder->parentWidget();
    auto* chart = new LiveChartWidget(parent);
    // Taking over the placeholder's object name keeps the minimum width rule of the style sheet in
    // force.
    chart->setObjectName(QStringLiteral("widgetLiveChart"));
    if (QLayout* layout = parent ? parent->layout() : nullptr) {
        layout->removeWidget(placeholder);
        layout->addWidget(chart);
    }
    delete placeholder;
    // The old pointer dangles after the delete, so the form must be given the new widget before
    // anything else uses it.
    m_form->widgetLiveChart = chart;
    return chart;
}

int MeterScreen::currentPage()
{
    return m_form->pages->currentIndex() == 1 ? 1 : 0;
}

// Views 0 and 1 go through showMeterView again because a new topology can change which of them
// applies: an energy study switched to delta moves from 0 to 1. Other views keep their number and
// only have title, rows and keys refreshed.
void MeterScreen::onUpdatedDspConfiguration()
{
    updateReadingRanges();
    if (m_currentView == 0 || m_currentView == 1) {
        showMeterView(m_currentView);
    } else {
        updateTitle();
        updateTablePage();
        updateSoftKeys();
    }
    relabelThdVoltageChannels();
}

// Brings chart channels, THD voltage labels and aux units in line with the new settings; the view
// itself does not change.
void MeterScreen::onUpdatedInstrumentConfiguration()
{
    refreshChartChannels();
    relabelThdVoltageChannels();
    updateAuxUnits();
}

// Covers all three containers, not just those on display, so a later change of view starts with
// current ranges.
void MeterScreen::updateReadingRanges()
{
    updateRanges({&m_basic, &m_thd, &m_aux});
}

} // namespace nivra_ui
