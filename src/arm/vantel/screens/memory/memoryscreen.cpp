#include "screens/memory/memoryscreen.h"

#include "formatting/datetimeformatting.h"
#include "model/buffers/buffertable.h"
#include "screens/memory/memorycurrencypage.h"
#include "screens/memory/memorydateformatpage.h"
#include "screens/memory/memorydatetimepage.h"
#include "screens/memory/memoryinfoscreenpage.h"
#include "screens/memory/memorylanguagepage.h"
#include "screens/memory/memorylicensespage.h"
#include "screens/memory/memorymainpage.h"
#include "screens/memory/memoryphasecolorspage.h"
#include "screens/memory/memoryscreenshotlistpage.h"
#include "screens/memory/memorysessionlistpage.h"
#include "screens/memory/memorytimezonepage.h"
#include "screens/memory/memoryversioninfopage.h"
#include "screens/memory/memorywlanconfiguration.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "views/pagenames.h"
#include "views/stovikrequests.h"
#include "widgets/formwidgets.h"
#include "widgets/pageonfirstuse.h"
#include "widgets/selectionbutton.h"

#include "screens/memory/touchscreencalibrationpage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The pages' form names and the names of their content; an empty content
// name is a page whose content the screen builds itself.
constexpr PageName PAGE_NAMES[] = {
    {MemoryScreen::PAGE_MEMORY, "pageMemory", "widgetMemoryMain"},
    {MemoryScreen::PAGE_LOGGING_SESSIONS, "pageLoggingSessions", "widgetLoggingSessions"},
    {MemoryScreen::PAGE_SCREENSHOTS, "pageSavedScreens", "widgetScreenshots"},
    {MemoryScreen::PAGE_SAVED_SETUPS, "pageSavedSetups", ""},
    {MemoryScreen::PAGE_INSTRUMENT_SETTINGS, "pageInstrumentSettings", "frameInstrumentSettings"},
    {MemoryScreen::PAGE_TOOLS, "pageTools", ""},
    {MemoryScreen::PAGE_LANGUAGE, "pageLanguage", "widgetLanguagePage"},
    {MemoryScreen::PAGE_PHASE_COLORS, "pagePhaseColors", "widgetPhaseColorsPage"},
    {MemoryScreen::PAGE_TIME_ZONE, "pageTimeZone", "widgetTimeZonePage"},
    {MemoryScreen::PAGE_DATE_FORMAT, "pageDateFormat", "widgetDateFormatPage"},
    {MemoryScreen::PAGE_DATE_TIME, "pageSetDateTime", "widgetDateTimePage"},
    {MemoryScreen::PAGE_CURRENCY, "pageCurrency", "widgetCurrencyPage"},
    {MemoryScreen::PAGE_INFO, "pageInfoScreen", "widgetInfoScreen"},
    {MemoryScreen::PAGE_LICENSES, "pageLicenses", "widgetLicenses"},
    {MemoryScreen::PAGE_VERSIONS, "pageFwVersions", "widgetFwVersions"},
    {MemoryScreen::PAGE_WLAN, "pageWlanConfiguration", "widgetWlanConfiguration"},
    {MemoryScreen::PAGE_TOUCH_CALIBRATION, "page", "widgetTouchScreenCalibration"},
};
static_assert(namesEveryPageOnce(PAGE_NAMES, MemoryScreen::PAGE_COUNT), "a page without its names");

const char* const SCREEN_STYLE_SHEET =
    "#labelTitle, #labelMidTitle { font-size: 14px; font-weight: bold; }\n"
    "#frameMain { background-color: white; }\n"
    "#frameBottom QPushButton { min-width: 100px; min-height: 35px; }\n"
    "#pageTools { background-color: #dadee0; }\n"
    "#frameInstrumentSettings QLabel { font-size: 14px; font-weight: normal; padding-right: 5px; }\n"
    "#frameInstrumentSettings QPushButton { font-size: 14px; font-weight: bold; color: black; "
    "background-color: white; text-align: left; padding: 3px 5px 3px 5px; border: none; }\n"
    "#frameInstrumentSettings QPushButton:focus { background-color: #ffc20f; "
    "background-image: url(:/images/vertical-arrows-black-on-orange.png); "
    "background-repeat: no-repeat; background-position: right center; }\n"
    "#labelToolsTitle { font-size: 16px; }\n"
    "#frameTools { border: 1px solid black; background-color: white; }\n"
    "#frameTools QPushButton { font-size: 16px; text-align: left; padding: 4px 8px; border: none; "
    "background-color: white; }\n"
    "#frameTools QPushButton:focus { background-color: #ffc20f; "
    "background-image: url(:/images/vertical-arrows-black-on-orange.png); "
    "background-repeat: no-repeat; background-position: right center; }\n";

// A Wi-Fi button hidden while it held the remembered focus gets it back
// when the interface returns, once.
bool wlanButtonHiddenWithFocus = false;

// The form's own texts keep the form's translation context.
QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryScreen", text);
}

