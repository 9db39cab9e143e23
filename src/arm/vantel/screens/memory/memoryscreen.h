#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

class QEvent;
class QLabel;
class QPushButton;
class QFrame;
class QShowEvent;

namespace nivra_ui {

class MemoryLanguagePage;
class MemoryPhaseColorsPage;
class MemoryDateTimePage;
class MemoryDateFormatPage;
class MemoryCurrencyPage;
class MemoryInfoScreenPage;
class MemoryLicensesPage;
class MemoryMainPage;
class MemoryScreenshotListPage;
class MemorySessionListPage;
class MemoryTimeZonePage;
class MemoryVersionInfoPage;
class MemoryWlanConfiguration;
class MemoryScreen;
class TouchScreenCalibrationPage;
typedef shared::InitSingletonT<MemoryScreen> BASE_InitSingletonT_OF_MemoryScreen;

// The memory and settings screen behind the memory key: the memory
// overview, the stored sessions and screenshots, the instrument settings
// and their tools. One page code leads everywhere: page numbers switch
// pages, the others are actions of the page shown. The pages other than
// the overview are made on first use. Two flags choose the page it starts
// on: the first-start settings sequence (PAGE_LANGUAGE) and, once, the
// touch-screen calibration page (PAGE_TOUCH_CALIBRATION).
class MemoryScreen : public BaseView, public BASE_InitSingletonT_OF_MemoryScreen
{
    Q_OBJECT

public:
    // The pages, then the actions of the page shown: what the soft keys
    // send and showPage() takes.
    enum PAGE {
        PAGE_MEMORY = 0,
        PAGE_LOGGING_SESSIONS,
        PAGE_SCREENSHOTS,
        PAGE_SAVED_SETUPS,
        PAGE_INSTRUMENT_SETTINGS,
        PAGE_TOOLS,
        PAGE_LANGUAGE,
        PAGE_PHASE_COLORS,
        PAGE_TIME_ZONE,
        PAGE_DATE_FORMAT,
        PAGE_DATE_TIME,
        PAGE_CURRENCY,
        PAGE_INFO,
        PAGE_LICENSES,
        PAGE_VERSIONS,
        PAGE_WLAN,
        PAGE_TOUCH_CALIBRATION,
        PAGE_COUNT,
        ACTION_NOTHING = PAGE_COUNT,
        ACTION_DELETE_SESSION,
        ACTION_DELETE_ALL_SESSIONS,
        ACTION_SAVE_SESSION_TO_USB,
        ACTION_DELETE_SCREENSHOT,
        ACTION_DELETE_ALL_SCREENSHOTS,
        ACTION_SAVE_SCREENSHOTS_TO_USB,
        ACTION_TOGGLE_PHASE_LABELS,
        ACTION_TOGGLE_CLOCK_FORMAT,
        ACTION_EDIT_CUSTOM_CURRENCY,
        ACTION_CANCEL_TIME_ZONE,
        // The settings sequence's soft keys.
        ACTION_WIZARD_NEXT_LANGUAGE,
        ACTION_WIZARD_NEXT_PHASE_COLORS,
        ACTION_WIZARD_NEXT_TIME_ZONE,
        ACTION_WIZARD_PREVIOUS_TIME_ZONE,
        ACTION_WIZARD_CANCEL_TIME_ZONE,
        ACTION_WIZARD_NEXT_DATE_FORMAT,
        ACTION_WIZARD_NEXT_DATE_TIME,
        ACTION_WIZARD_FINISH,
        ACTION_END_SETTINGS_SEQUENCE,
        ACTION_CANCEL_CALIBRATION,
    };
    static constexpr int SETTINGS_PAGE = PAGE_LANGUAGE;
    static constexpr int TOUCH_CALIBRATION_PAGE = PAGE_TOUCH_CALIBRATION;

    explicit MemoryScreen(ViewHost& host);
    ~MemoryScreen() override;

    void showInitialPage() override;
    int getPage() const;

    void setSettingsSequence(bool on) { m_wizardActive = on; }
    bool isSettingsSequence() const { return m_wizardActive; }
    void setTouchCalibrationPage(bool on) { m_calibrationOnce = on; }
    bool isTouchCalibrationPage() const { return m_calibrationOnce; }

    // The hosted pages, made on first use; null where one cannot be made.
    MemoryMainPage* mainPage() const { return m_mainPage; }
    MemorySessionListPage* sessionListPage();
    MemoryScreenshotListPage* screenshotListPage();
    MemoryLanguagePage* languagePage();
    MemoryPhaseColorsPage* phaseColorsPage();
    MemoryDateTimePage* dateTimePage();
    MemoryDateFormatPage* dateFormatPage();
    MemoryCurrencyPage* currencyPage();
    MemoryTimeZonePage* timeZonePage();
    MemoryInfoScreenPage* infoScreenPage();
    MemoryLicensesPage* licensesPage();
    MemoryVersionInfoPage* versionInfoPage();
    MemoryWlanConfiguration* wlanConfigurationPage();
    TouchScreenCalibrationPage* touchScreenCalibrationPage();

    // A setting page stored its value: on to the next step of the settings
    // sequence, or back to the settings.
    void settingAccepted();
    void updateSoftKeys();

public slots:
    void updateIntrumentSettings();
    void focusedPhaseLabelsIcon();
    void unfocusedPhaseLabelsIcon();
    void refreshDateTime(bool onlyWhenVisible = true);
    void showPage(int code);
    void showVersions();
    void wlanConfiguration();
    void touchScreenCalibration();
    void copyInternalData();
    void resetToFactoryDefaults();
    void updateFirmware();
    void processSaveToUsb();
    void backupSettingsOptionFocus(QWidget* old, QWidget* now);
    void backupToolsOptionFocus();
    void restoreToolsOptionFocus();
    void showWlanConfiguration();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildToolsPage(QWidget* page);
    void buildSettingsPage(QWidget* page);
    void retranslateUi();
    void ensurePage(int page);
    void updateTitle();
    void updateMenuSoftKeys();
    void updateWizardSoftKeys();
    void showPhaseLabelsIcon(bool focused);
    // True (and the user told) when a session waits or runs.
    bool refusedWhileSessionBusy();

    ViewForm m_form;
    MemoryMainPage* m_mainPage;
    // Each page's content: a placeholder until its page is first needed.
    QWidget* m_pageChildren[PAGE_COUNT];
    QLabel* m_labelSavedSetupsDraft;
    // The settings page: per row its label and the button opening the
    // setting's page.
    QLabel* m_settingLabels[7];
    QPushButton* m_settingButtons[7];
    QLabel* m_labelToolsTitle;
    QFrame* m_frameTools;
    QPushButton* m_buttonInstrumentInformation;
    QPushButton* m_buttonTouchScreenCalibration;
    QPushButton* m_buttonWlanConfiguration;
    QPushButton* m_buttonCopyInternalData;
    QPushButton* m_buttonResetToFactoryDefaults;
    QPushButton* m_buttonFirmwareUpdate;
    bool m_wizardActive;
    bool m_calibrationOnce;
    QWidget* m_toolsFocusButton;
    QWidget* m_settingsFocusButton;
};

} // namespace nivra_ui
