/*
 * Runs the memory and settings screen as a stack of numbered pages steered by one integer code.
 * Soft keys, tool buttons and the pages' own signals end up in showPage, which either loads and
 * shows a page or hands the code to act; both ways the title and soft keys are then rebuilt from
 * the current page. Content pages sit behind placeholders in m_pageChildren until an accessor
 * makes them. The m_wizardActive flag turns the same setting pages into a numbered sequence, and
 * settingAccepted decides where an accepted value leads.
 */
#include "screens/memory/memoryscreen.h"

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
#include "screens/memory/touchscreencalibrationpage.h"
#include "screens/memory/memoryversioninfopage.h"
#include "screens/memory/memorywlanconfiguration.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "views/stovikrequests.h"
#include "widgets/formwidgets.h"
#include "widgets/pageonfirstuse.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The selectors go by object name, so a widget that is renamed without its rule here loses its
// look without any error.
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

// The row of the page shown; none before the stack holds a page.
const MemoryScreenTable::Page& shownRow(int page)
{
    // Stands in for a missing row so that callers can read step and focus without a null check.
    // Its step is not above 0, so it counts as no wizard step, and FOCUS_KEPT moves no focus. It
    // is static because shownRow returns a reference to it.
    static const MemoryScreenTable::Page none = {-1, "", "", 0, MemoryScreenTable::LOAD_NOTHING, false,
                                                 MemoryScreenTable::FOCUS_KEPT};
    const MemoryScreenTable::Page* row = MemoryScreenTable::page(page);
    return row ? *row : none;
}

} // namespace

