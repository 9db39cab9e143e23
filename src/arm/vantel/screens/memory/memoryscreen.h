#pragma once

#include "screens/memory/memoryscreentable.h"
#include "screens/memory/memorysettingsform.h"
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
// and their tools. One code leads everywhere: a page's switches to it, an
// action's acts on the page shown; its table's rows say what each page loads
// and which keys it offers, and others name its pages as the screen's own
// (MemoryScreen::PAGE_SCREENSHOTS). The pages other than the overview are
// made on first use. Two flags choose the page it starts on: the
// first-start settings sequence (PAGE_LANGUAGE) and, once, the
// touch-screen calibration page (PAGE_TOUCH_CALIBRATION).
class MemoryScreen : public BaseView, public BASE_InitSingletonT_OF_MemoryScreen, public MemoryScreenTable
{
    Q_OBJECT

public:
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
    void refreshDateTime(bool onlyWhenVisible = true);
    void showPage(int code);
    void showVersions();
    void wlanConfiguration();
    void touchScreenCalibration();
    void copyInternalData();
    void resetToFactoryDefaults();
    void updateFirmware();
    void processSaveToUsb();
    void showWlanConfiguration();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    // Makes the page of `load` and loads it.
    void load(LOAD load);
    // Acts on `action`; false when the action showed its next page itself
    // or leaves the title and keys as they are.
    bool act(int action);
    void updateTitle();
    // The text of a key whose page gives it.
    QString pageKeyText(int action) const;
    // True (and the user told) when a session waits or runs.
    bool refusedWhileSessionBusy();

    ViewForm m_form;
    MemoryMainPage* m_mainPage;
    // Each page's content: a placeholder until its page is first needed.
    QWidget* m_pageChildren[PAGE_COUNT];
    QLabel* m_labelSavedSetupsDraft;
    MemorySettingsForm m_settings;
    bool m_wizardActive;
    bool m_calibrationOnce;
};

} // namespace nivra_ui
