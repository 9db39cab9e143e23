#pragma once

#include "system/unixsignalhandler.h"

#include <QMetaType>
#include <QThread>

#include <string>

namespace stovik {

class FileSystemMonitor;

// The stick detection thread: watches the device directory and reports
// every new whole-disk SCSI node ("/dev/sda", "/dev/sdb", ...). It only
// reports the node; mounting and inspecting the stick are the jobs' work.
//
// The thread wakes at least once a second, so a stop request ends it
// within about a second, and at once when the program is asked to stop
// (the stop descriptor turns readable); it is never terminated from
// outside (that could leave the logger's or the allocator's lock held for
// good).
class FileSystemTrigger : public QThread
{
    Q_OBJECT

public:
    // Any wait, pause or retry of the thread lasts at most this long before
    // it looks at a stop request again.
    static constexpr int WAKE_PERIOD_MS = 1000;
    // Names the environment variable that replaces the wake period, in
    // milliseconds (1 to 3,600,000), for the thread made next: a test
    // lengthens it to show that a stop does not wait for the wake-up.
    static constexpr const char* WAKE_PERIOD_VARIABLE = "NIVRA_STICK_WAKE_PERIOD_MSEC";

    // `stopDescriptor`: readable once the program is asked to stop; -1
    // for none.
    explicit FileSystemTrigger(int stopDescriptor = nivra_system::UnixSignalHandler::stopDescriptor());

    // Stops the thread, waits for its end and deletes it; null does nothing.
    static void safeDelete(FileSystemTrigger* trigger);

    // Registers std::string as the queued-signal metatype "std::string".
    static void registerMetaType();

signals:
    // Emitted in the trigger's thread; receivers in other threads connect
    // queued.
    void newDeviceDetected(std::string path);

protected:
    void run() override;

private:
    // Sleeps up to `ms`, ending early on a stop request; false when asked
    // to stop.
    bool pause(int ms);
    // Sets up the watch, retrying once a second until it works (the first
    // failure of a run is logged); false when asked to stop first.
    bool setUpWatch(FileSystemMonitor& monitor);

    // Only the first two characters are compared.
    const char* const m_namePrefix;
    const char* const m_directory;
    const int m_stopDescriptor;
    const int m_wakePeriodMs;
};

} // namespace stovik

Q_DECLARE_METATYPE(std::string)
