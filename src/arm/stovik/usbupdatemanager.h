#pragma once

#include "ipc/fwinfo.h"

#include <QObject>

#include <functional>
#include <string>

class QThread;

namespace stovik {

class FileSystemTrigger;
class WorkerThreads;

// Runs the stick service's update jobs one at a time, each in a thread of
// its own: the device job when a stick is plugged in, the firmware
// information and installation jobs for the request manager. Owns the
// stick detection. Lives in the main thread.
class UsbUpdateManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int TEARDOWN_WAIT_MS = 2000;

    // Starts the stick detection; answers go to the request manager when
    // one exists.
    UsbUpdateManager();
    ~UsbUpdateManager() override;

    // From the command line; no job depends on it.
    void setAutoInstallMode(bool mode) { autoInstallMode = mode; }
    // Tells whether a copy job has (or waits for) the stick: a stick
    // reported meanwhile is dropped as busy. Null: never.
    void setCopyInProgress(const std::function<bool()>& inProgress) { copyInProgress = inProgress; }
    // A job runs, from the creation of its thread until its clean-up.
    bool isJobInProgress() const { return workerThread != nullptr; }

signals:
    void getFwInfoRespond(ipc::FW_INFO info);
    void installFwRespond(ipc::FW_STATUS status);
    // A job's thread and worker are gone: the stick is free.
    void jobCleanedUp();

public slots:
    void processNewDevice(std::string path);
    void getFwInfo();
    void installFw(std::string version);
    void threadCleanup();

private:
    bool startJob(const char* slot, const std::string& argument);

    FileSystemTrigger* trigger;
    QThread* workerThread;
    WorkerThreads* worker;
    bool autoInstallMode;
    std::function<bool()> copyInProgress;
    int stopHook = 0;
};

} // namespace stovik
