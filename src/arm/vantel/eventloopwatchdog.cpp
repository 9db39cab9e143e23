/*
 * Runs a thread that wakes at a fixed period and checks how long ago the GUI thread last called
 * toggle, and at a longer period how much memory the process holds. The state goes from idle to
 * armed with the first toggle and ends at stopping, which no toggle can undo. State, timer, label
 * and limit are shared between the threads under one mutex, and the same mutex serves the wait
 * condition that lets the destructor cut a sleep short. A stall ends the process at once, while
 * too much memory only asks the event loop to end.
 */
#include "vantel/eventloopwatchdog.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace nivra_ui {

namespace {

// Atomic because they may be set on one thread while another creates a watchdog. The constructor
// copies them into constant members, so a running thread never sees them change.
std::atomic<int> s_stallTimeoutMs{EventLoopWatchdog::STALL_TIMEOUT_MS};
std::atomic<int> s_loopPeriodMs{EventLoopWatchdog::LOOP_PERIOD_MS};
std::atomic<int> s_memoryCheckPeriodMs{EventLoopWatchdog::MEMORY_CHECK_PERIOD_MS};

} // namespace

EventLoopWatchdog::EventLoopWatchdog()
    : m_state(STATE_IDLE)
    , m_memoryLimit(0)
    , m_stallTimeoutMs(s_stallTimeoutMs)
    , m_loopPeriodMs(s_loopPeriodMs)
    , m_memoryCheckPeriodMs(s_memoryCheckPeriodMs)
{
    // Started last, when all members have their values, since run() may begin before the
    // constructor returns.
    start(QThread::InheritPriority);
}