// The settings page's rows: grid row, names, label text and the page its
// button opens. The lock password's row stays hidden.
const struct
{
    int row;
    const char* label;
    const char* button;
    const char* text;
    int code;
} SETTING_ROWS[7] = {
    {1, "labelLanguage", "valueButtonLanguage", "Language:", MemoryScreen::PAGE_LANGUAGE},
    {3, "labelPhaseLabels", "valueButtonPhaseLabels", "Phases:", MemoryScreen::PAGE_PHASE_COLORS},
    {4, "labelTimeZone", "valueButtonTimeZone", "Time Zone:", MemoryScreen::PAGE_TIME_ZONE},
    {5, "labelDateFormat", "valueButtonDateFormat", "Date Format:", MemoryScreen::PAGE_DATE_FORMAT},
    {6, "labelSetDateTime", "valueButtonSetDateTime", "Time:", MemoryScreen::PAGE_DATE_TIME},
    {7, "labelCurrency", "valueButtonCurrency", "Currency:", MemoryScreen::PAGE_CURRENCY},
    {8, "labelLockPassword", "valueButtonLockPassword", "Lock Password:", MemoryScreen::ACTION_NOTHING},
};
enum { ROW_LANGUAGE, ROW_PHASES, ROW_TIME_ZONE, ROW_DATE_FORMAT, ROW_TIME, ROW_CURRENCY, ROW_LOCK };

const int WIZARD_STEP_COUNT = MemoryScreen::PAGE_CURRENCY - MemoryScreen::PAGE_LANGUAGE + 1;

} // namespace

MemoryScreen::MemoryScreen(ViewHost& host)
    : BaseView(host)
    , m_mainPage(nullptr)
    , m_pageChildren{}
    , m_labelSavedSetupsDraft(nullptr)
    , m_settingLabels{}
    , m_settingButtons{}
    , m_labelToolsTitle(nullptr)
    , m_frameTools(nullptr)
    , m_buttonInstrumentInformation(nullptr)
    , m_buttonTouchScreenCalibration(nullptr)
    , m_buttonWlanConfiguration(nullptr)
    , m_buttonCopyInternalData(nullptr)
    , m_buttonResetToFactoryDefaults(nullptr)
    , m_buttonFirmwareUpdate(nullptr)
    , m_wizardActive(false)
    , m_calibrationOnce(false)
    , m_toolsFocusButton(nullptr)
    , m_settingsFocusButton(nullptr)
{
    ViewFormLayout layout;
    layout.stackedPages = true;
    m_form.setupUi(this, QStringLiteral("MemoryScreen"), QString::fromLatin1(SCREEN_STYLE_SHEET), layout);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_form.labelMidTitle->setAlignment(Qt::AlignCenter);
    for (int page = 0; page < PAGE_COUNT; ++page) {
        QWidget* holder = namedWidget(m_form.pages, QString::fromLatin1(pageName(PAGE_NAMES, page).holder));
        if (page == PAGE_TOOLS) {
            buildToolsPage(holder);
        } else if (page == PAGE_INSTRUMENT_SETTINGS) {
            buildSettingsPage(holder);
        } else if (page == PAGE_SAVED_SETUPS) {
            auto* row = new QHBoxLayout(holder);
            m_labelSavedSetupsDraft = namedLabel(holder, QStringLiteral("labelSavedSetupsDraft"));
            m_labelSavedSetupsDraft->setAlignment(Qt::AlignCenter);
            row->addWidget(m_labelSavedSetupsDraft);
        } else {
            QWidget* child = nullptr;
            if (page == PAGE_MEMORY) {
                m_mainPage = new MemoryMainPage(holder);
                child = m_mainPage;
            } else {
                child = new QWidget(holder);
            }
            m_pageChildren[page] = holdPage(holder, child, QString::fromLatin1(pageName(PAGE_NAMES, page).child));
        }
        m_form.pages->addWidget(holder);
    }
    retranslateUi();
    initStatusBar();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);

    connect(this, &BaseView::softKeyActionChosen, this, &MemoryScreen::showPage);
    connect(m_mainPage, &MemoryMainPage::saveToUsbClicked, this, &MemoryScreen::processSaveToUsb);
    // The overview's figures follow the status bar's clock while it shows.
    host.onStatusBarClockTick(m_mainPage, [page = m_mainPage] { page->updateAllStatisticsPeriodically(); });
    connect(m_buttonInstrumentInformation, &QPushButton::released, this, &MemoryScreen::showVersions);
    connect(m_buttonTouchScreenCalibration, &QPushButton::released, this, &MemoryScreen::touchScreenCalibration);
    connect(m_buttonWlanConfiguration, &QPushButton::released, this, &MemoryScreen::wlanConfiguration);
    connect(m_buttonCopyInternalData, &QPushButton::released, this, &MemoryScreen::copyInternalData);
    connect(m_buttonResetToFactoryDefaults, &QPushButton::released, this, &MemoryScreen::resetToFactoryDefaults);
    connect(m_buttonFirmwareUpdate, &QPushButton::released, this, &MemoryScreen::updateFirmware);
    if (NetworkInterfaceBuffer* buffer = NetworkInterfaceBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &MemoryScreen::showWlanConfiguration);
    if (InstrumentConfigBuffer* buffer = InstrumentConfigBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &MemoryScreen::updateIntrumentSettings);
    host.onStatusBarClockTick(this, [this] { refreshDateTime(true); });
    connect(qApp, &QApplication::focusChanged, this, &MemoryScreen::backupSettingsOptionFocus);
    showWlanConfiguration();
    updateIntrumentSettings();
    showPage(PAGE_MEMORY);
}

