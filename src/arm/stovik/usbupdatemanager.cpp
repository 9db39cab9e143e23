/*
 * Runs one stick job at a time in a fresh thread. A request slot calls startJob, which builds a
 * thread and a worker and ties the wanted worker slot to the thread's start; the worker's finished
 * signal then leads through quit to threadCleanup, which frees both. workerThread doubles as the
 * busy flag: it is set from startJob until the clean-up, and a request in between is answered as
 * busy or, for a plugged stick, dropped.
 */
#include "stovik/usbupdatemanager.h"

#include "nivra/logging.h"
#include "stovik/commandrunner.h"
#include "stovik/filesystemtrigger.h"
#include "stovik/requestmanager.h"
#include "stovik/usbupdate.h"
#include "stovik/workerthreads.h"
#include "system/unixsignalhandler.h"

#include <QThread>

#include <cstdlib>
#include <cstring>

namespace stovik {

UsbUpdateManager::UsbUpdateManager()
    : QObject(nullptr), trigger(new FileSystemTrigger()), workerThread(nullptr), worker(nullptr), autoInstallMode(false)
{
    FileSystemTrigger::registerMetaType();
    // Queued signals copy their arguments through the meta-type system, so these types must be
    // registered before the first one is sent.
    qRegisterMetaType<ipc::FW_INFO>("ipc::FW_INFO");
    qRegisterMetaType<ipc::FW_STATUS>("ipc::FW_STATUS");
    // Queued, so the slot runs in this object's thread whichever thread emits; workerThread can
    // therefore be tested and set without a lock.
    connect(trigger, &FileSystemTrigger::newDeviceDetected, this, &UsbUpdateManager::processNewDevice,
            Qt::QueuedConnection);
    if (RequestManager* requests = RequestManager::getInstance()) {
        connect(requests, &RequestManager::getFwInfo, this, &UsbUpdateManager::getFwInfo, Qt::QueuedConnection);
        connect(requests, &RequestManager::installFw, this, &UsbUpdateManager::installFw, Qt::QueuedConnection);
        connect(this, &UsbUpdateManager::getFwInfoRespond, requests, &RequestManager::getFwInfoRespond,
                Qt::QueuedConnection);
        connect(this, &UsbUpdateManager::installFwRespond, requests, &RequestManager::installFwRespond,
                Qt::QueuedConnection);
    }
    // Started only once the connections stand, or a stick reported at once would be lost.
    trigger->start(QThread::InheritPriority);
    // Every handled signal ends the service. A job's command could run for
    // minutes: killed now, its job ends well within the teardown wait.
    stopHook = nivra_system::UnixSignalHandler::addHook([](int) {
        CommandRunner::stopCommands();
        return false;
    });
}

UsbUpdateManager::~UsbUpdateManager()
{
    nivra_system::UnixSignalHandler::removeHook(stopHook);
    try {
        FileSystemTrigger::safeDelete(trigger);
        trigger = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    try {
        if (workerThread) {
            // quit() takes effect only when the running slot has returned to the thread's event
            // loop, so the wait below has to cover the rest of the job.
            workerThread->quit();
            if (!workerThread->wait(TEARDOWN_WAIT_MS)) {
                // Freeing a thread or worker that still runs would crash it;
                // the process ends soon anyway.
                NLOG_WARN(nivra::loggers::USB_UPDATE, "Worker thread termination error - will be killed!");
                // The thread is a child of this object and would be deleted with it. Detaching it
                // and clearing both pointers turns the deletes below into no-ops.
                workerThread->setParent(nullptr);
                workerThread = nullptr;
                worker = nullptr;
            }
        }
        delete workerThread;
        workerThread = nullptr;
        delete worker;
        worker = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void UsbUpdateManager::processNewDevice(std::string path)
{
    if (copyInProgress && copyInProgress()) {
        // Two jobs on one mount point: one's release would take the
        // other's stick away.
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Worker thread is busy");
        return;
    }
    // A refusal needs no answer here, since nobody asked for this job.
    startJob(SLOT(threadUsbDeviceConnected()), path);
}

void UsbUpdateManager::getFwInfo()
{
    if (!startJob(SLOT(threadGetFwInfo()), std::string())) {
        ipc::FW_INFO info;
        std::memset(&info, 0, sizeof(info));
        info.status = ipc::FW_STATUS_BUSY;
        emit getFwInfoRespond(info);
    }
}

void UsbUpdateManager::installFw(std::string version)
{
    if (!startJob(SLOT(threadInstall()), version))
        emit installFwRespond(ipc::FW_STATUS_BUSY);
}

// Takes the slot as a SLOT() string so that one routine serves all three jobs. The name is
// resolved at run time: a wrong one would leave the thread idling with workerThread set, and every
// later job would be refused as busy.
bool UsbUpdateManager::startJob(const char* slot, const std::string& argument)
{
    if (workerThread) {
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Worker thread is busy");
        return false;
    }
    workerThread = new QThread(this);
    // Made without a parent, because a QObject that has one cannot be moved to another thread.
    worker = new WorkerThreads();
    connect(workerThread, SIGNAL(started()), worker, slot);
    connect(worker, &WorkerThreads::finished, workerThread, &QThread::quit);
    connect(workerThread, &QThread::finished, this, &UsbUpdateManager::threadCleanup);
    connect(worker, &WorkerThreads::getFwInfoRespond, this, &UsbUpdateManager::getFwInfoRespond);
    connect(worker, &WorkerThreads::installFwRespond, this, &UsbUpdateManager::installFwRespond);
    worker->moveToThread(workerThread);
    // Must come before start(), as the job's slot reads the argument as soon as it runs.
    worker->setJobArgument(argument);
    workerThread->start(QThread::InheritPriority);
    return true;
}

void UsbUpdateManager::threadCleanup()
{
    try {
        // finished() comes just before the thread's very end.
        workerThread->wait();
        delete workerThread;
        workerThread = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    try {
        delete worker;
        worker = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    // Emitted last, with workerThread already null, so a receiver may start the next job at once.
    emit jobCleanedUp();
}

} // namespace stovik
