/*
 * Shows power as a table, a detail page, an energy pie or a live trend, for RMS or fundamental
 * quantities, in one stacked widget. showViewPage() lets chooseTableView() settle which table view
 * fits the study and the wiring, fills side menu and page, and switches the stack last. The table
 * view number steers the rest: tableViewGroup() turns it into a page, a title and soft keys.
 * updateTablePage() remembers the table view for RMS and fundamental apart, and the trend chart
 * follows from it; on the way back chooseTableView() reads both. Live power values pass through
 * m_power and m_fundamental.
 */
#include "vantel/powerscreen.h"

#include "charts/chartsettings.h"
#include "charts/livechartwidget.h"
#include "images/imageresources.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modeldefaults.h"
#include "model/measured.h"
#include "model/readings/energyreadings.h"
#include "page-widgets/powerdetailpage.h"
#include "page-widgets/powerpiechartpage.h"
#include "system/instrumentconfig.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"
#include "widgets/channeltext.h"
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

#include <algorithm>

namespace nivra_ui {

namespace {

const char* const STYLE_SHEET = "* { font-family: Tahoma; }\n"
                                "QFrame { border: none; }\n"
                                "QLabel { font-family: Tahoma; font-size: 10px; font-weight: bold; }\n"
                                "#frameTop { border: none; background: #333333; min-height: 20px; max-height: 20px; }\n"
                                "#frameTop QLabel { color: white; }\n"
                                "#labelLoggerStatus { min-width: 16px; max-width: 16px; image: "
                                "url(:/images/header-icons/logger_not_active_icon_16px_x_20px.png); }\n"
                                "#labelTitle, #labelMidTitle { padding-top: -4px; font-weight: bold; font-size: 14px; "
                                "min-width: 140px; max-width: 140px; }\n"
                                "#labelDate { font-weight: bold; font-size: 10px; padding-top: 0px; }\n"
                                "#labelWirelessStatus { min-width: 24px; max-width: 24px; image: "
                                "url(:/images/header-icons/wireless_disconnected_icon_22px_x_20px.png); }\n"
                                "#labelBatteryStatus { min-width: 24px; max-width: 24px; image: "
                                "url(:/images/header-icons/battery_icon_none_24px_x_20px.png); }\n"
                                "#frameMain { background: white; border: none; }\n"
                                "#frameBottom { border: none; min-height: 35px; max-height: 35px; margin-top: 0px; "
                                "background: white; }\n"
                                "#frameBottom QPushButton { font-weight: bold; font-size: 14px; color: white; border: "
                                "none; background: #7093b3; min-height: 35px; min-width: 100px; }\n"
                                "#frameBottom QPushButton:pressed { background: #7093b3; }\n";

const char* const MAIN_STYLE_SHEET =
    "QLabel { font-size: 24px; font-weight: bold; background: white; padding: 0px; }\n"
    "#frameA, #frameB, #frameC, #frameTotal { min-width: 114px; max-width: 114px; }\n"
    "#labelTitleA, #labelTitleB, #labelTitleC, #labelTitleTotal { font-size: 20px; font-weight: normal; "
    "border-bottom: 2px solid; }\n"
    "#widgetLiveChart { min-width: 400px; }\n";

// realPage() compares these with the class name in the meta-object, so they must match the
// qualified class names exactly. After a rename without a change here, realPage() would replace
// the page on each call and still return null.
const char* const CLASS_LIVE_CHART = "nivra_ui::LiveChartWidget";
const char* const CLASS_DETAIL_PAGE = "nivra_ui::PowerDetailPage";
const char* const CLASS_PIE_CHART_PAGE = "nivra_ui::PowerPieChartPage";

const char* const PF_ICON = ":/images/side-menu/inductive-capacitive-36x10-white.png";
const char* const PF_ICON_FOCUSED = ":/images/side-menu/inductive-capacitive-36x10-black.png";

// The table's rows: active, apparent, reactive power and power factor.
const model::MEASUREMENT RMS_ROWS[4] = {model::ACTIVE_POWER, model::APPARENT_POWER, model::REACTIVE_POWER,
                                        model::POWER_FACTOR_COMBINED};
const model::MEASUREMENT FUNDAMENTAL_ROWS[4] = {model::FUNDAMENTAL_ACTIVE_POWER, model::FUNDAMENTAL_APPARENT_POWER,
                                                model::FUNDAMENTAL_REACTIVE_POWER,
                                                model::FUNDAMENTAL_POWER_FACTOR_COMBINED};
// The column order of the whole screen: Form::columns, Form::titles and the measured[4] arrays use
// the same index, so 0 is channel A and 3 the total.
const model::CHANNEL COLUMNS[4] = {model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C, model::CHANNEL_TOTAL};

bool isLoadStudyWithNominalVoltage()
{
    // Without a front panel window the answer is false, and the callers treat the study as having
    // no nominal voltage.
    FrontPanelManager* window = FrontPanelManager::getInstance();
    return window && window->isLoadStudyWithNominalVoltage();
}

bool isDetailGroup(int group)
{
    // The four groups share one page of the stack; PowerDetailPage::setView() gets the table view
    // itself to tell them apart.
    return group >= 0 && group <= 3;
}

QLabel* namedLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QFrame* namedFrame(const QString& name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

QWidget* placeholder(const char* name, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A page of the form is a plain placeholder until it is first needed.
template <class Page> Page* realPage(QWidget*& slot, const char* className)
{
    // Takes the slot by reference, since the placeholder is replaced in it. Once the slot holds
    // the real page, later calls skip the exchange and return the same widget. Null means there is
    // no slot, no parent or no matching class, so callers test the result.
    if (!slot)
        return nullptr;
    if (qstrcmp(slot->metaObject()->className(), className) != 0) {
        QWidget* old = slot;
        QWidget* parent = old->parentWidget();
        if (!parent)
            return nullptr;
        if (QLayout* layout = parent->layout())
            layout->removeWidget(old);
        // The new page takes over the object name, which keeps style rules such as
        // #widgetLiveChart working. The slot is changed before the old widget is deleted, so that
        // it does not point to a dead one.
        auto* page = new Page(parent);
        page->setObjectName(old->objectName());
        slot = page;
        delete old;
        // The page is appended at the end of the layout. That is the placeholder's old position,
        // because each placeholder is the sole item in its layout.
        if (auto* box = qobject_cast<QBoxLayout*>(parent->layout()))
            box->addWidget(page, 0);
    }
    return qstrcmp(slot->metaObject()->className(), className) == 0 ? static_cast<Page*>(slot) : nullptr;
}

} // namespace

// The widgets of the screen. The pages live in frameMain; the three widget slots for chart, detail
// page and pie hold placeholders until realPage() exchanges them, so a pointer copied from a slot
// earlier may be stale.
struct PowerScreen::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* frameTop;
    QLabel* labelLoggerStatus;
    QLabel* labelTitle;
    QLabel* labelMidTitle;
    QLabel* labelDate;
    QLabel* labelWirelessStatus;
    QLabel* labelBatteryStatus;
    QStackedWidget* frameMain;
    QWidget* pageMeasureView;
    QFrame* framePowerValues;
    QFrame* columns[4];
    QLabel* titles[4];
    SimpleReadingWidget* readings[4][4]; // column, row
    QWidget* pageTrendView;
    QFrame* frameTrendView;
    QWidget* widgetLiveChart;
    QWidget* pageDetailView;
    QWidget* widgetPowerDetailPage;
    QWidget* pageEnergyView;
    QWidget* widgetPowerPieChartPage;
    QFrame* frameBottom;
    QPushButton* buttonF[4];

    void setupUi(QDialog* screen)
    {
        if (screen->objectName().isEmpty())
            screen->setObjectName(QStringLiteral("PowerScreen"));
        screen->resize(480, 272);
        screen->setMaximumSize(480, 272);
        QFont font(QStringLiteral("Tahoma"));
        font.setWeight(75);
        font.setStyleStrategy(QFont::PreferAntialias);
        screen->setFont(font);
        screen->setWindowTitle(QString());
        screen->setLayoutDirection(Qt::LeftToRight);
        screen->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        screen->setStyleSheet(QString::fromLatin1(STYLE_SHEET));

        verticalLayout = new QVBoxLayout(screen);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        frameTop = namedFrame(QStringLiteral("frameTop"), screen);
        frameTop->setMinimumHeight(20);
        frameTop->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        frameTop->setLineWidth(0);
        auto* horizontalLayout = new QHBoxLayout(frameTop);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(2);
        horizontalLayout->setContentsMargins(3, 0, 3, 0);
        labelLoggerStatus = namedLabel("labelLoggerStatus", frameTop);
        labelTitle = namedLabel("labelTitle", frameTop);
        labelMidTitle = namedLabel("labelMidTitle", frameTop);
        labelMidTitle->setAlignment(Qt::AlignCenter);
        labelDate = namedLabel("labelDate", frameTop);
        labelDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        labelWirelessStatus = namedLabel("labelWirelessStatus", frameTop);
        labelBatteryStatus = namedLabel("labelBatteryStatus", frameTop);
        horizontalLayout->addWidget(labelLoggerStatus);
        horizontalLayout->addWidget(labelTitle);
        horizontalLayout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        horizontalLayout->addWidget(labelMidTitle);
        horizontalLayout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout->addWidget(labelDate);
        horizontalLayout->addWidget(labelWirelessStatus);
        horizontalLayout->addWidget(labelBatteryStatus);
        verticalLayout->addWidget(frameTop);

        frameMain = new QStackedWidget(screen);
        frameMain->setObjectName(QStringLiteral("frameMain"));
        frameMain->setFrameShape(QFrame::StyledPanel);
        frameMain->setFrameShadow(QFrame::Raised);
        frameMain->setLineWidth(0);
        frameMain->setStyleSheet(QString::fromLatin1(MAIN_STYLE_SHEET));
        verticalLayout->addWidget(frameMain);

        // The order of these calls fixes the stack indexes that showViewPage() and
        // chooseTableView() use as plain numbers: 0 table, 1 trend, 2 detail page, 3 energy pie.
        setupMeasureView();
        setupTrendView();
        pageDetailView =
            singlePage("pageDetailView", "verticalLayout_7", widgetPowerDetailPage, "widgetPowerDetailPage");
        pageEnergyView =
            singlePage("pageEnergyView", "verticalLayout_9", widgetPowerPieChartPage, "widgetPowerPieChartPage");

        frameBottom = namedFrame(QStringLiteral("frameBottom"), screen);
        frameBottom->setMinimumHeight(35);
        frameBottom->setMaximumSize(480, 35);
        frameBottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        frameBottom->setLineWidth(0);
        auto* layout_2 = new QHBoxLayout(frameBottom);
        layout_2->setObjectName(QStringLiteral("layout_2"));
        layout_2->setSpacing(1);
        layout_2->setContentsMargins(0, 0, 0, 0);
        for (int key = 0; key < 4; ++key) {
            buttonF[key] = new QPushButton(frameBottom);
            buttonF[key]->setObjectName(QStringLiteral("buttonF%1").arg(key + 1));
            buttonF[key]->setMinimumSize(100, 35);
            buttonF[key]->setFont(font);
            // The soft keys take no keyboard focus, so pressing one does not pull it away from the
            // widget that has it.
            buttonF[key]->setFocusPolicy(Qt::NoFocus);
            buttonF[key]->setCheckable(false);
            buttonF[key]->setFlat(false);
            layout_2->addWidget(buttonF[key]);
        }
        // The texts set here are initial ones; updateSoftKeys() hands the buttons over together
        // with the keys of the current view.
        buttonF[0]->setText(QStringLiteral("Live Trend"));
        buttonF[1]->setText(QStringLiteral("Fundamental"));
        buttonF[3]->setText(QStringLiteral("Back"));
        verticalLayout->addWidget(frameBottom);
        frameMain->setCurrentIndex(0);
    }

    void setupMeasureView()
    {
        pageMeasureView = new QWidget;
        pageMeasureView->setObjectName(QStringLiteral("pageMeasureView"));
        auto* verticalLayout_2 = new QVBoxLayout(pageMeasureView);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 7, 0, 6);
        framePowerValues = namedFrame(QStringLiteral("framePowerValues"), pageMeasureView);
        auto* layout_3 = new QHBoxLayout(framePowerValues);
        layout_3->setObjectName(QStringLiteral("layout_3"));
        layout_3->setSpacing(5);
        layout_3->setContentsMargins(2, 5, 1, 0);
        // The names become part of the object names, frameA or labelTitleTotal for example, which
        // the rules in MAIN_STYLE_SHEET select by. Renaming one here would drop its column's fixed
        // width and title style.
        const char* const names[] = {"A", "B", "C", "Total"};
        for (int column = 0; column < 4; ++column) {
            const QString name = QString::fromLatin1(names[column]);
            columns[column] = namedFrame(QStringLiteral("frame") + name, framePowerValues);
            if (column == 0)
                columns[column]->setMaximumWidth(114);
            auto* columnLayout = new QVBoxLayout(columns[column]);
            columnLayout->setObjectName(QStringLiteral("verticalLayout_%1").arg(column + 3));
            columnLayout->setSpacing(15);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            titles[column] = new QLabel(name, columns[column]);
            titles[column]->setObjectName(QStringLiteral("labelTitle") + name);
            titles[column]->setMinimumWidth(108);
            titles[column]->setMaximumWidth(108);
            titles[column]->setAlignment(Qt::AlignCenter);
            columnLayout->addWidget(titles[column], 0, Qt::AlignHCenter);
            for (int row = 0; row < 4; ++row) {
                readings[column][row] = new SimpleReadingWidget(columns[column]);
                readings[column][row]->setObjectName(QStringLiteral("widgetReading%1%2").arg(name).arg(row + 1));
                // The default margins leave a value no room in the 114 px columns.
                readings[column][row]->dropLayoutMargins();
                columnLayout->addWidget(readings[column][row]);
            }
            layout_3->addWidget(columns[column]);
        }
        verticalLayout_2->addWidget(framePowerValues);
        verticalLayout_2->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        frameMain->addWidget(pageMeasureView);
    }

