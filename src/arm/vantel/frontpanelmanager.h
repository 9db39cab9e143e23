#pragma once

#include "kova/kovastructures.h"
#include "shared/initsingleton.h"
#include "system/instrumentconfig.h"
#include "views/baseuilayout.h"
#include "views/infomessage.h"
#include "views/viewhost.h"

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRecursiveMutex>
#include <QVector>

#include <memory>

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;

namespace model {
class EnergyReadings;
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
    // Picks the first screen.
    void start();

    QPushButton* softKeyButton(int index) const { return m_buttons[index]; }
    QLabel* titleLabel() const { return m_labelTitle; }

    static constexpr int KEY_INPUT_DELAY_MS = 200;
    static constexpr int LONG_PRESS_MS = 2000;
    static constexpr int CAMERA_FEEDBACK_MS = 100;
    static constexpr int SCREENSHOT_WRITE_DELAY_MS = 200;

    // The one way to ask for a mode: at once while no blocking view runs,
    // else from the next pass of an event loop.
    void requestInstrumentMode(MODE mode) override;
    bool prepareInstrumentModeChange(MODE mode);
    // Runs a view as a blocking dialog above the current one; the exec()
    // result.
    int execModalView(BaseView* view) override;
    bool isCurrentViewOfClass(const char* className) const;

    MODE getMode() const override { return m_mode; }
    MODE getPreviousMode() const { return m_previousMode; }
    BaseView* getCurrentView() const { return m_currentView; }
    int windowStackSize() const { return m_windowStack.size(); }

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
    model::EnergyReadings& getLiveEnergyReadings() { return *m_liveEnergy; }
    QRecursiveMutex& getLiveEnergyMutex() { return m_liveEnergyMutex; }

    bool isDspConfigField8Equal3() const;
    bool isEnergyStudy() const;
    bool isLoadStudyWithNominalVoltage() const;

    // Screenshots: the picture of the inner screen as the user sees it, and
    // the file it goes to.
    QImage composeScreenImage() const;
    QString buildScreenShotDescription() const;
    bool writeScreenShotFile();
    const QImage& getScreenShotImage() const { return m_screenShotImage; }
    // The host of every view.
    QWidget* viewParent() override { return this; }
    void attachView(BaseView* view) override;
    void viewShown(QWidget* view) override;
    void modalViewClosed() override;
    bool execMessage(int id, const QStringList& arguments = QStringList()) override;
    void queueMessage(int id) override;
    void closeMessage(int id) override;

    // Copies the default phase mapping and polarity into `config`; true when
    // anything changed.
    static bool restoreDefaultMapping(KOVA_DSP_CONFIG& config);

    // Test seam: forget what the handlers remembered.
    void resetConfigurationState();

signals:
    void statusBarDateTimeUpdated();
    void statusBarUpdated();
    void newInstrumentModeRequestedSafe(FrontPanelManager::MODE mode);
    void newInstrumentModeRequestedQuickly(FrontPanelManager::MODE mode);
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
    void onBatteryStatusChange();
    void onDspConfigChange();
    void onProbeConfigChange();
    void onInstrumentConfigChange();
    void onRecalculatedSessionOverviewReady();
    void resetLiveTrendBufferAndEnergy();

protected:
    void focusInEvent(QFocusEvent* event) override;

private slots:
    void onStatusTimer();

private:
    void buildForm();
    bool checkCurrentRanges();
    void updateLiveEnergyRanges();
    BaseView* prepareScreen(MODE mode);
    void repaintNow();
    void releaseScreens();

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
    BaseView* m_currentView;
    QImage m_screenShotImage;
    bool m_keyInputDisabled;
    QTimer* m_screenShotTimer;
    QTimer* m_backlightTimer;
    MODE m_mode;
    MODE m_previousMode;
    QVector<BaseView*> m_windowStack;
    QList<InfoMessage> m_pendingMessages;
    bool m_modalResultPending;
    QList<QPointer<QWidget>> m_shownViews;
    std::unique_ptr<model::EnergyReadings> m_liveEnergy;
    QRecursiveMutex m_liveEnergyMutex;
    bool m_hasPreviousDspConfig;
    KOVA_DSP_CONFIG m_previousDspConfig;
    uint16_t m_lastProbeStates[3];
    bool m_firstInstrumentConfig;
    nivra_system::INSTRUMENT_CONFIG m_lastInstrumentConfig;
    bool m_batteryMessageRaised;
};

} // namespace nivra_ui
