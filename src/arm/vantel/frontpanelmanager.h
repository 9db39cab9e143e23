#pragma once

#include "ipc/ipcmsg.h"
#include "kova/kovastructures.h"
#include "shared/initsingleton.h"
#include "system/instrumentconfig.h"
#include "vantel/dspconfigwatcher.h"
#include "vantel/liveenergysums.h"
#include "vantel/modemachine.h"
#include "vantel/screenshot.h"
#include "views/baseuilayout.h"
#include "views/infomessage.h"
#include "views/instrumentmode.h"
#include "views/viewhost.h"

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QRecursiveMutex>
#include <QString>

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;

namespace model {
class EnergyReadings;
class SessionHistoryBuffer;
}

namespace nivra_ui {

class BaseView;
class FrontPanelManager;
typedef shared::InitSingletonT<FrontPanelManager> BASE_InitSingleton_OF_FrontPanelManager;

// The GUI's one main window, the inner screen of 480 x 272 pixels: the
// status bar on top, the current view in the middle, four soft keys below.
// Its 2 s status timer refreshes the status bar and feeds the watchdog;
// changes of the battery, WLAN and logging state make every view refresh
// its status bar.
class FrontPanelManager : public QMainWindow,
                          public BaseUiLayout,
                          public ViewHost,
                          public BASE_InitSingleton_OF_FrontPanelManager
{
    Q_OBJECT

public:
    static constexpr int SCREEN_WIDTH = 480;
    static constexpr int SCREEN_HEIGHT = 272;
    static constexpr int STATUS_PERIOD_MS = 2000;

    FrontPanelManager();
    ~FrontPanelManager() override;

    // Connects the main window to the buffers; called once they exist.
    void initialize();
    // Picks the first screen; without a configuration file, once meltra
    // has sent its instrument configuration, or else after
    // firstScreenWaitMs() from what the buffer holds.
    void start();
    // How long start() waits for meltra's instrument configuration;
    // off the instrument VANTEL_FIRST_SCREEN_WAIT_MSEC replaces it, for tests.
    static int firstScreenWaitMs();
    static constexpr int FIRST_SCREEN_WAIT_MS = 20000;

    QPushButton* softKeyButton(int index) const { return m_buttons[index]; }
    QLabel* titleLabel() const { return m_labelTitle; }

    static constexpr int KEY_INPUT_DELAY_MS = 200;
    static constexpr int LONG_PRESS_MS = ScreenShot::LONG_PRESS_MS;
    static constexpr int CAMERA_FEEDBACK_MS = ScreenShot::CAMERA_FEEDBACK_MS;
    static constexpr int SCREENSHOT_WRITE_DELAY_MS = ScreenShot::WRITE_DELAY_MS;

    // The one way to ask for a mode: at once while no blocking view runs,
    // else from the next pass of an event loop.
    void requestInstrumentMode(MODE mode) override;
    bool prepareInstrumentModeChange(MODE mode);
    // Runs a view as a blocking dialog above the current one; the exec()
    // result.
    int execModalView(BaseView* view) override;
    bool isCurrentViewOfClass(const char* className) const;

    MODE getMode() const override { return m_modes->mode(); }
    MODE getPreviousMode() const { return m_modes->previousMode(); }
    BaseView* getCurrentView() const { return m_modes->currentView(); }
    int windowStackSize() const { return m_modes->windowStackSize(); }

    // The queue of messages waiting for the message mode.
    void queueInfoMessage(const InfoMessage& message);
    void clearPendingMessages();
    void removePendingMessage(int id);
    bool isInfoMessageShown(int id);
    bool isMessageQueued(int id) const;
    int pendingMessageCount() const { return m_pendingMessages.size(); }
    void showPendingMessage();
    void closeInfoMessage();
    void closeUiLockScreen() override;
    void closeUsbPluginScreen() override;
    // Accepts the modal box of `id` when it is the view on top.
    void acceptModalInfoMessage(int id);

    bool isModalResultPending() const { return m_modalResultPending; }
    void setModalResultPending(bool pending) { m_modalResultPending = pending; }

    // Keys that views do not take themselves.
    void handleKeyPressEvent(QKeyEvent* event) override;
    void handleKeyReleaseEvent(QKeyEvent* event) override;
    bool isKeyInputDisabled() const { return m_keyInputDisabled; }
    void wakeUpBacklight() override;
    void startScreenShotTimer();
    void stopScreenShotTimer();
    void powerDownInstrument();

    // The energy accumulated from the live readings since the last reset;
    // read and change them under their mutex.
    model::EnergyReadings& getLiveEnergyReadings() override { return m_liveEnergy.readings(); }
    QRecursiveMutex& getLiveEnergyMutex() { return m_liveEnergy.mutex(); }

    bool isDspConfigField8Equal3() const;
    bool isEnergyStudy() const;
    bool isLoadStudyWithNominalVoltage() const;

    // Screenshots: the picture of the inner screen as the user sees it, and
    // the file it goes to.
    QImage composeScreenImage() const { return m_screenShot->composeScreenImage(); }
    QString buildScreenShotDescription() const { return m_screenShot->buildDescription(); }
    bool writeScreenShotFile() { return m_screenShot->writeFile(); }
    const QImage& getScreenShotImage() const { return m_screenShot->image(); }
    // The host of every view.
    QWidget* viewParent() override { return this; }
    void attachView(BaseView* view) override;
    void viewShown(QWidget* view) override { m_screenShot->viewShown(view); }
    void modalViewClosed() override;
    bool execMessage(int id, const QStringList& arguments = QStringList()) override;
    void queueMessage(int id) override;
    void closeMessage(int id) override;
    MeltraRequests* meltraRequests() override;
    StovikRequests* stovikRequests() override;
    VoltisRequests* voltisRequests() override;
    model::SessionHistoryBuffer* sessionHistory() override;
    TouchPanel* touchPanel() override;
    bool lockDevice(ipc::LOCK_DEVICE& record) override;
    void openScreenPage(MODE mode, int page) override;
    void onStatusBarClockTick(QObject* context, std::function<void()> slot) override;
    void onSessionRemovalFinished(QObject* context, std::function<void()> slot) override;
    QString serialNumber() const override;

    // Copies the default phase mapping and polarity into `config`; true when
    // anything changed.
    static bool restoreDefaultMapping(kova::KOVA_DSP_CONFIG& config)
    {
        return DspConfigWatcher::restoreDefaultMapping(config);
    }

    // Test seam: forget what the handlers remembered.
    void resetConfigurationState();

signals:
    void statusBarDateTimeUpdated();
    void statusBarUpdated();
    void resetLiveCharts();

public slots:
    // With notice to the user: camera feedback, beeps and the message when
    // the file could not be written. Returns whether the file was written
    // (without notice) or the shot was taken (with notice).
    bool createScreenShotFile(bool notifyUser) override;
    bool createScreenShotFile();
    bool finishScreenShotFile(bool notifyUser);
    bool finishScreenShotFile();
    void restoreBackroundImage();
    void doInstrumentModeChange(FrontPanelManager::MODE mode);
    void enableKeyInput();
    void backlightTimerHandling();
    void updateLiveEnergyData();
    void updateStatusBarAsSlot();
    // Also reports a change of the shown minute, whichever refresh finds it.
    void updateStatusBar() override;
    // Logging-session buffer updates (metadata events among them) refresh
    // the status bars only when the logging state they show has changed.
    void updateLoggerStatusOnStatusBar(ipc::IPC_MSG id);
    void onBatteryStatusChange();
    void onDspConfigChange();
    void onProbeConfigChange();
    void onInstrumentConfigChange();
    void onRecalculatedSessionOverviewReady();
    void resetLiveTrendBufferAndEnergy() override;

protected:
    void focusInEvent(QFocusEvent* event) override;

private slots:
    void onStatusTimer();

private:
    void buildForm();
    // A mode key's mode, unless it has nothing to show (power values of a
    // load study without a nominal voltage: a message says so instead).
    void openModeOfKey(MODE mode);
    // The first screen as the buffered instrument configuration has it, and
    // after the user's power-off the default phase mapping.
    void openFirstScreen();
    // meltra has not answered within the bound.
    void onFirstScreenWaitOver();

    QFrame* m_frameTop;
    QLabel* m_labelLoggerStatus;
    QLabel* m_labelTitle;
    QLabel* m_labelMidTitle;
    QLabel* m_labelDate;
    QLabel* m_labelWirelessStatus;
    QLabel* m_labelBatteryStatus;
    QFrame* m_frameMain;
    QLabel* m_label;
    QFrame* m_frameBottom;
    QPushButton* m_buttons[4];
    QTimer* m_statusTimer;
    bool m_keyInputDisabled;
    QTimer* m_backlightTimer;
    QList<InfoMessage> m_pendingMessages;
    bool m_modalResultPending;
    LiveEnergySums m_liveEnergy;
    ModeMachine* m_modes;
    ScreenShot* m_screenShot;
    DspConfigWatcher* m_dspConfig;
    bool m_firstInstrumentConfig;
    nivra_system::INSTRUMENT_CONFIG m_lastInstrumentConfig;
    bool m_batteryMessageRaised;
    QString m_loggerIconShown;
    // While start() waits for meltra's instrument configuration, and its
    // bound.
    QMetaObject::Connection m_firstScreenWait;
    QTimer* m_firstScreenTimer;
};

} // namespace nivra_ui