    void setupTrendView()
    {
        pageTrendView = new QWidget;
        pageTrendView->setObjectName(QStringLiteral("pageTrendView"));
        auto* verticalLayout_8 = new QVBoxLayout(pageTrendView);
        verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
        verticalLayout_8->setSpacing(0);
        verticalLayout_8->setContentsMargins(0, 0, 0, 0);
        frameTrendView = namedFrame(QStringLiteral("frameTrendView"), pageTrendView);
        frameTrendView->setLineWidth(0);
        auto* horizontalLayout1 = new QHBoxLayout(frameTrendView);
        horizontalLayout1->setObjectName(QStringLiteral("horizontalLayout1"));
        horizontalLayout1->setSpacing(0);
        horizontalLayout1->setContentsMargins(0, 0, 0, 0);
        widgetLiveChart = placeholder("widgetLiveChart", frameTrendView);
        horizontalLayout1->addWidget(widgetLiveChart);
        verticalLayout_8->addWidget(frameTrendView);
        frameMain->addWidget(pageTrendView);
    }

    // Builds a page that holds one placeholder and appends it to the stack, so the order of calls
    // decides its index. The page is returned; the placeholder goes out through the reference, as
    // the slot for realPage().
    QWidget* singlePage(const char* pageName, const char* layoutName, QWidget*& widget, const char* widgetName)
    {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(pageName));
        auto* layout = new QVBoxLayout(page);
        layout->setObjectName(QString::fromLatin1(layoutName));
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        widget = placeholder(widgetName, page);
        layout->addWidget(widget);
        frameMain->addWidget(page);
        return page;
    }
};