void MemoryScreen::buildSettingsPage(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    QFrame* frame = namedFrame(page, QStringLiteral("frameInstrumentSettings"));
    m_pageChildren[PAGE_INSTRUMENT_SETTINGS] = frame;
    column->addWidget(frame);
    auto* grid = new QGridLayout(frame);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 10, 0);
    grid->addItem(new QSpacerItem(140, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    for (int index = 0; index < ROW_LOCK + 1; ++index) {
        const auto& row = SETTING_ROWS[index];
        QLabel* label = namedLabel(frame, QString::fromLatin1(row.label));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPushButton* button = index == ROW_PHASES ? new SelectionButton(frame) : new QPushButton(frame);
        button->setObjectName(QString::fromLatin1(row.button));
        button->setFocusPolicy(index == ROW_PHASES ? Qt::WheelFocus : Qt::StrongFocus);
        grid->addWidget(label, row.row, 0);
        grid->addWidget(button, row.row, 1);
        const int code = row.code;
        connect(button, &QPushButton::released, this, [this, code] { showPage(code); });
        m_settingLabels[index] = label;
        m_settingButtons[index] = button;
    }
    auto* phases = static_cast<SelectionButton*>(m_settingButtons[ROW_PHASES]);
    connect(phases, &SelectionButton::gotFocus, this, &MemoryScreen::focusedPhaseLabelsIcon);
    connect(phases, &SelectionButton::lostFocus, this, &MemoryScreen::unfocusedPhaseLabelsIcon);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 9, 0);
    // The instrument has no lock password to change here.
    m_settingLabels[ROW_LOCK]->hide();
    m_settingButtons[ROW_LOCK]->hide();
}

void MemoryScreen::updateIntrumentSettings()
{
    using namespace nivra_system;
    const INSTRUMENT_CONFIG config = model::BufferTable::snapshot<InstrumentConfigBuffer>(DEFAULT_INSTRUMENT_CONFIG);
    setTextWhenDifferent(m_settingButtons[ROW_LANGUAGE], languageName(QLocale::Language(config.language)));
    QPushButton* phases = m_settingButtons[ROW_PHASES];
    showPhaseLabelsIcon(phases->hasFocus());
    setTextWhenDifferent(phases, regionSuffixText(config.colorScheme));
    setTextWhenDifferent(m_settingButtons[ROW_TIME_ZONE], wideFieldText(config.timeZone));
    setTextWhenDifferent(
        m_settingButtons[ROW_DATE_FORMAT],
        QStringLiteral("%1, %2").arg(dateFormatText(config.dateFormat), clockFormatText(config.clockFormat)));
    refreshDateTime(false);
    setTextWhenDifferent(m_settingButtons[ROW_CURRENCY], config.currency == CURRENCY_CUSTOM
                                                             ? wideFieldText(config.customCurrencySymbol)
                                                             : currencyText(config.currency));
    setTextWhenDifferent(m_settingButtons[ROW_LOCK], tr("Locked", "MemoryScreen"));
    updateTitle();
    updateSoftKeys();
    QTimer::singleShot(1000, this, [this] { refreshDateTime(true); });
}

void MemoryScreen::focusedPhaseLabelsIcon()
{
    showPhaseLabelsIcon(true);
}

void MemoryScreen::unfocusedPhaseLabelsIcon()
{
    showPhaseLabelsIcon(false);
}

// The icons come from the page's pictures, so the page need not exist.
void MemoryScreen::showPhaseLabelsIcon(bool focused)
{
    using namespace nivra_system;
    const INSTRUMENT_CONFIG config = model::BufferTable::snapshot<InstrumentConfigBuffer>(DEFAULT_INSTRUMENT_CONFIG);
    QPushButton* phases = m_settingButtons[ROW_PHASES];
    phases->setIcon(focused ? MemoryPhaseColorsPage::focusedPhaseColorsIcon(config.phaseLabels, config.colorScheme)
                            : MemoryPhaseColorsPage::phaseColorsIcon(config.phaseLabels, config.colorScheme));
    phases->setIconSize(QSize(80, 18));
}

void MemoryScreen::refreshDateTime(bool onlyWhenVisible)
{
    QPushButton* button = m_settingButtons[ROW_TIME];
    if (onlyWhenVisible && !button->isVisible())
        return;
    setTextWhenDifferent(button, formatting::formatDateTimeShort(QDateTime::currentDateTimeUtc()));
}

MemoryScreen::~MemoryScreen() = default;

void MemoryScreen::buildToolsPage(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    column->setSpacing(2);
    column->setContentsMargins(8, 15, 8, 5);
    m_labelToolsTitle = namedLabel(page, QStringLiteral("labelToolsTitle"));
    column->addWidget(m_labelToolsTitle);
    m_frameTools = namedFrame(page, QStringLiteral("frameTools"));
    auto* buttons = new QVBoxLayout(m_frameTools);
    buttons->setSpacing(0);
    buttons->setContentsMargins(1, 1, 1, 1);
    const auto button = [this, buttons](const char* name) {
        auto* b = new QPushButton(m_frameTools);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(b);
        return b;
    };
    m_buttonInstrumentInformation = button("buttonInstrumentInformation");
    m_buttonTouchScreenCalibration = button("buttonTouchScreenCalibration");
    m_buttonWlanConfiguration = button("buttonWlanConfiguration");
    m_buttonCopyInternalData = button("buttonCopyInternalData");
    m_buttonResetToFactoryDefaults = button("buttonResetToFactoryDefaults");
    m_buttonFirmwareUpdate = button("buttonFirmwareUpdate");
    column->addWidget(m_frameTools);
    column->addStretch();
}

void MemoryScreen::retranslateUi()
{
    for (int index = 0; index < ROW_LOCK + 1; ++index)
        m_settingLabels[index]->setText(formText(SETTING_ROWS[index].text));
    m_labelToolsTitle->setText(formText("Tools:"));
    m_buttonInstrumentInformation->setText(formText("Firmware version"));
    m_buttonTouchScreenCalibration->setText(formText("Touch screen calibration"));
    m_buttonWlanConfiguration->setText(formText("Wi-Fi configuration"));
    m_buttonCopyInternalData->setText(formText("Copy service data to USB"));
    m_buttonResetToFactoryDefaults->setText(formText("Reset to factory defaults"));
    m_buttonFirmwareUpdate->setText(formText("Update firmware"));
    m_form.labelLoggerStatus->clear();
    m_labelSavedSetupsDraft->clear();
}

