#pragma once

#include "vantel/baseuilayout.h"
#include "kova/kovastructures.h"
#include "shared/initsingleton.h"
#include "system/instrumentconfig.h"

#include <QList>
#include <QMainWindow>

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;

namespace nivra_ui {

class FrontPanelManager;
typedef shared::InitSingletonT<FrontPanelManager> BASE_InitSingleton_OF_FrontPanelManager;

// The GUI's one main window, the inner screen of 480 x 272 pixels: the
// status bar on top, the current view in the middle, four soft keys below.
// Its 2 s status timer refreshes the status bar and feeds the watchdog;
// changes of the battery, WLAN and logging state make every view refresh
// its status bar.
class FrontPanelManager : public QMainWindow, public BaseUiLayout, public BASE_InitSingleton_OF_FrontPanelManager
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

    // Keys that views do not take themselves.
    void handleKeyPressEvent(QKeyEvent* event);
    void handleKeyReleaseEvent(QKeyEvent* event);

    bool isModalResultPending() const { return m_modalResultPending; }
    void setModalResultPending(bool pending) { m_modalResultPending = pending; }
    // Shows a message that waited while a modal view was open.
    void showPendingMessage();

    // The messages the handlers raise; shown by the message boxes, which
    // are not built yet: until then only remembered.
    enum ConfigMessage {
        MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO,
        MESSAGE_MEAS_CONFIG_PROBE_DISCONNECTED,
        MESSAGE_MEAS_CONFIG_PROBE_DIFFERENT_ABORT_SESSION,
        MESSAGE_BATTERY_NOT_DETECTED,
    };
    void queueMessage(int message);
    void closeMessage(int message);
    bool isMessageQueued(int message) const { return m_queuedMessages.contains(message); }

    // Copies the default phase mapping and polarity into `config`; true when
    // anything changed.
    static bool restoreDefaultMapping(KOVA_DSP_CONFIG& config);

    // Test seam: forget what the handlers remembered.
    void resetConfigurationState();

signals:
    void statusBarDateTimeUpdated();
    void statusBarUpdated();
    void resetLiveCharts();

public slots:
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
    bool m_modalResultPending;
    QList<int> m_queuedMessages;
    bool m_hasPreviousDspConfig;
    KOVA_DSP_CONFIG m_previousDspConfig;
    uint16_t m_lastProbeStates[3];
    bool m_firstInstrumentConfig;
    nivra_system::INSTRUMENT_CONFIG m_lastInstrumentConfig;
    bool m_batteryMessageRaised;
};

} // namespace nivra_ui