PowerScreen::PowerScreen(ViewHost& host)
    : ReadingScreenBase(host)
    , m_form(new Form)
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
    // The form has to stand before this point, because the setup and the cell loop below work on
    // its widgets.
    initialize(VIEW_RMS_TABLE);
    // Cells are numbered down the columns: cell 6 is 6 / 4 = column 1 and 6 % 4 = row 2, channel
    // B's reactive power. updateTableCells() derives the row in the same way.
    for (int cell = 0; cell < CELL_COUNT; ++cell) {
        const int column = cell / 4;
        const int row = cell % 4;
        m_cells[cell].channel = COLUMNS[column];
        SimpleReadingWidget* widget = m_form->readings[column][row];
        m_entries[cell].widget = widget;
        // Followers are shown and hidden with the cell's availability, so the reading widget is
        // its own first follower.
        m_entries[cell].followers = {widget};
        // A column whose apparent power is not measured loses its title.
        if (row == 1)
            m_entries[cell].followers.append(m_form->titles[column]);
        widget->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
        // Rows 0 to 2 are powers and need room for a unit; row 3 is the power factor, which has
        // none.
        if (row < 3)
            widget->setUnitFrameWidth(32);
    }
    // From here on every cell has its widget. Until then updateTableCells() and updateLiveData()
    // hold back the refresh, which would go through the unset widget pointers.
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
    // A cell number out of range gives MEASUREMENT_NONE instead of reading past the array;
    // isCellAvailable() answers false in the same case.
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