void MemoryScreen::showInitialPage()
{
    if (m_wizardActive) {
        showPage(PAGE_LANGUAGE);
    } else if (m_calibrationOnce) {
        showPage(PAGE_TOUCH_CALIBRATION);
        m_calibrationOnce = false;
    } else {
        showPage(PAGE_MEMORY);
    }
}

int MemoryScreen::getPage() const
{
    return m_form.pages->currentIndex();
}

MemorySessionListPage* MemoryScreen::sessionListPage()
{
    return wiredPageOnFirstUse<MemorySessionListPage>(
        m_pageChildren[PAGE_LOGGING_SESSIONS],
        [this](MemorySessionListPage* page) {
            host().onSessionRemovalFinished(page, [page] { page->updateSessionList(); });
            connect(page, &MemorySessionListPage::softKeysChanged, this, &MemoryScreen::updateSoftKeys);
        },
        host());
}

MemoryScreenshotListPage* MemoryScreen::screenshotListPage()
{
    return pageOnFirstUse<MemoryScreenshotListPage>(m_pageChildren[PAGE_SCREENSHOTS], host());
}

MemoryLanguagePage* MemoryScreen::languagePage()
{
    return wiredPageOnFirstUse<MemoryLanguagePage>(
        m_pageChildren[PAGE_LANGUAGE],
        [this](MemoryLanguagePage* page) {
            connect(page, &MemoryLanguagePage::languageAccepted, this, &MemoryScreen::settingAccepted);
        },
        host());
}

MemoryPhaseColorsPage* MemoryScreen::phaseColorsPage()
{
    return wiredPageOnFirstUse<MemoryPhaseColorsPage>(
        m_pageChildren[PAGE_PHASE_COLORS],
        [this](MemoryPhaseColorsPage* page) {
            connect(page, &MemoryPhaseColorsPage::phaseColorsAccepted, this, &MemoryScreen::settingAccepted);
        },
        host());
}

MemoryDateTimePage* MemoryScreen::dateTimePage()
{
    return wiredPageOnFirstUse<MemoryDateTimePage>(
        m_pageChildren[PAGE_DATE_TIME],
        [this](MemoryDateTimePage* page) {
            connect(page, &MemoryDateTimePage::dateTimeAccepted, this, &MemoryScreen::settingAccepted);
            connect(page, &MemoryDateTimePage::dateTimeApplied, this, &MemoryScreen::updateIntrumentSettings);
            // The page takes Enter only while it shows.
            connect(this, &BaseView::enterKeyPressed, page, &MemoryDateTimePage::acceptDateTime);
            // An untouched editor follows the status bar's clock.
            host().onStatusBarClockTick(page, [page] { page->refreshDateTimeEditor(); });
        },
        host());
}

MemoryDateFormatPage* MemoryScreen::dateFormatPage()
{
    return wiredPageOnFirstUse<MemoryDateFormatPage>(
        m_pageChildren[PAGE_DATE_FORMAT],
        [this](MemoryDateFormatPage* page) {
            connect(page, &MemoryDateFormatPage::dateFormatAccepted, this, &MemoryScreen::settingAccepted);
        },
        host());
}

MemoryCurrencyPage* MemoryScreen::currencyPage()
{
    return wiredPageOnFirstUse<MemoryCurrencyPage>(
        m_pageChildren[PAGE_CURRENCY],
        [this](MemoryCurrencyPage* page) {
            connect(page, &MemoryCurrencyPage::currencyAccepted, this, &MemoryScreen::settingAccepted);
            connect(page, &MemoryCurrencyPage::softKeysChanged, this, &MemoryScreen::updateSoftKeys);
        },
        host());
}

MemoryTimeZonePage* MemoryScreen::timeZonePage()
{
    return wiredPageOnFirstUse<MemoryTimeZonePage>(
        m_pageChildren[PAGE_TIME_ZONE],
        [this](MemoryTimeZonePage* page) {
            connect(page, &MemoryTimeZonePage::proceedFromSettingsPage, this, &MemoryScreen::settingAccepted);
        },
        host());
}

MemoryInfoScreenPage* MemoryScreen::infoScreenPage()
{
    return pageOnFirstUse<MemoryInfoScreenPage>(m_pageChildren[PAGE_INFO]);
}

MemoryLicensesPage* MemoryScreen::licensesPage()
{
    return pageOnFirstUse<MemoryLicensesPage>(m_pageChildren[PAGE_LICENSES]);
}

MemoryVersionInfoPage* MemoryScreen::versionInfoPage()
{
    return pageOnFirstUse<MemoryVersionInfoPage>(m_pageChildren[PAGE_VERSIONS]);
}

MemoryWlanConfiguration* MemoryScreen::wlanConfigurationPage()
{
    return pageOnFirstUse<MemoryWlanConfiguration>(m_pageChildren[PAGE_WLAN]);
}

TouchScreenCalibrationPage* MemoryScreen::touchScreenCalibrationPage()
{
    return wiredPageOnFirstUse<TouchScreenCalibrationPage>(
        m_pageChildren[PAGE_TOUCH_CALIBRATION], [this](TouchScreenCalibrationPage* page) {
            // The page opens once on request; after its run the screen starts
            // on its own pages again.
            connect(page, &TouchScreenCalibrationPage::calibrationFinished, this,
                    [this] { setTouchCalibrationPage(false); });
        },
        host());
}