EventLoopWatchdog::~EventLoopWatchdog()
{
    try {
        {
            // The inner block releases the mutex before wait(). Held any longer, it would keep the
            // thread from leaving its own wait on the condition, and both would stand still.
            QMutexLocker locker(&m_mutex);
            m_state = STATE_STOPPING;
            m_wake.wakeAll();
        }
        // Woken, the thread ends within one check; its members must outlive it.
        wait();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void EventLoopWatchdog::setPeriods(int stallTimeoutMs, int loopPeriodMs, int memoryCheckPeriodMs)
{
    s_stallTimeoutMs = stallTimeoutMs;
    s_loopPeriodMs = loopPeriodMs;
    s_memoryCheckPeriodMs = memoryCheckPeriodMs;
}

long EventLoopWatchdog::guiMemoryLimit()
{
    if (nivra::isOffDevice()) {
        // A PC build carries more (debug information, other libraries)
        // than the instrument's; the limit is the tester's to choose there.
        bool ok = false;
        // An unset variable or one that is no number leaves ok false, and the instrument's limit
        // applies. A plain 0 is a valid number and is returned as such.
        const long limit = qEnvironmentVariable("VANTEL_MEMORY_LIMIT_BYTES").toLong(&ok);
        if (ok)
            return limit;
    }
    return GUI_MEMORY_LIMIT_BYTES;
}

void EventLoopWatchdog::setMemoryLimit(long bytes)
{
    QMutexLocker locker(&m_mutex);
    m_memoryLimit = bytes;
}

long EventLoopWatchdog::getMemoryLimit() const
{
    QMutexLocker locker(&m_mutex);
    return m_memoryLimit;
}

int EventLoopWatchdog::getState() const
{
    QMutexLocker locker(&m_mutex);
    return m_state;
}

// Skips the first 23 fields of the stat line and reads the 24th, the resident set size in pages.
// With pages of 4096 bytes, 8960 pages make 36700160 bytes, which is exactly
// GUI_MEMORY_LIMIT_BYTES.
long EventLoopWatchdog::getProcessMemSize()
{
    FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file) {
        NLOG_ERROR(nivra::loggers::WATCHDOG, "Could not open /proc/self/stat process file.");
        return 0;
    }
    long pages = 0;
    const int read = std::fscanf(file,
                                 "%*d %*s %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u%*u %*d %*d %*d %*d %*d "
                                 "%*d %*u %*u %ld",
                                 &pages);
    std::fclose(file);
    if (read == EOF || read != 1) {
        NLOG_ERROR(nivra::loggers::WATCHDOG, "Error reading /proc/self/stat process file.");
        return 0;
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// Arms the watchdog on the first call and starts the measured time again on each one. The label is
// kept for the log line of a stall, and an empty one gives the general text.
void EventLoopWatchdog::toggle(QString eventHandlerMessage)
{
    QMutexLocker locker(&m_mutex);
    // Stopping is final: going back to armed here would undo the request of the destructor or of a
    // reaction and keep the loop alive.
    if (m_state == STATE_STOPPING)
        return;
    m_state = STATE_ARMED;
    m_elapsed.restart();
    m_eventHandlerMessage = eventHandlerMessage;
}

void EventLoopWatchdog::toggle()
{
    toggle(QString());
}

void EventLoopWatchdog::run()
{
    NLOG_INFO(nivra::loggers::WATCHDOG, "WATCHDOG thread just started...");
    QMutexLocker locker(&m_mutex);
    if (m_state == STATE_ARMED && m_elapsed.elapsed() > m_stallTimeoutMs) {
        locker.unlock();
        stallReaction();
    }
    while (m_state != STATE_STOPPING) {
        // The mutex is free during the sleep, which is when toggle gets in. With the default
        // periods a stall is noticed between 60 and roughly 62 seconds after the last toggle.
        m_wake.wait(&m_mutex, static_cast<unsigned long>(m_loopPeriodMs));
        if (m_state == STATE_STOPPING)
            break;
        const bool stalled = m_state == STATE_ARMED && m_elapsed.elapsed() > m_stallTimeoutMs;
        bool exceeded = false;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The null date makes the first pass read the memory at once; after that the longer period
        // applies.
        if (m_lastMemoryCheck.isNull() || m_lastMemoryCheck.msecsTo(now) > m_memoryCheckPeriodMs) {
            const long reading = getProcessMemSize();
            // Both an armed state and a positive limit are needed, so a limit of 0 turns the check
            // off.
            exceeded = m_state == STATE_ARMED && m_memoryLimit > 0 && m_memoryLimit < reading;
            if (exceeded) {
                NLOG_WARN(nivra::loggers::WATCHDOG, "Exceeded memory limit of " << m_memoryLimit << " bytes, "
                                                                                << "actual process resident memory is "
                                                                                << reading << " bytes.");
            }
            m_lastMemoryCheck = now;
        }
        if (stalled) {
            // stallReaction locks the same mutex, which is not recursive, so it has to be released
            // first. The call does not return, so a stall takes precedence over exceeded memory.
            locker.unlock();
            stallReaction();
        }
        if (exceeded) {
            // Set while the mutex is still held, so no toggle can arm the watchdog again. The loop
            // then ends after this one reaction.
            m_state = STATE_STOPPING;
            locker.unlock();
            memoryReaction();
            locker.relock();
        }
    }
    locker.unlock();
    NLOG_INFO(nivra::loggers::WATCHDOG, "WATCHDOG thread has finished...");
}

void EventLoopWatchdog::stallReaction()
{
    QString label;
    {
        QMutexLocker locker(&m_mutex);
        m_state = STATE_STOPPING;
        label = m_eventHandlerMessage;
    }
    // The stuck GUI thread may hold the log's locks: write and flush on a
    // thread of their own and end the process whether or not they finish.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([label, done] {
        if (label.isEmpty())
            NLOG_ERROR(nivra::loggers::WATCHDOG, "WATCHDOG was triggered by unresponsive event loop");
        else
            NLOG_ERROR(nivra::loggers::WATCHDOG, QStringLiteral("WATCHDOG was triggered when handling %1").arg(label));
        commitFileAppender();
        std::fflush(stdout);
        *done = true;
    }).detach();
    // Looks every 10 ms whether the log is written, for at most 2000 / 10 = 200 rounds. The flag
    // is shared by pointer, so it stays valid for the detached thread whichever side ends first.
    for (int waited = 0; !*done && waited < STALL_LOG_FLUSH_MS; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // exit() would run static destructors under the feet of the GUI thread.
    _exit(0);
}

void EventLoopWatchdog::memoryReaction()
{
    NLOG_ERROR(nivra::loggers::WATCHDOG, "WATCHDOG was triggered by exceeded resident memory limit");
    QCoreApplication::exit(0);
}

} // namespace nivra_ui