// Builds the holders first, then the texts, then the connections, and only then fills and shows a
// page, because the last calls already use the form, the settings rows and the overview page.
MemoryScreen::MemoryScreen(ViewHost& host)
    : BaseView(host)
    , m_mainPage(nullptr)
    , m_pageChildren{}
    , m_labelSavedSetupsDraft(nullptr)
    , m_wizardActive(false)
    , m_calibrationOnce(false)
{
    ViewFormLayout layout;
    layout.stackedPages = true;
    m_form.setupUi(this, QStringLiteral("MemoryScreen"), QString::fromLatin1(SCREEN_STYLE_SHEET), layout);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_form.labelMidTitle->setAlignment(Qt::AlignCenter);
    // The holders are added in page order, so the index in the stack is the page code. showPage
    // and getPage depend on this: skipping a page or adding one out of turn would shift the pages
    // behind it.
    for (int page = 0; page < PAGE_COUNT; ++page) {
        // The row is used without a null check, so the table must have a row for each number below
        // PAGE_COUNT.
        const Page& row = *MemoryScreenTable::page(page);
        QWidget* holder = namedWidget(m_form.pages, QString::fromLatin1(row.holder));
        // The tools and saved set-ups pages leave their slot in m_pageChildren null. The casts in
        // updateSoftKeys accept that, as qobject_cast of null gives null.
        if (page == PAGE_TOOLS) {
            m_settings.buildTools(holder);
        } else if (page == PAGE_INSTRUMENT_SETTINGS) {
            // The settings rows get showPage as a callback, so a row opens its page by the same
            // codes as a soft key.
            m_pageChildren[page] = m_settings.buildSettings(holder, [this](int code) { showPage(code); });
        } else if (page == PAGE_SAVED_SETUPS) {
            auto* line = new QHBoxLayout(holder);
            m_labelSavedSetupsDraft = namedLabel(holder, QStringLiteral("labelSavedSetupsDraft"));
            m_labelSavedSetupsDraft->setAlignment(Qt::AlignCenter);
            line->addWidget(m_labelSavedSetupsDraft);
        } else {
            QWidget* child = nullptr;
            if (page == PAGE_MEMORY) {
                m_mainPage = new MemoryMainPage(holder);
                child = m_mainPage;
            } else {
                child = new QWidget(holder);
            }
            // Only the overview is a real page here. The others get an empty widget, which the
            // accessors pass to the first-use helpers through the same slot.
            m_pageChildren[page] = holdPage(holder, child, QString::fromLatin1(row.child));
        }
        m_form.pages->addWidget(holder);
    }
    // Has to follow the loop: it uses the settings form and the saved set-ups label, which the
    // loop creates.
    retranslateUi();
    initStatusBar();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);

    // The code of a soft key goes to showPage unchanged, so a key can open a page or start an
    // action without a handler of its own.
    connect(this, &BaseView::softKeyActionChosen, this, &MemoryScreen::showPage);
    connect(m_mainPage, &MemoryMainPage::saveToUsbClicked, this, &MemoryScreen::processSaveToUsb);
    // The overview's figures follow the status bar's clock while it shows.
    host.onStatusBarClockTick(m_mainPage, [page = m_mainPage] { page->updateAllStatisticsPeriodically(); });
    const auto tool = [this](MemorySettingsForm::TOOL tool, void (MemoryScreen::*slot)()) {
        connect(m_settings.tool(tool), &QPushButton::released, this, slot);
    };
    tool(MemorySettingsForm::TOOL_INFORMATION, &MemoryScreen::showVersions);
    tool(MemorySettingsForm::TOOL_TOUCH_CALIBRATION, &MemoryScreen::touchScreenCalibration);
    tool(MemorySettingsForm::TOOL_WLAN, &MemoryScreen::wlanConfiguration);
    tool(MemorySettingsForm::TOOL_COPY_INTERNAL_DATA, &MemoryScreen::copyInternalData);
    tool(MemorySettingsForm::TOOL_RESET, &MemoryScreen::resetToFactoryDefaults);
    tool(MemorySettingsForm::TOOL_FIRMWARE_UPDATE, &MemoryScreen::updateFirmware);
    if (NetworkInterfaceBuffer* buffer = NetworkInterfaceBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &MemoryScreen::showWlanConfiguration);
    // A changed configuration redraws the setting values, the title and the keys, also when the
    // change did not come from this screen.
    if (InstrumentConfigBuffer* buffer = InstrumentConfigBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &MemoryScreen::updateIntrumentSettings);
    host.onStatusBarClockTick(this, [this] { refreshDateTime(true); });
    // The signal belongs to the application, so it reports focus changes anywhere in the program,
    // and the destructor has to cut it by hand.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { m_settings.keepSettingFocus(now); });
    showWlanConfiguration();
    updateIntrumentSettings();
    // Comes last because showing a page rebuilds the title and the soft keys from everything set
    // up above.
    showPage(PAGE_MEMORY);
}

// Called on a configuration change, when the settings page loads and after wizard steps that store
// a value. It may run while another page shows, since title and keys are taken from the current
// page.
void MemoryScreen::updateIntrumentSettings()
{
    m_settings.showValues();
    updateTitle();
    updateSoftKeys();
    // The date and time rows are refreshed once more a second later. The screen is the timer's
    // context object, so a shot still waiting when the screen is destroyed does not fire.
    QTimer::singleShot(1000, this, [this] { refreshDateTime(true); });
}

void MemoryScreen::refreshDateTime(bool onlyWhenVisible)
{
    m_settings.refreshDateTime(onlyWhenVisible);
}