void MemoryScreen::ensurePage(int page)
{
    // The other pages keep their placeholders until they are built.
    if (page == PAGE_LOGGING_SESSIONS)
        sessionListPage();
    else if (page == PAGE_SCREENSHOTS)
        screenshotListPage();
    else if (page == PAGE_LANGUAGE)
        languagePage();
    else if (page == PAGE_PHASE_COLORS)
        phaseColorsPage();
    else if (page == PAGE_DATE_TIME)
        dateTimePage();
    else if (page == PAGE_DATE_FORMAT)
        dateFormatPage();
    else if (page == PAGE_CURRENCY)
        currencyPage();
    else if (page == PAGE_TIME_ZONE)
        timeZonePage();
    else if (page == PAGE_INFO)
        infoScreenPage();
    else if (page == PAGE_LICENSES)
        licensesPage();
    else if (page == PAGE_VERSIONS)
        versionInfoPage();
    else if (page == PAGE_WLAN)
        wlanConfigurationPage();
    else if (page == PAGE_TOUCH_CALIBRATION)
        touchScreenCalibrationPage();
}

bool MemoryScreen::refusedWhileSessionBusy()
{
    session::LoggingSession active;
    copyActiveSession(active);
    if (!active.isPendingOrActive() && !active.isPending())
        return false;
    host().execMessage(InfoMessageIds::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION);
    return true;
}

void MemoryScreen::showPage(int code)
{
    const auto switchTo = [this](int page) {
        ensurePage(page);
        if (page >= 0 && page < PAGE_COUNT)
            m_form.pages->setCurrentIndex(page);
    };
    switch (code) {
    case PAGE_LOGGING_SESSIONS:
        if (MemorySessionListPage* page = sessionListPage())
            page->updateSessionList(true);
        switchTo(code);
        break;
    case PAGE_PHASE_COLORS:
        if (MemoryPhaseColorsPage* page = phaseColorsPage())
            page->loadPhaseColors();
        switchTo(code);
        break;
    case ACTION_TOGGLE_PHASE_LABELS:
        if (MemoryPhaseColorsPage* page = phaseColorsPage())
            page->togglePhaseLabels();
        break;
    case PAGE_SCREENSHOTS:
        if (MemoryScreenshotListPage* page = screenshotListPage())
            page->updateScreenList(true);
        switchTo(code);
        break;
    case PAGE_TIME_ZONE:
        if (refusedWhileSessionBusy())
            break;
        if (MemoryTimeZonePage* page = timeZonePage())
            page->startTzSelect();
        switchTo(code);
        break;
    case ACTION_CANCEL_TIME_ZONE:
        if (MemoryTimeZonePage* page = timeZonePage())
            page->cancelTzSelect();
        return;
    case PAGE_DATE_TIME:
        if (refusedWhileSessionBusy())
            break;
        if (MemoryDateTimePage* page = dateTimePage())
            page->loadDateTime();
        switchTo(code);
        break;
    case PAGE_DATE_FORMAT:
        if (MemoryDateFormatPage* page = dateFormatPage())
            page->loadDateFormat();
        switchTo(code);
        break;
    case PAGE_INSTRUMENT_SETTINGS:
        // Its time row is not kept current while the page is hidden.
        updateIntrumentSettings();
        switchTo(code);
        break;
    case PAGE_CURRENCY:
        if (MemoryCurrencyPage* page = currencyPage())
            page->loadCurrency();
        switchTo(code);
        break;
    case PAGE_INFO:
        if (MemoryInfoScreenPage* page = infoScreenPage())
            page->setInstrumentIdentity(host().serialNumber());
        switchTo(code);
        break;
    case PAGE_LICENSES:
        if (MemoryLicensesPage* page = licensesPage())
            page->ensureLicensesAreLoaded();
        switchTo(code);
        break;
    case PAGE_WLAN:
        if (MemoryWlanConfiguration* page = wlanConfigurationPage())
            page->updateWlanConfiguration(host().serialNumber());
        switchTo(code);
        break;
    case PAGE_TOUCH_CALIBRATION:
        if (TouchScreenCalibrationPage* page = touchScreenCalibrationPage())
            page->startCalibration();
        switchTo(code);
        break;
    case ACTION_NOTHING:
        break;
    case ACTION_DELETE_SESSION:
        if (MemorySessionListPage* page = sessionListPage())
            page->deleteSelectedSession();
        break;
    case ACTION_DELETE_ALL_SESSIONS:
        if (MemorySessionListPage* page = sessionListPage())
            page->deleteAllSessions();
        break;
    case ACTION_SAVE_SESSION_TO_USB:
        if (MemorySessionListPage* page = sessionListPage())
            page->copySelectedSessionToUsb();
        break;
    case ACTION_TOGGLE_CLOCK_FORMAT:
        if (MemoryDateFormatPage* page = dateFormatPage())
            page->toggleClockFormat();
        break;
    case ACTION_EDIT_CUSTOM_CURRENCY:
        if (MemoryCurrencyPage* page = currencyPage())
            page->editCustomSymbol();
        break;
    case ACTION_DELETE_SCREENSHOT:
        if (auto* page = qobject_cast<MemoryScreenshotListPage*>(m_pageChildren[PAGE_SCREENSHOTS]))
            page->deleteSelectedScreen();
        break;
    case ACTION_DELETE_ALL_SCREENSHOTS:
        if (auto* page = qobject_cast<MemoryScreenshotListPage*>(m_pageChildren[PAGE_SCREENSHOTS]))
            page->deleteAllScreens();
        break;
    case ACTION_SAVE_SCREENSHOTS_TO_USB:
        if (auto* page = qobject_cast<MemoryScreenshotListPage*>(m_pageChildren[PAGE_SCREENSHOTS]))
            page->copyAllScreensToUsb();
        break;
    case ACTION_WIZARD_NEXT_LANGUAGE:
        if (MemoryLanguagePage* page = languagePage())
            page->applyLanguage();
        showPage(PAGE_PHASE_COLORS);
        return;
    case ACTION_WIZARD_NEXT_PHASE_COLORS:
        if (MemoryPhaseColorsPage* page = phaseColorsPage()) {
            page->applyPhaseColors();
            updateIntrumentSettings();
        }
        showPage(PAGE_TIME_ZONE);
        return;
    case ACTION_WIZARD_NEXT_TIME_ZONE:
        // The page moves on by itself once the script names the zone.
        if (MemoryTimeZonePage* page = timeZonePage())
            page->actionTimeZone();
        break;
    case ACTION_WIZARD_PREVIOUS_TIME_ZONE:
        if (MemoryTimeZonePage* page = timeZonePage())
            page->cancelWizardTzSelect();
        showPage(PAGE_PHASE_COLORS);
        return;
    case ACTION_WIZARD_NEXT_DATE_FORMAT:
        if (MemoryDateFormatPage* page = dateFormatPage())
            page->applyDateFormat();
        updateIntrumentSettings();
        showPage(PAGE_DATE_TIME);
        return;
    case ACTION_WIZARD_NEXT_DATE_TIME:
        if (MemoryDateTimePage* page = dateTimePage())
            page->applyDateTimeAndUpdate();
        showPage(PAGE_CURRENCY);
        return;
    case ACTION_WIZARD_CANCEL_TIME_ZONE:
        if (MemoryTimeZonePage* page = timeZonePage())
            page->cancelWizardTzSelect();
        showPage(ACTION_END_SETTINGS_SEQUENCE);
        return;
    case ACTION_WIZARD_FINISH:
        // On the custom row without a symbol this only opens the keyboard;
        // the set-up ends all the same, with nothing stored.
        if (MemoryCurrencyPage* page = currencyPage())
            page->applyCurrencySymbol();
        updateIntrumentSettings();
        showPage(ACTION_END_SETTINGS_SEQUENCE);
        return;
    case ACTION_END_SETTINGS_SEQUENCE:
        m_wizardActive = false;
        host().requestInstrumentMode(ViewHost::MODE_METER);
        break;
    case ACTION_CANCEL_CALIBRATION:
        if (TouchScreenCalibrationPage* page = touchScreenCalibrationPage())
            page->actionCancelCalibration();
        break;
    default:
        // The settings pages and their actions that have no
        // pages of their own yet: their codes only switch pages.
        switchTo(code);
        break;
    }
    updateTitle();
    updateSoftKeys();
}

