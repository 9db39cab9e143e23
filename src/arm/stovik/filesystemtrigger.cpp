/*
 * Runs a thread that turns file creations in the device directory into newDeviceDetected signals.
 * run first sets up a FileSystemMonitor, retrying through pause, then loops on watch and filters
 * the names it gets. The thread ends on an interruption request, which it checks between waits, or
 * on the stop descriptor, which ends a wait directly. safeDelete is the owner's way to end it:
 * request, wait, then delete.
 */
#include "stovik/filesystemtrigger.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "stovik/filesystemmonitor.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/inotify.h>

namespace stovik {

namespace {

// Steps of a pause between looks at a stop request.
constexpr int PAUSE_STEP_MS = 50;
// How long a stop may take before it is reported; the thread still gets
// all the time it needs, it is never freed while it runs.
constexpr int STOP_REPORT_MS = 2000;

int wakePeriodFromEnvironment()
{
    // The whole text must be a number in range: "250" gives 250, while "250ms", "0" and a value
    // too large for long, which strtol clamps, fall back to 1000.
    const char* value = std::getenv(FileSystemTrigger::WAKE_PERIOD_VARIABLE);
    if (!value || !*value)
        return FileSystemTrigger::WAKE_PERIOD_MS;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    return (*end == '\0' && ms >= 1 && ms <= 3600000) ? int(ms) : FileSystemTrigger::WAKE_PERIOD_MS;
}

} // namespace

FileSystemTrigger::FileSystemTrigger(int stopDescriptor)
    : QThread(nullptr)
    , m_namePrefix("sd.")
    , m_directory("/dev")
    , m_stopDescriptor(stopDescriptor)
    , m_wakePeriodMs(wakePeriodFromEnvironment())
{ }

void FileSystemTrigger::registerMetaType()
{
    // Qt must know the type by this name to copy the signal's argument into a queued call.
    qRegisterMetaType<std::string>("std::string");
}

bool FileSystemTrigger::pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!isInterruptionRequested()) {
        // The last step is cut to what is left: with 1000 ms asked and 980 elapsed it sleeps 20,
        // not 50.
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, PAUSE_STEP_MS)));
    }
    return false;
}

bool FileSystemTrigger::setUpWatch(FileSystemMonitor& monitor)
{
    const std::string directory = nivra::sysPath(m_directory);
    bool reported = false;
    // A failed addWatch leaves nothing open, so the same monitor can be tried again.
    while (!monitor.addWatch(IN_CREATE, directory.c_str())) {
        if (!reported) {
            NLOG_ERROR(nivra::loggers::USB_UPDATE,
                       "Cannot watch " << m_directory << " for new devices, reason: " << std::strerror(errno)
                                       << "; trying again every second.");
            reported = true;
        }
        if (!pause(m_wakePeriodMs))
            return false;
    }
    NLOG_INFO(nivra::loggers::USB_UPDATE, "Watching " << m_directory << " for new devices.");
    return true;
}

void FileSystemTrigger::run()
{
    FileSystemMonitor monitor;
    if (!setUpWatch(monitor))
        return;

    // Limits a run of failures to one log line; a time-out or an event shows the watch works again
    // and rearms it.
    bool reportErrors = true;
    while (!isInterruptionRequested()) {
        unsigned int mask = 0;
        std::string name;
        switch (monitor.watch(m_wakePeriodMs, mask, name, m_stopDescriptor)) {
        case FileSystemMonitor::WATCH_ERROR:
            if (reportErrors)
                NLOG_ERROR(nivra::loggers::USB_UPDATE, "Watch failed, reason: " << std::strerror(errno));
            reportErrors = false;
            // A failing watch can return at once, so without this pause the loop would spin. The
            // result can be ignored, as the loop condition checks for the interruption itself.
            pause(m_wakePeriodMs);
            break;
        case FileSystemMonitor::WATCH_TIMEOUT:
            reportErrors = true;
            break;
        case FileSystemMonitor::WATCH_STOPPED:
            // A stick plugged now would find no service to serve it.
            return;
        case FileSystemMonitor::WATCH_EVENT:
            reportErrors = true;
            // Whole disks only: partitions (sda1), the 27th and later disks
            // (sdab) and other nodes (sg0) are not reported.
            if (name.size() == 3 && name.compare(0, 2, m_namePrefix, 2) == 0) {
                // Built from m_directory rather than the sysPath result that is watched, so "sdb"
                // is reported as "/dev/sdb".
                const std::string path = std::string(m_directory) + "/" + name;
                NLOG_INFO(nivra::loggers::USB_UPDATE, "New device detected: " << path);
                emit newDeviceDetected(path);
            }
            break;
        }
    }
}

// Call it from another thread, since a thread cannot wait for its own end. The pointer is invalid
// afterwards.
void FileSystemTrigger::safeDelete(FileSystemTrigger* trigger)
{
    if (!trigger)
        return;
    try {
        // This only sets a flag: pause sees it within about 50 ms, but a wait in watch runs to its
        // time-out or next event first.
        trigger->requestInterruption();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    try {
        if (!trigger->wait(STOP_REPORT_MS)) {
            NLOG_WARN(nivra::loggers::USB_UPDATE,
                      "File system trigger thread did not stop within " << STOP_REPORT_MS << " ms; waiting for it.");
            // No limit here, because destroying a QThread that still runs is fatal to the program.
            trigger->wait();
        }
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    try {
        delete trigger;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

} // namespace stovik
