#pragma once

#include "shared/initsingleton.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

namespace nivra_ui {

class EventLoopWatchdog;
typedef shared::InitSingletonT<EventLoopWatchdog> BASE_InitSingleton_OF_EventLoopWatchdog;

// The GUI must never hang: the instrument has no other screen. This thread
// watches that the GUI thread toggles it regularly (the status timer, the
// handlers of messages) and ends the process when it stops doing so; once a
// minute it also compares the resident memory with a limit and, above it,
// asks the event loop to end so that the GUI quits in the normal way.
// Nothing fires before the first toggle.
class EventLoopWatchdog : public QThread, public BASE_InitSingleton_OF_EventLoopWatchdog
{
    Q_OBJECT

public:
    static constexpr int STALL_TIMEOUT_MS = 60000;
    static constexpr int LOOP_PERIOD_MS = 2000;
    static constexpr int MEMORY_CHECK_PERIOD_MS = 60000;
    // The limit the GUI sets on the instrument (35 MiB).
    static constexpr long GUI_MEMORY_LIMIT_BYTES = 36700160;
    // How long a stalled process waits for its last log lines to be written.
    static constexpr int STALL_LOG_FLUSH_MS = 2000;

    enum State { STATE_IDLE = 0, STATE_ARMED = 1, STATE_STOPPING = 2 };

    // Starts the thread with the creating thread's priority.
    EventLoopWatchdog();
    // Stops the thread, waking it from its sleep, and waits for its end.
    ~EventLoopWatchdog() override;

    // Applies to watchdogs created afterwards; tests shorten them.
    static void setPeriods(int stallTimeoutMs, int loopPeriodMs, int memoryCheckPeriodMs);

    // The GUI's limit: GUI_MEMORY_LIMIT_BYTES, or off the instrument the
    // value of VANTEL_MEMORY_LIMIT_BYTES when set (0 there disables it).
    static long guiMemoryLimit();

    void setMemoryLimit(long bytes);
    long getMemoryLimit() const;
    int getState() const;

    // Resident set size of this process in bytes; 0 when it cannot be read.
    static long getProcessMemSize();

public slots:
    void toggle(QString eventHandlerMessage);
    void toggle();

protected:
    void run() override;

private:
    // Logs why, waits a bounded time for the log to be written and ends the
    // process at once: the GUI thread is stuck and cannot be waited for.
    [[noreturn]] void stallReaction();
    void memoryReaction();

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    int m_state;
    QElapsedTimer m_elapsed;
    QString m_eventHandlerMessage;
    long m_memoryLimit;
    QDateTime m_lastMemoryCheck;
    const int m_stallTimeoutMs;
    const int m_loopPeriodMs;
    const int m_memoryCheckPeriodMs;
};

} // namespace nivra_ui