void MemoryScreen::settingAccepted()
{
    const int page = getPage();
    if (m_wizardActive && page >= PAGE_LANGUAGE && page < PAGE_CURRENCY)
        showPage(page + 1);
    else if (m_wizardActive && page == PAGE_CURRENCY)
        showPage(ACTION_END_SETTINGS_SEQUENCE);
    else
        showPage(PAGE_INSTRUMENT_SETTINGS);
}

void MemoryScreen::updateTitle()
{
    const int page = getPage();
    if (m_wizardActive && page >= PAGE_LANGUAGE && page <= PAGE_CURRENCY) {
        setTextWhenDifferent(m_form.labelTitle, tr("Wizard"));
        setTextWhenDifferent(m_form.labelMidTitle,
                             QStringLiteral("%1/%2").arg(page - PAGE_LANGUAGE + 1).arg(WIZARD_STEP_COUNT));
    } else {
        setTextWhenDifferent(m_form.labelTitle, QStringLiteral("Memory/Settings"));
        setTextWhenDifferent(m_form.labelMidTitle, QString());
    }
}

void MemoryScreen::updateSoftKeys()
{
    if (m_wizardActive)
        updateWizardSoftKeys();
    else
        updateMenuSoftKeys();
}

void MemoryScreen::updateWizardSoftKeys()
{
    SoftKeyRow row;
    const auto key = [&row](int index, const QString& text, int action) { row.set(index, text, action); };
    switch (getPage()) {
    case PAGE_TOOLS:
    case PAGE_INFO:
    case PAGE_LICENSES:
    case PAGE_VERSIONS:
    case PAGE_WLAN:
    case PAGE_TOUCH_CALIBRATION:
        key(0, tr("Cancel", "MemoryScreen"), PAGE_INSTRUMENT_SETTINGS);
        break;
    case PAGE_LANGUAGE:
        key(1, tr("Cancel", "MemoryScreen"), ACTION_END_SETTINGS_SEQUENCE);
        key(3, tr("Next", "MemoryScreen"), ACTION_WIZARD_NEXT_LANGUAGE);
        break;
    case PAGE_PHASE_COLORS:
        key(0, tr("Previous", "MemoryScreen"), PAGE_LANGUAGE);
        key(1, tr("Cancel", "MemoryScreen"), ACTION_END_SETTINGS_SEQUENCE);
        if (const MemoryPhaseColorsPage* page = phaseColorsPage())
            key(2, page->nextPhaseLabelsText(), ACTION_TOGGLE_PHASE_LABELS);
        key(3, tr("Next", "MemoryScreen"), ACTION_WIZARD_NEXT_PHASE_COLORS);
        break;
    case PAGE_TIME_ZONE:
        key(0, tr("Previous", "MemoryScreen"), ACTION_WIZARD_PREVIOUS_TIME_ZONE);
        key(1, tr("Cancel", "MemoryScreen"), ACTION_WIZARD_CANCEL_TIME_ZONE);
        key(3, tr("Next", "MemoryScreen"), ACTION_WIZARD_NEXT_TIME_ZONE);
        break;
    case PAGE_DATE_FORMAT:
        key(0, tr("Previous", "MemoryScreen"), PAGE_TIME_ZONE);
        key(1, tr("Cancel", "MemoryScreen"), ACTION_END_SETTINGS_SEQUENCE);
        if (const MemoryDateFormatPage* page = qobject_cast<MemoryDateFormatPage*>(m_pageChildren[PAGE_DATE_FORMAT]))
            key(2, page->nextClockFormatText(), ACTION_TOGGLE_CLOCK_FORMAT);
        key(3, tr("Next", "MemoryScreen"), ACTION_WIZARD_NEXT_DATE_FORMAT);
        break;
    case PAGE_DATE_TIME:
        key(0, tr("Previous", "MemoryScreen"), PAGE_DATE_FORMAT);
        key(1, tr("Cancel", "MemoryScreen"), ACTION_END_SETTINGS_SEQUENCE);
        key(3, tr("Next", "MemoryScreen"), ACTION_WIZARD_NEXT_DATE_TIME);
        break;
    case PAGE_CURRENCY:
        key(0, tr("Previous", "MemoryScreen"), PAGE_DATE_TIME);
        key(1, tr("Cancel", "MemoryScreen"), ACTION_END_SETTINGS_SEQUENCE);
        if (const MemoryCurrencyPage* page = qobject_cast<MemoryCurrencyPage*>(m_pageChildren[PAGE_CURRENCY]))
            if (page->isCustomCurrencySelected())
                key(2, tr("Edit\nCustom", "MemoryScreen"), ACTION_EDIT_CUSTOM_CURRENCY);
        key(3, tr("Finish", "MemoryScreen"), ACTION_WIZARD_FINISH);
        break;
    default:
        break;
    }
    showSoftKeys(row, {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3, m_form.buttonF4});
}

