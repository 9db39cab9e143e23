#pragma once

#include "ipc/ipcmessage.h"
#include "model/buffers/buffertable.h"

#include <QCoreApplication>
#include <QRecursiveMutex>

#include <memory>

class QProcess;
class QTimer;

namespace power_manager {

class PowerButtonTrigger;

// voltis's application object: creates the service's singletons and
// endpoints in order, checks the battery every two seconds, and decides and
// carries out the instrument's shutdown (power button, battery below the
// auto-shutdown threshold, a power-down request).
class PowerManagerApp : public QCoreApplication
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_SHUTDOWN_THRESHOLD = 10;
    // On battery, a capacity up to this percentage is reported as low.
    static constexpr int LOW_BATTERY_PERCENT = 15;
    static constexpr int BATTERY_CHECK_MS = 2000;
    // While a session is stopping, the shutdown looks again this often, at
    // most this many times.
    static constexpr int SESSION_STOP_WAIT_MS = 250;
    static constexpr int SESSION_STOP_WAIT_CYCLES = 9;
    static constexpr int BUTTON_THREAD_STOP_WAIT_MS = 1000;
    static const char* const SHUTDOWN_COMMAND; // "/sbin/shutdown"

    // Reads the auto-shutdown threshold: exactly one argument, a decimal
    // number from 1 to 99; anything else keeps the default.
    PowerManagerApp(int& argc, char** argv);
    // The same with a button thread of the caller's (taken over).
    PowerManagerApp(int& argc, char** argv, PowerButtonTrigger* powerButtonTrigger);
    ~PowerManagerApp() override;

    // Creates the singletons, binds and connects the endpoints. Throws
    // zmq::error_t when an endpoint cannot be set up.
    void init();
    // Starts the battery check and the power-button thread.
    void start();

    int getShutdownThreshold() const { return m_shutdownThreshold; }
    int getShutdownWaitCount() const { return m_shutdownWaitCount; }

signals:
    void batteryLevelIsLow();
    void batteryLevelIsVeryLow();

public slots:
    void checkBatteryStatus();
    void processPowerButtonPressed();
    void processBatteryLow();
    void processBatteryVeryLow();
    void shutDownInstrument();
    // A power-down request (the GUI's power-off, which stops the session
    // first): the shutdown waits for a running session to stop.
    void processPowerDownRequest();
    void processIpcEvent(const ipc::IpcMessage& message);

private:
    static int thresholdFromArguments(int argc, char** argv);
    // meltra has answered with the instrument configuration (the buffer no
    // longer holds only the defaults).
    static bool isConfigurationReceived();
    void runShutdownCommand();

    model::BufferTable m_buffers;
    QTimer* m_batteryTimer;
    PowerButtonTrigger* m_powerButtonTrigger;
    int m_shutdownThreshold;
    // Wait cycles of all shutdown calls together; never reset.
    int m_shutdownWaitCount;
    // A power-down request came: the session is being stopped.
    bool m_sessionStopAsked = false;
    QRecursiveMutex m_mutex;
    // The shutdown command, voltis's own child so that the command can tell
    // who called it; made on the first call.
    std::unique_ptr<QProcess> m_shutdownProcess;
};

} // namespace power_manager