MemoryScreen::~MemoryScreen()
{
    // The widget's own destructor deletes the children after the members,
    // and the focus that leaves them is announced then: the settings form
    // that followed it is gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// Runs from the constructor as well as on a language change, so it may only touch widgets that
// exist by the end of the page loop.
void MemoryScreen::retranslateUi()
{
    m_settings.retranslate();
    m_form.labelLoggerStatus->clear();
    m_labelSavedSetupsDraft->clear();
}

void MemoryScreen::showInitialPage()
{
    // The settings sequence goes before the calibration. A calibration request made while the
    // sequence is on keeps its flag and is met the next time the screen starts without the
    // sequence.
    if (m_wizardActive) {
        showPage(PAGE_LANGUAGE);
    } else if (m_calibrationOnce) {
        showPage(PAGE_TOUCH_CALIBRATION);
        // The request counts once: the next start goes to the overview unless the flag is set
        // again.
        m_calibrationOnce = false;
    } else {
        showPage(PAGE_MEMORY);
    }
}

int MemoryScreen::getPage() const
{
    // An empty stack gives -1, which shownRow and updateSoftKeys both allow for.
    return m_form.pages->currentIndex();
}

MemorySessionListPage* MemoryScreen::sessionListPage()
{
    // The connections stand in the callback and not after the call, because the accessor is used
    // on each visit and each action, and connecting again each time would make the slots run
    // several times per signal. The other wired accessors follow the same pattern.
    return wiredPageOnFirstUse<MemorySessionListPage>(
        m_pageChildren[PAGE_LOGGING_SESSIONS],
        [this](MemorySessionListPage* page) {
            // The page itself is passed along with its handler, while the soft keys are the
            // screen's business and so go to updateSoftKeys.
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
            // Applying the date and time refreshes the settings rows without leaving the page;
            // only dateTimeAccepted moves on.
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
            // The keys depend on whether the custom currency is selected, so the page has to tell
            // the screen when that may have changed.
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

// Works on a local copy of the active session. It shows the message itself, so a caller only has
// to stop when it returns true.
bool MemoryScreen::refusedWhileSessionBusy()
{
    session::LoggingSession active;
    copyActiveSession(active);
    if (!active.isPendingOrActive() && !active.isPending())
        return false;
    host().execMessage(InfoMessageIds::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION);
    return true;
}

// Codes with a row in the page table are pages; all others are actions. It is re-entered from act,
// where one action may lead on to a page or to a further action.
void MemoryScreen::showPage(int code)
{
    if (const Page* row = MemoryScreenTable::page(code)) {
        // The session is checked only for pages marked refusedWhileBusy, so the message cannot
        // appear for other pages. After a refusal the old page stays, and its title and keys are
        // simply set again.
        if (!row->refusedWhileBusy || !refusedWhileSessionBusy()) {
            // Loading goes before the switch, so the page has been made and filled by the time it
            // shows.
            load(row->load);
            m_form.pages->setCurrentIndex(code);
        }
    } else if (!act(code)) {
        // False means that a nested showPage has already set title and keys, or that they are to
        // stay as they are.
        return;
    }
    // Has to follow the switch, as both calls read the current page from the stack.
    updateTitle();
    updateSoftKeys();
}

void MemoryScreen::load(LOAD load)
{
    switch (load) {
    case LOAD_NOTHING:
        break;
    case LOAD_SETTINGS:
        // This also sets title and keys while the previous page is still current; showPage sets
        // them again after the switch.
        updateIntrumentSettings();
        break;
    case LOAD_SESSION_LIST:
        if (MemorySessionListPage* page = sessionListPage())
            page->updateSessionList(true);
        break;
    case LOAD_SCREENSHOT_LIST:
        if (MemoryScreenshotListPage* page = screenshotListPage())
            page->updateScreenList(true);
        break;
    case LOAD_LANGUAGE:
        // The call is made for its side effect: it creates the page on the first visit, and
        // nothing more is loaded from here.
        languagePage();
        break;
    case LOAD_PHASE_COLORS:
        if (MemoryPhaseColorsPage* page = phaseColorsPage())
            page->loadPhaseColors();
        break;
    case LOAD_TIME_ZONE:
        if (MemoryTimeZonePage* page = timeZonePage())
            page->startTzSelect();
        break;
    case LOAD_DATE_FORMAT:
        if (MemoryDateFormatPage* page = dateFormatPage())
            page->loadDateFormat();
        break;
    case LOAD_DATE_TIME:
        if (MemoryDateTimePage* page = dateTimePage())
            page->loadDateTime();
        break;
    case LOAD_CURRENCY:
        if (MemoryCurrencyPage* page = currencyPage())
            page->loadCurrency();
        break;
    case LOAD_IDENTITY:
        if (MemoryInfoScreenPage* page = infoScreenPage())
            page->setInstrumentIdentity(host().serialNumber());
        break;
    case LOAD_LICENSES:
        if (MemoryLicensesPage* page = licensesPage())
            page->ensureLicensesAreLoaded();
        break;
    case LOAD_VERSIONS:
        // As with the language page, creating it is all that is asked for here.
        versionInfoPage();
        break;
    case LOAD_WLAN:
        if (MemoryWlanConfiguration* page = wlanConfigurationPage())
            page->updateWlanConfiguration(host().serialNumber());
        break;
    case LOAD_CALIBRATION:
        if (TouchScreenCalibrationPage* page = touchScreenCalibrationPage())
            page->startCalibration();
        break;
    }
}

bool MemoryScreen::act(int action)
{
    // Looked up by a cast and not through the accessor, so a screenshot action does not create the
    // page. While the placeholder is in the slot the pointer is null and the three screenshot
    // actions do nothing.
    auto* screenshots = qobject_cast<MemoryScreenshotListPage*>(m_pageChildren[PAGE_SCREENSHOTS]);
    switch (action) {
    case ACTION_CANCEL_TIME_ZONE:
        if (MemoryTimeZonePage* page = timeZonePage())
            page->cancelTzSelect();
        // Leaves title and keys untouched here; what follows the cancelling is up to the page.
        return false;
    case ACTION_TOGGLE_PHASE_LABELS:
        if (MemoryPhaseColorsPage* page = phaseColorsPage())
            page->togglePhaseLabels();
        // Returns true, so the soft keys are rebuilt and the toggle's key asks the page for its
        // new text.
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
        if (screenshots)
            screenshots->deleteSelectedScreen();
        break;
    case ACTION_DELETE_ALL_SCREENSHOTS:
        if (screenshots)
            screenshots->deleteAllScreens();
        break;
    case ACTION_SAVE_SCREENSHOTS_TO_USB:
        if (screenshots)
            screenshots->copyAllScreensToUsb();
        break;
    case ACTION_WIZARD_NEXT_LANGUAGE:
        if (MemoryLanguagePage* page = languagePage())
            page->applyLanguage();
        // The value is applied before the next page opens. The nested call sets title and keys for
        // that page, hence the false that follows.
        showPage(PAGE_PHASE_COLORS);
        return false;
    case ACTION_WIZARD_NEXT_PHASE_COLORS:
        if (MemoryPhaseColorsPage* page = phaseColorsPage()) {
            page->applyPhaseColors();
            // Brings the settings rows up to date with the value just sent, before the next step
            // is shown.
            updateIntrumentSettings();
        }
        showPage(PAGE_TIME_ZONE);
        return false;
    case ACTION_WIZARD_NEXT_TIME_ZONE:
        // The page moves on by itself once the script names the zone.
        if (MemoryTimeZonePage* page = timeZonePage())
            page->actionTimeZone();
        // The time zone page stays current here. Its proceedFromSettingsPage signal later reaches
        // settingAccepted, which picks the next step.
        break;
    case ACTION_WIZARD_PREVIOUS_TIME_ZONE:
        // The selection is cancelled before the sequence steps back to the phase colours.
        if (MemoryTimeZonePage* page = timeZonePage())
            page->cancelWizardTzSelect();
        showPage(PAGE_PHASE_COLORS);
        return false;
    case ACTION_WIZARD_NEXT_DATE_FORMAT:
        if (MemoryDateFormatPage* page = dateFormatPage())
            page->applyDateFormat();
        updateIntrumentSettings();
        showPage(PAGE_DATE_TIME);
        return false;
    case ACTION_WIZARD_NEXT_DATE_TIME:
        if (MemoryDateTimePage* page = dateTimePage())
            page->applyDateTimeAndUpdate();
        showPage(PAGE_CURRENCY);
        return false;
    case ACTION_WIZARD_CANCEL_TIME_ZONE:
        if (MemoryTimeZonePage* page = timeZonePage())
            page->cancelWizardTzSelect();
        // Ends through showPage, so leaving early and finishing share the one place that clears
        // the sequence flag.
        showPage(ACTION_END_SETTINGS_SEQUENCE);
        return false;
    case ACTION_WIZARD_FINISH:
        // On the custom row without a symbol this only opens the keyboard;
        // the set-up ends all the same, with nothing stored.
        if (MemoryCurrencyPage* page = currencyPage())
            page->applyCurrencySymbol();
        updateIntrumentSettings();
        showPage(ACTION_END_SETTINGS_SEQUENCE);
        return false;
    case ACTION_END_SETTINGS_SEQUENCE:
        // Cleared before showPage rebuilds title and keys, so both are already those of normal
        // use. The stack itself stays on its last page.
        m_wizardActive = false;
        host().requestInstrumentMode(ViewHost::MODE_METER);
        break;
    case ACTION_CANCEL_CALIBRATION:
        if (TouchScreenCalibrationPage* page = touchScreenCalibrationPage())
            page->actionCancelCalibration();
        break;
    // An unknown code does no harm beyond a refresh of title and keys.
    default:
        break;
    }
    return true;
}

// Decides by the step of the current page. If stepCount() were 6, accepting step 2 would open the
// page of step 3, and accepting step 6 would end the sequence. A page that is no step leads to the
// settings, even while the sequence is on.
void MemoryScreen::settingAccepted()
{
    const int step = shownRow(getPage()).step;
    if (m_wizardActive && step > 0 && step < stepCount())
        showPage(pageOfStep(step + 1));
    else if (m_wizardActive && step == stepCount())
        showPage(ACTION_END_SETTINGS_SEQUENCE);
    else
        showPage(PAGE_INSTRUMENT_SETTINGS);
}

// A page has the wizard title only while the sequence is on and its step is above 0; opened from
// the settings, the same page has the normal title.
void MemoryScreen::updateTitle()
{
    const int step = shownRow(getPage()).step;
    if (m_wizardActive && step > 0) {
        setTextWhenDifferent(m_form.labelTitle, tr("Wizard"));
        // Step 2 of 6 would read "2/6".
        setTextWhenDifferent(m_form.labelMidTitle, QStringLiteral("%1/%2").arg(step).arg(stepCount()));
    } else {
        setTextWhenDifferent(m_form.labelTitle, QStringLiteral("Memory/Settings"));
        setTextWhenDifferent(m_form.labelMidTitle, QString());
    }
}

// Collects what the key table needs to know about the current page, then fills the four keys from
// the rows that match. It has to run again whenever a list becomes empty or filled, or the
// currency selection changes.
void MemoryScreen::updateSoftKeys()
{
    KeyState state;
    state.page = getPage();
    state.sequence = m_wizardActive;
    // The range check covers the -1 of an empty stack.
    QWidget* shown = state.page >= 0 && state.page < PAGE_COUNT ? m_pageChildren[state.page] : nullptr;
    // At most one of these casts fits. A placeholder fits none, and the state then keeps its
    // defaults.
    if (const auto* sessions = qobject_cast<MemorySessionListPage*>(shown))
        state.listed = sessions->hasSessions();
    else if (const auto* screens = qobject_cast<MemoryScreenshotListPage*>(shown))
        state.listed = screens->hasScreenshots();
    else if (const auto* currency = qobject_cast<MemoryCurrencyPage*>(shown))
        state.customCurrency = currency->isCustomCurrencySelected();
    // During the sequence the focus is left where it is.
    if (!m_wizardActive) {
        // Up, Down and Enter work on the focused row: one always has it.
        if (shownRow(state.page).focus == FOCUS_SETTING)
            m_settings.focusSetting();
        else if (shownRow(state.page).focus == FOCUS_TOOL)
            m_settings.focusTool();
    }
    SoftKeyRow row;
    for (const SoftKey* key : softKeys(state)) {
        // A key without a text of its own gets it from its page, as the two toggles do.
        const QString text = key->text ? tr(key->text, "MemoryScreen") : pageKeyText(key->action);
        // A page key with no text to show is left out of the row, while a key with a fixed text is
        // always set.
        if (key->text || !text.isEmpty())
            row.set(key->index, text, key->action);
    }
    showSoftKeys(row, {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3, m_form.buttonF4});
}

// Casts the slots instead of calling the accessors: asking for a key's text must not create a
// page. A page not yet made gives an empty text, and updateSoftKeys then drops the key.
QString MemoryScreen::pageKeyText(int action) const
{
    if (action == ACTION_TOGGLE_PHASE_LABELS)
        if (const auto* page = qobject_cast<MemoryPhaseColorsPage*>(m_pageChildren[PAGE_PHASE_COLORS]))
            return page->nextPhaseLabelsText();
    if (action == ACTION_TOGGLE_CLOCK_FORMAT)
        if (const auto* page = qobject_cast<MemoryDateFormatPage*>(m_pageChildren[PAGE_DATE_FORMAT]))
            return page->nextClockFormatText();
    return QString();
}

void MemoryScreen::showVersions()
{
    showPage(PAGE_VERSIONS);
}

void MemoryScreen::wlanConfiguration()
{
    // Comes before showPage, because hiding the tools page takes the focus away from its buttons.
    m_settings.keepToolFocus();
    showPage(PAGE_WLAN);
}

void MemoryScreen::touchScreenCalibration()
{
    m_settings.keepToolFocus();
    showPage(PAGE_TOUCH_CALIBRATION);
}

void MemoryScreen::copyInternalData()
{
    m_settings.keepToolFocus();
    // The request interface may be null; then nothing is asked for and the tools page is still
    // shown again.
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->copyInternalData();
    // The tools page is normally current already, so this mainly sets title, keys and tool focus
    // again.
    showPage(PAGE_TOOLS);
}

void MemoryScreen::updateFirmware()
{
    m_settings.keepToolFocus();
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->invokeFirmwareUpdate();
    showPage(PAGE_TOOLS);
}

// The busy check comes before the question, so the user is not asked to confirm a reset that would
// be refused anyway. Either check can end it with nothing sent and the page unchanged.
void MemoryScreen::resetToFactoryDefaults()
{
    if (refusedWhileSessionBusy())
        return;
    if (!host().execMessage(InfoMessageIds::MESSAGE_RESET_TO_FACTORY_DEFAULTS))
        return;
    MeltraRequests* meltra = host().meltraRequests();
    if (meltra)
        meltra->resetToFactoryDSPandARM();
    // Takes the same way as an accepted setting, which outside the sequence leads to the settings
    // page.
    settingAccepted();
}

void MemoryScreen::processSaveToUsb()
{
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->copyEverything();
}

// Runs once from the constructor and then on each update of the network buffer.
void MemoryScreen::showWlanConfiguration()
{
    // Without a buffer the interface counts as removed, so the tool always gets a definite state.
    int32_t eventType = ipc::NetworkInterfaceStatus::INTERFACE_REMOVED;
    {
        // The lock covers only the lookup of the buffer and the copy of one number. It is released
        // before the widgets are touched, so the buffer's other users do not wait for the display.
        thread::LockGuard guard(NetworkInterfaceBuffer::getClassLock());
        if (const NetworkInterfaceBuffer* buffer = NetworkInterfaceBuffer::getInstance())
            eventType = buffer->getData().eventType;
    }
    m_settings.showWlanTool(eventType);
}

void MemoryScreen::showEvent(QShowEvent* event)
{
    BaseView::showEvent(event);
    // Coming back to the screen does not pass through showPage, so the tools page has to get its
    // focused row here.
    if (shownRow(getPage()).focus == FOCUS_TOOL)
        m_settings.focusTool();
}

void MemoryScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The language change ends here and is not passed to the base class; other changes are.
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