void MemoryScreen::updateMenuSoftKeys()
{
    SoftKeyRow row;
    const auto key = [&row](int index, const QString& text, int action) { row.set(index, text, action); };
    const int page = getPage();
    switch (page) {
    case PAGE_MEMORY:
        key(0, tr("Logging\nSessions", "MemoryScreen"), PAGE_LOGGING_SESSIONS);
        key(1, tr("Screen\nCaptures", "MemoryScreen"), PAGE_SCREENSHOTS);
        key(3, tr("Instrument\nSettings", "MemoryScreen"), PAGE_INSTRUMENT_SETTINGS);
        break;
    case PAGE_LOGGING_SESSIONS: {
        const MemorySessionListPage* list = qobject_cast<MemorySessionListPage*>(m_pageChildren[page]);
        if (list && list->hasSessions()) {
            key(0, tr("Delete", "MemoryScreen"), ACTION_DELETE_SESSION);
            key(1, tr("Delete All", "MemoryScreen"), ACTION_DELETE_ALL_SESSIONS);
            key(2, tr("Save to\nUSB", "MemoryScreen"), ACTION_SAVE_SESSION_TO_USB);
        }
        key(3, tr("Back", "MemoryScreen"), PAGE_MEMORY);
        break;
    }
    case PAGE_SCREENSHOTS: {
        const MemoryScreenshotListPage* list = qobject_cast<MemoryScreenshotListPage*>(m_pageChildren[page]);
        if (list && list->hasScreenshots()) {
            key(0, tr("Delete", "MemoryScreen"), ACTION_DELETE_SCREENSHOT);
            key(1, tr("Delete All", "MemoryScreen"), ACTION_DELETE_ALL_SCREENSHOTS);
            key(2, tr("Save All\nto USB", "MemoryScreen"), ACTION_SAVE_SCREENSHOTS_TO_USB);
        }
        key(3, tr("Back", "MemoryScreen"), PAGE_MEMORY);
        break;
    }
    case PAGE_SAVED_SETUPS:
        key(0, tr("Logging\nSessions", "MemoryScreen"), PAGE_LOGGING_SESSIONS);
        key(1, tr("Screen\nCaptures", "MemoryScreen"), PAGE_SCREENSHOTS);
        key(2, tr("Instrument\nSettings", "MemoryScreen"), PAGE_INSTRUMENT_SETTINGS);
        key(3, tr("Back to\nMemory", "MemoryScreen"), PAGE_MEMORY);
        break;
    case PAGE_INSTRUMENT_SETTINGS:
        // Up, Down and Enter work on the focused row: one always has it.
        (m_settingsFocusButton ? m_settingsFocusButton : m_settingButtons[ROW_LANGUAGE])
            ->setFocus(Qt::OtherFocusReason);
        key(0, tr("Tools", "MemoryScreen"), PAGE_TOOLS);
        key(1, tr("Info", "MemoryScreen"), PAGE_INFO);
        key(3, tr("Back", "MemoryScreen"), PAGE_MEMORY);
        break;
    case PAGE_TOOLS:
        restoreToolsOptionFocus();
        key(3, tr("Back", "MemoryScreen"), PAGE_INSTRUMENT_SETTINGS);
        break;
    case PAGE_PHASE_COLORS:
        key(0, tr("Cancel", "MemoryScreen"), PAGE_INSTRUMENT_SETTINGS);
        if (const MemoryPhaseColorsPage* page = phaseColorsPage())
            key(1, page->nextPhaseLabelsText(), ACTION_TOGGLE_PHASE_LABELS);
        break;
    case PAGE_LANGUAGE:
    case PAGE_DATE_TIME:
        key(0, tr("Cancel", "MemoryScreen"), PAGE_INSTRUMENT_SETTINGS);
        break;
    case PAGE_DATE_FORMAT:
        key(0, tr("Cancel", "MemoryScreen"), PAGE_INSTRUMENT_SETTINGS);
        if (const MemoryDateFormatPage* format = qobject_cast<MemoryDateFormatPage*>(m_pageChildren[page]))
            key(1, format->nextClockFormatText(), ACTION_TOGGLE_CLOCK_FORMAT);
        break;
    case PAGE_CURRENCY:
        key(0, tr("Cancel", "MemoryScreen"), PAGE_INSTRUMENT_SETTINGS);
        if (const MemoryCurrencyPage* currency = qobject_cast<MemoryCurrencyPage*>(m_pageChildren[page]))
            if (currency->isCustomCurrencySelected())
                key(3, tr("Edit\nCustom", "MemoryScreen"), ACTION_EDIT_CUSTOM_CURRENCY);
        break;
    case PAGE_TIME_ZONE:
        key(0, tr("Cancel", "MemoryScreen"), ACTION_CANCEL_TIME_ZONE);
        break;
    case PAGE_INFO:
        key(3, tr("Back", "MemoryScreen"), PAGE_INSTRUMENT_SETTINGS);
        break;
    case PAGE_LICENSES:
        key(3, tr("Back", "MemoryScreen"), PAGE_VERSIONS);
        break;
    case PAGE_VERSIONS:
        key(1, tr("Licenses", "MemoryScreen"), PAGE_LICENSES);
        key(3, tr("Back", "MemoryScreen"), PAGE_TOOLS);
        break;
    case PAGE_WLAN:
        key(3, tr("Back", "MemoryScreen"), PAGE_TOOLS);
        break;
    case PAGE_TOUCH_CALIBRATION:
        key(0, tr("Cancel", "MemoryScreen"), ACTION_CANCEL_CALIBRATION);
        break;
    default:
        break;
    }
    showSoftKeys(row, {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3, m_form.buttonF4});
}