void PowerScreen::showViewPage(int view)
{
    switch (view) {
    case VIEW_RMS_TABLE:
    case VIEW_FUNDAMENTAL_TABLE: {
        // The order matters. The readings must exist before values are taken into them, and the
        // table view must be chosen before the menu and the page are filled from it.
        // chooseTableView() also reads the stack's current index to learn which page is being
        // left, so the index may change only at the end.
        initializeReadings();
        chooseTableView(false);
        updateLiveData();
        updateSideMenu();
        updateTablePage();
        // Asked after chooseTableView(), which may have changed the table view. Group 7 has no
        // page and leaves the stack as it is.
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
        // The chart is chosen from the table view that updateTablePage() remembered, not from the
        // view number alone: coming from the reactive power page opens the reactive power chart.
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

void PowerScreen::updateReadingRanges()
{
    // The readings are created here too, because a changed DSP configuration leads straight to
    // this method without initializeReadings().
    createReadings({&m_power, &m_fundamental});
    updateRanges({&m_power, &m_fundamental});
}

void PowerScreen::measuredApparentPower(bool measured[4]) const
{
    // Whether a channel is measured at all shows in its apparent power.
    const model::MEASUREMENT apparent =
        m_currentView == VIEW_FUNDAMENTAL_TABLE ? model::FUNDAMENTAL_APPARENT_POWER : model::APPARENT_POWER;
    const KOVA_DSP_CONFIG config = dspConfiguration();
    for (int column = 0; column < 4; ++column)
        measured[column] = model::Measured::isMeasurementAvailable(apparent, COLUMNS[column], config);
}

// Picks the table view for the current view in three steps: a fallback from the study and the
// wiring, the list of views valid for them, and a candidate from what the user saw last. The
// candidate wins if it is in the list. With reset the third step is skipped and the fallback is
// taken.
void PowerScreen::chooseTableView(bool reset)
{
    using namespace model;
    const int view = m_currentView;
    const bool table = view == VIEW_RMS_TABLE || view == VIEW_FUNDAMENTAL_TABLE;
    const bool rms = view == VIEW_RMS_TABLE;
    // The fundamental table views lie four above their RMS twins.
    const int offset = rms ? 0 : 4;
    bool measured[4];
    measuredApparentPower(measured);
    const bool a = measured[0];
    const bool t = measured[3];
    const bool energy = isEnergyStudy();

    // Views other than the two tables skip the block below and end up with 16, the RMS table.
    int fallback = 16;
    QList<int> valid;
    if (table) {
        // Apparent power and view 19, apparent energy, are valid in any study; the rest is added
        // for an energy study.
        valid = {1 + offset, 19};
        // First match wins: a load study with nominal voltage shows apparent power, a missing
        // total leads to channel A's page, a missing channel A to the total's page, and otherwise
        // the whole table is shown. For the fundamental view without a measured total that is 8 +
        // 4 = 12.
        if (isLoadStudyWithNominalVoltage())
            fallback = 1 + offset;
        else if (!t)
            fallback = 8 + offset;
        else if (!a)
            fallback = 11 + offset;
        else
            fallback = !rms && energy ? 17 : 16;
        if (energy) {
            valid << 0 + offset << 2 + offset << 3 + offset << 18 << 20;
            // One view per measured channel, in the order of COLUMNS: the total, index 3, is view
            // 11 for RMS and 15 for fundamental.
            for (int channel = 0; channel < 4; ++channel)
                if (measured[channel])
                    valid << 8 + offset + channel;
            // The whole table needs both channel A and the total, as does its entry in the side
            // menu.
            if (t && a)
                valid << (rms ? 16 : 17);
        }
    }

    int chosen = fallback;
    if (!reset && table) {
        const int current = getCurrentTableView();
        int candidate = fallback;
        // The stack still shows the page being left, and that decides where the candidate comes
        // from.
        switch (m_form->frameMain->currentIndex()) {
        case 3:
            // The energy views are common to RMS and fundamental, so the number is taken over
            // without a shift.
            candidate = current;
            break;
        case 1: {
            // Back from the trend: a channel or the whole table as it was, a
            // quantity as the chart last shown.
            const int remembered = rms ? m_rmsTableView : m_fundamentalTableView;
            const int group = tableViewGroup(remembered);
            // Groups 2 and 3 are the channel pages, 4 and 5 the whole tables; a trend chart says
            // nothing about them, so the remembered view returns as it was.
            if (group == (rms ? 2 : 3) || group == (rms ? 4 : 5)) {
                candidate = remembered;
            } else if (group == (rms ? 0 : 1)) {
                // The chart's distance from the first of its five gives the quantity. The third
                // fundamental chart has distance 2 and leads to view 4 + 2 = 6; distances 3 and 4,
                // both power factor charts, lead to 7. A chart outside the five leaves the
                // fallback.
                const int chart = rms ? m_rmsTrendChart : m_fundamentalTrendChart;
                const int first = rms ? chart::CHART_ACTIVE_POWER : chart::CHART_FUNDAMENTAL_ACTIVE_POWER;
                // Each power chart shows one quantity; both power factor
                // charts belong to the power factor's table view.
                if (chart >= first && chart <= first + 4)
                    candidate = offset + std::min(chart - first, 3);
            }
            break;
        }
        default:
            // From a table or detail page, a switch between RMS and fundamental keeps what was
            // shown: view 9 becomes 13 and back, 16 becomes 17 and back. The start value 21 fails
            // this test and leaves the fallback.
            if (current >= 0 && current <= 20) {
                candidate = current;
                const bool rmsTwin = current <= 3 || (current >= 8 && current <= 11) || current == 16;
                const bool fundamentalTwin =
                    (current >= 4 && current <= 7) || (current >= 12 && current <= 15) || current == 17;
                if (rms && fundamentalTwin)
                    candidate = current == 17 ? 16 : current - 4;
                else if (!rms && rmsTwin)
                    candidate = current == 16 ? 17 : current + 4;
            }
            break;
        }
        // A candidate from an earlier wiring or study may no longer be measured, so it has to be
        // in the list; the fallback itself is not checked against it.
        chosen = valid.contains(candidate) ? candidate : fallback;
    }
    setTableView(chosen);
}

void PowerScreen::updateSideMenu()
{
    SideSelector* menu = getSideSelector();
    if (!menu)
        return;
    // Cleared before the study is looked at, so a view and study without entries leave an empty
    // menu, and updateSoftKeys() then offers no menu key on a table view.
    menu->clearItems();
    using namespace model;
    const int view = m_currentView;
    bool measured[4];
    measuredApparentPower(measured);
    const bool energy = isEnergyStudy();
    // Shared by the RMS and the fundamental table, since the energy entries are the same for both.
    const auto energies = [menu] {
        menu->addItem(QStringLiteral("kWh"), 39);
        menu->addItem(QStringLiteral("kVAh"), 40);
        menu->addItem(QStringLiteral("kvarh"), 41);
    };
    if ((view == VIEW_RMS_TABLE || view == VIEW_FUNDAMENTAL_TABLE) && energy) {
        const bool rms = view == VIEW_RMS_TABLE;
        // For the table entries the id is the table view number plus 21: kVA has 22 for RMS view 1
        // and 26 for fundamental view 5, and kWh has 39 for view 18. Channels start at 29 and 33
        // by the same count.
        const int first = rms ? 21 : 25;
        // The quantity entries compare the channels and the total, so they are offered when
        // channel A and the total are both measured. Channel entries go by their own channel
        // alone.
        if (measured[0] && measured[3]) {
            menu->addItem(tr("All", "PowerScreen"), rms ? 37 : 38);
            menu->addItem(QStringLiteral("kW"), first);
            menu->addItem(QStringLiteral("kVA"), first + 1);
            menu->addItem(QStringLiteral("kvar"), first + 2);
            menu->addItem(rms ? tr("PF", "PowerScreen") : tr("DPF", "PowerScreen"), first + 3);
        }
        for (int column = 0; column < 4; ++column)
            if (measured[column])
                menu->addItem(channelText(Measured::getMeasurementChannel(COLUMNS[column])), (rms ? 29 : 33) + column);
        energies();
    } else if ((view == VIEW_RMS_TABLE || view == VIEW_FUNDAMENTAL_TABLE) && isLoadStudyWithNominalVoltage()) {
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

void PowerScreen::updateSoftKeys()
{
    // Keys that no branch below fills stay as SoftKey's default; the third key, keys[2], is among
    // them in every view.
    SoftKey keys[4];
    const bool energy = isEnergyStudy();
    const bool energyPage = tableViewGroup(getCurrentTableView()) == 6;
    const SideSelector* menu = getSideSelector();
    // Counts the entries that updateSideMenu() put in, so the menu has to be filled before the
    // keys. One entry or none gives nothing to choose, and the menu key is left out.
    const bool menuWorthOpening = menu && menu->itemCount() > 1;
    switch (m_currentView) {
    case VIEW_RMS_TABLE:
    case VIEW_FUNDAMENTAL_TABLE:
        // The energy page offers a reset in place of the trend and the change between RMS and
        // fundamental, since its views belong to neither.
        if (energyPage) {
            keys[1] = {tr("Reset", "PowerScreen"), VIEW_RESET};
        } else if (m_currentView == VIEW_RMS_TABLE) {
            keys[0] = {tr("Live\nTrend", "PowerScreen"), VIEW_RMS_TREND};
            // A load study gets no key to the fundamental table from here, while the fundamental
            // table keeps its way back to RMS.
            if (energy)
                keys[1] = {tr("Fundamental", "PowerScreen"), VIEW_FUNDAMENTAL_TABLE};
        } else {
            keys[0] = {tr("Live\nTrend", "PowerScreen"), VIEW_FUNDAMENTAL_TREND};
            keys[1] = {tr("RMS", "PowerScreen"), VIEW_RMS_TABLE};
        }
        if (menuWorthOpening)
            keys[3] = {tr("Show Menu", "PowerScreen"), VIEW_SHOW_MENU};
        break;
    case VIEW_RMS_TREND:
    case VIEW_FUNDAMENTAL_TREND:
        keys[0] = {tr("Table", "PowerScreen"),
                   m_currentView == VIEW_RMS_TREND ? VIEW_RMS_TABLE : VIEW_FUNDAMENTAL_TABLE};
        keys[1] = {tr("Reset", "PowerScreen"), VIEW_RESET};
        // In a trend view updateSideMenu() adds entries for an energy study alone, so the study is
        // tested here instead of the item count.
        if (energy)
            keys[3] = {tr("Show Menu", "PowerScreen"), VIEW_SHOW_MENU};
        break;
    default:
        break;
    }
    setViewSoftKeys(keys, m_form->buttonF);
}

void PowerScreen::updateTitle()
{
    QString title;
    // Even groups are the RMS pages and the energy pie, odd ones up to 5 the fundamental pages,
    // which get the addition after the colon. Group 7 leaves the title empty.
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
        setChannelLabel(m_form->titles[column], COLUMNS[column]);
}

// Fills the page that belongs to the current table view, without switching the stack, and then
// remembers the view. Detail page and pie are created here on first use.
void PowerScreen::updateTablePage()
{
    const int tableView = getCurrentTableView();
    const int group = tableViewGroup(tableView);
    if (isDetailGroup(group)) {
        if (PowerDetailPage* page = detailPage()) {
            page->setView(tableView);
            page->updateValues(&m_power, &m_fundamental);
        }
    } else if (group == 4 || group == 5) {
        updateTableCells();
    } else if (group == 6) {
        // Group 6 covers the views 18 to 20, so the index below runs from 0 to 2, in the order
        // active, apparent and reactive energy.
        static const model::MEASUREMENT ENERGIES[] = {model::ACTIVE_ENERGY, model::APPARENT_ENERGY,
                                                      model::REACTIVE_ENERGY};
        PowerPieChartPage* page = pieChartPage();
        FrontPanelManager* window = FrontPanelManager::getInstance();
        if (page) {
            page->setMeasurementType(ENERGIES[tableView - 18]);
            if (window)
                page->updateValues(window->getLiveEnergyReadings());
        }
    }
    // RMS and fundamental are remembered apart, and a trend view changes neither.
    // checkTrendChart() picks the chart from these, and chooseTableView() uses them on the way
    // back from a trend.
    if (m_currentView == VIEW_RMS_TABLE)
        m_rmsTableView = tableView;
    else if (m_currentView == VIEW_FUNDAMENTAL_TABLE)
        m_fundamentalTableView = tableView;
}

void PowerScreen::updateTableCells()
{
    const int tableView = getCurrentTableView();
    // With another table view the cells keep the types they had; the channels were fixed in the
    // constructor.
    if (tableView == 16 || tableView == 17) {
        const model::MEASUREMENT* rows = tableView == 16 ? RMS_ROWS : FUNDAMENTAL_ROWS;
        for (int cell = 0; cell < CELL_COUNT; ++cell)
            m_cells[cell].type = rows[cell % 4];
    }
    // Types first, then availability from type and channel, then visibility: each step reads what
    // the one before it wrote. A column title follows its apparent power cell, so it disappears
    // with that cell even if another row is available.
    const KOVA_DSP_CONFIG config = dspConfiguration();
    for (ShownReading& cell : m_cells)
        cell.available = model::Measured::isMeasurementAvailable(cell.type, cell.channel, config);
    for (int cell = 0; cell < CELL_COUNT; ++cell)
        for (QWidget* widget : qAsConst(m_entries[cell].followers))
            widget->setVisible(m_cells[cell].available);
    if (m_tableReady)
        refreshTableWidgets();
}

void PowerScreen::refreshTableWidgets()
{
    // Both sets of readings are handed over for each cell; its type and channel name the reading
    // to show, so the same loop serves the RMS and the fundamental table.
    for (int cell = 0; cell < CELL_COUNT; ++cell)
        m_entries[cell].widget->updateFromContainers(
            model::Measured::getReading(m_cells[cell].type, m_cells[cell].channel), &m_power, &m_fundamental);
}

void PowerScreen::takeLiveValues()
{
    // Without a live buffer the readings keep the values taken last. Otherwise both sets are
    // filled from one snapshot, so RMS and fundamental values belong to the same record.
    const LiveReadingsBuffer* buffer = LiveReadingsBuffer::getInstance();
    if (!buffer)
        return;
    takeLiveRecord(model::BufferTable::snapshot<LiveReadingsBuffer>(DEFAULT_METERS_ENERGY), {&m_power, &m_fundamental});
}

void PowerScreen::updateLiveData()
{
    // Only while a table page is on show.
    if (!m_form->pageMeasureView->isVisible() && !m_form->pageDetailView->isVisible() &&
        !m_form->pageEnergyView->isVisible())
        return;
    const int tableView = getCurrentTableView();
    // The start value 21 and the trend views end here; the tests below can then split 0 to 20 from
    // the top down: 18 and up the pie, 16 and 17 the table, the rest the detail page.
    if ((m_currentView != VIEW_RMS_TABLE && m_currentView != VIEW_FUNDAMENTAL_TABLE) || tableView < 0 || tableView > 20)
        return;
    if (tableView >= 18) {
        // Energies come from the front panel window and not from the live record, so
        // takeLiveValues() is not needed in this branch.
        FrontPanelManager* window = FrontPanelManager::getInstance();
        if (PowerPieChartPage* page = pieChartPage())
            if (window)
                page->updateValues(window->getLiveEnergyReadings());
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

void PowerScreen::createCharts(bool force)
{
    // The flag is static and thus shared by all instances of the screen: the charts are built once
    // per process unless force asks for a rebuild.
    static bool s_created = false;
    if (s_created && !force)
        return;
    liveChartBuilder().buildPowerCharts(topCharts(), bottomCharts());
    s_created = true;
}

void PowerScreen::showCurrentTrendChart()
{
    // An energy study shows the chart remembered for the view, after checkTrendChart() has brought
    // it in line with the table. A load study with nominal voltage has apparent power as its one
    // chart. In any other case CHART_NONE is passed on.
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

void PowerScreen::checkTrendChart()
{
    // Spans the RMS and the fundamental charts together. It weeds out values that are no power
    // chart; rememberTrendChart() is what keeps the two kinds apart.
    const auto inRange = [](chart::CHART c) { return c >= chart::CHART_ACTIVE_POWER && c <= chart::CHART_DPF_FR; };
    if (m_currentView == VIEW_RMS_TREND) {
        // A quantity page dictates its chart: remembered view 2 gives reactive power. Channel
        // pages and the whole table, 8 and up, show several quantities, so the chart used last
        // stays.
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
        // Reached with an unusable chart when the table view names no quantity, for instance on
        // the first trend opened from the whole table; active power is the default.
        if (!inRange(m_rmsTrendChart))
            m_rmsTrendChart = chart::CHART_ACTIVE_POWER;
    } else if (m_currentView == VIEW_FUNDAMENTAL_TREND) {
        // The same choice for the fundamental set, whose quantity views are 4 to 7.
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
        case 7:
            // As for the RMS power factor, the chart changes only if it is neither of the two that
            // belong to view 7.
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

void PowerScreen::rememberTrendChart(chart::CHART chart)
{
    // The range of the chart decides which memory it goes to, independent of the current view; a
    // chart outside both ranges is ignored.
    if (chart >= chart::CHART_ACTIVE_POWER && chart <= chart::CHART_PF_FR)
        m_rmsTrendChart = chart;
    else if (chart >= chart::CHART_FUNDAMENTAL_ACTIVE_POWER && chart <= chart::CHART_DPF_FR)
        m_fundamentalTrendChart = chart;
}

void PowerScreen::updateLiveTrendData()
{
    // A hidden trend page costs no work. showViewPage() calls this before it switches the stack,
    // so on the way from a table the call ends here.
    if (!m_form->pageTrendView->isVisible() ||
        (m_currentView != VIEW_RMS_TREND && m_currentView != VIEW_FUNDAMENTAL_TREND))
        return;
    if (LiveChartWidget* chart = liveChart())
        chart->updateTrend();
    updateTrendLegend();
}

void PowerScreen::updateTrendLegend()
{
    // The legend shows the newest values, so they are taken before it is filled; the chart's own
    // update does not bring them into m_power and m_fundamental.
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
    // An empty QStackedWidget reports -1; that and any index beyond the four pages count as the
    // table page.
    return page >= 0 && page <= 3 ? page : 0;
}

void PowerScreen::onUpdatedDspConfiguration()
{
    // The table view comes first because title and page are derived from it. It is reset, since
    // the new wiring may not measure what was on show, and the ranges are renewed before the page
    // is filled from the readings.
    chooseTableView(true);
    updateTitle();
    updateReadingRanges();
    updateTablePage();
}

void PowerScreen::onUpdatedInstrumentConfiguration()
{
    refreshChartChannels();
}

LiveChartWidget* PowerScreen::liveChart()
{
    // Created on the first call, which may come from a live update; the result can be null.
    return realPage<LiveChartWidget>(m_form->widgetLiveChart, CLASS_LIVE_CHART);
}

PowerDetailPage* PowerScreen::detailPage()
{
    return realPage<PowerDetailPage>(m_form->widgetPowerDetailPage, CLASS_DETAIL_PAGE);
}

PowerPieChartPage* PowerScreen::pieChartPage()
{
    return realPage<PowerPieChartPage>(m_form->widgetPowerPieChartPage, CLASS_PIE_CHART_PAGE);
}

} // namespace nivra_ui