void MemoryScreen::showVersions()
{
    showPage(PAGE_VERSIONS);
}

void MemoryScreen::wlanConfiguration()
{
    backupToolsOptionFocus();
    showPage(PAGE_WLAN);
}

void MemoryScreen::touchScreenCalibration()
{
    backupToolsOptionFocus();
    showPage(PAGE_TOUCH_CALIBRATION);
}

void MemoryScreen::copyInternalData()
{
    backupToolsOptionFocus();
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->copyInternalData();
    showPage(PAGE_TOOLS);
}

void MemoryScreen::updateFirmware()
{
    backupToolsOptionFocus();
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->invokeFirmwareUpdate();
    showPage(PAGE_TOOLS);
}

void MemoryScreen::resetToFactoryDefaults()
{
    if (refusedWhileSessionBusy())
        return;
    if (!host().execMessage(InfoMessageIds::MESSAGE_RESET_TO_FACTORY_DEFAULTS))
        return;
    MeltraRequests* meltra = host().meltraRequests();
    if (meltra)
        meltra->resetToFactoryDSPandARM();
    settingAccepted();
}

void MemoryScreen::processSaveToUsb()
{
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->copyEverything();
}

void MemoryScreen::backupSettingsOptionFocus(QWidget*, QWidget* now)
{
    if (qobject_cast<QPushButton*>(now) && m_pageChildren[PAGE_INSTRUMENT_SETTINGS]->isAncestorOf(now))
        m_settingsFocusButton = now;
}

void MemoryScreen::backupToolsOptionFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && qobject_cast<QPushButton*>(focus) && m_frameTools->isAncestorOf(focus))
        m_toolsFocusButton = focus;
}

void MemoryScreen::restoreToolsOptionFocus()
{
    QWidget* target = m_toolsFocusButton ? m_toolsFocusButton : m_buttonInstrumentInformation;
    target->setFocus(Qt::OtherFocusReason);
}

void MemoryScreen::showWlanConfiguration()
{
    int32_t eventType = ipc::NetworkInterfaceStatus::INTERFACE_REMOVED;
    {
        thread::LockGuard guard(NetworkInterfaceBuffer::getClassLock());
        if (const NetworkInterfaceBuffer* buffer = NetworkInterfaceBuffer::getInstance())
            eventType = buffer->getData().eventType;
    }
    switch (eventType) {
    case ipc::NetworkInterfaceStatus::INTERFACE_ADDED:
    case ipc::NetworkInterfaceStatus::INTERFACE_AVAILABLE:
    case ipc::NetworkInterfaceStatus::INTERFACE_ACTIVE:
    case ipc::NetworkInterfaceStatus::CLIENT_CONNECTED:
    case ipc::NetworkInterfaceStatus::CLIENT_DISCONNECTED:
        m_buttonWlanConfiguration->show();
        if (wlanButtonHiddenWithFocus) {
            m_buttonWlanConfiguration->setFocus(Qt::OtherFocusReason);
            m_toolsFocusButton = m_buttonWlanConfiguration;
            wlanButtonHiddenWithFocus = false;
        }
        break;
    case ipc::NetworkInterfaceStatus::INTERFACE_REMOVED:
    case ipc::NetworkInterfaceStatus::INTERFACE_UNAVAILABLE:
        if (m_toolsFocusButton == m_buttonWlanConfiguration) {
            m_toolsFocusButton = m_buttonCopyInternalData;
            m_buttonCopyInternalData->setFocus(Qt::OtherFocusReason);
            wlanButtonHiddenWithFocus = true;
        }
        m_buttonWlanConfiguration->hide();
        break;
    default:
        break;
    }
}

void MemoryScreen::showEvent(QShowEvent* event)
{
    BaseView::showEvent(event);
    if (getPage() == PAGE_TOOLS)
        restoreToolsOptionFocus();
}

void MemoryScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
