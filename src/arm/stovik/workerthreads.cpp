/*
 * Carries out a job inside the thread that the manager started. Each entry slot does its whole
 * work in one call and emits finished last, after the answer if the job has one. The device and
 * information jobs share one path: mount the stick, look for firmware, and for a plugged stick
 * also compare stored sessions and screenshots with what the stick holds. Events are published
 * straight from this thread, while answers leave as signals.
 */
#include "stovik/workerthreads.h"

#include "hal/nivra/hwabstractionlayer.h"
#include "ipc/ipcserver.h"
#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "session/filedatastorage.h"
#include "stovik/commandrunner.h"
#include "stovik/copyworker.h"
#include "stovik/entrylist.h"
#include "stovik/filesystemmount.h"
#include "stovik/requestmanager.h"
#include "stovik/usbupdate.h"

#include <QFileInfo>

#include <zmq.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace stovik {

namespace {

// Cuts the text to 63 bytes so that the zeroed field always keeps a terminating null: of a 70-byte
// version the first 63 bytes remain.
void copyVersion(char (&field)[64], const std::string& text)
{
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text.data(), std::min(text.size(), sizeof(field) - 1));
}

// A stick event from the job thread. A failure of the messaging must not
// end the job half-way: the stick is still to be released and the
// requester still to be answered.
// `failed` is set on such a failure; a full queue only gives false. Once the
// service ends nothing is published: no one is left to tell, and its
// server goes first.
bool publish(ipc::IPC_MSG id, const ipc::USB_AVAILABLE_ACTIONS* actions, bool& failed)
{
    if (CommandRunner::stopping())
        return false;
    ipc::IpcServer* server = ipc::IpcServer::getInstance();
    if (!server) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "No IPC server to publish " << ipc::toString(id) << " with.");
        failed = true;
        return false;
    }
    try {
        // A null `actions` selects the event that carries no data.
        return actions ? server->publishEvent(id, *actions) : server->publishSimpleEvent(id);
    } catch (const std::exception& e) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to publish " << ipc::toString(id) << ": " << e.what());
        failed = true;
        return false;
    }
}

} // namespace

WorkerThreads::WorkerThreads() : QObject(nullptr), mountPoint(QStringLiteral("/update"))
{
    qRegisterMetaType<ipc::FW_INFO>("ipc::FW_INFO");
    qRegisterMetaType<ipc::FW_STATUS>("ipc::FW_STATUS");
}

// The manager's thread writes the argument and the job's thread reads it, hence the lock in both
// accessors.
void WorkerThreads::setJobArgument(const std::string& argument)
{
    QMutexLocker locker(&lock);
    jobArgument = argument;
}

void WorkerThreads::getJobArgument(std::string& argument)
{
    QMutexLocker locker(&lock);
    argument = jobArgument;
}

void WorkerThreads::threadUsbDeviceConnected()
{
    handleDeviceInfo(true);
}

void WorkerThreads::threadGetFwInfo()
{
    handleDeviceInfo(false);
}

// Leaves the stick to fwInstall instead of mounting it here. The answer goes out before finished,
// because finished sets off the deletion of this worker.
void WorkerThreads::threadInstall()
{
    std::string version;
    getJobArgument(version);
    UsbUpdate update;
    const ipc::FW_STATUS status = update.fwInstall(version);
    emit installFwRespond(status);
    emit finished();
}

// With `deviceConnected` the result goes out as events; without it, as one getFwInfoRespond, which
// is sent on every path, a failed mount included.
void WorkerThreads::handleDeviceInfo(bool deviceConnected)
{
    // Made before the mount, since the job's time limit counts from this constructor.
    UsbUpdate update;
    FileSystemMount stick(1);
    ipc::USB_AVAILABLE_ACTIONS actions;
    // Zeroed as a whole, so a job that gets no further than the mount reports empty versions and
    // no actions.
    std::memset(&actions, 0, sizeof(actions));
    bool messagingFailed = false;

    if (!stick.mount(mountPoint.toLatin1().constData())) {
        actions.fwInfo.status = ipc::FW_STATUS_UNABLE_TO_MOUNT;
        // A mount cut short by a stop says nothing of the stick.
        if (!CommandRunner::stopping()) {
            hal::HwAbstractionLayer::getInstance()->playDoubleBeep();
            publish(ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE, nullptr, messagingFailed);
        }
    } else {
        hal::HwAbstractionLayer::getInstance()->playShortBeep();
        if (deviceConnected)
            publish(ipc::IPC_MSG_EVENT_USB_STORAGE_CONNECTED, nullptr, messagingFailed);
        std::vector<UsbUpdate::_fwInfo> available;
        std::string current;
        std::string newest;
        bool newFound = false;
        actions.fwInfo.status = update.updateCheck(available, current, newest, newFound);
        copyVersion(actions.fwInfo.currentVersion, current);
        copyVersion(actions.fwInfo.newVersion, newest);
        if (deviceConnected && !CommandRunner::stopping()) {
            fillAvailableActions(actions, newFound, stick.getMountPoint());
            // publish also gives false once the service is stopping, which is no failure to log;
            // hence the second look at stopping().
            if (!publish(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, &actions, messagingFailed) &&
                !CommandRunner::stopping())
                NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to publish event about available USB actions.");
        }
    }
    if (!deviceConnected) {
        // In an information job the not-mountable event is the only one published, so a failure
        // here means that UNABLE_TO_MOUNT gives way to the generic error. A full queue does not
        // count.
        if (messagingFailed) {
            std::memset(&actions.fwInfo, 0, sizeof(actions.fwInfo));
            actions.fwInfo.status = ipc::FW_STATUS_GENERIC_ERROR;
        }
        emit getFwInfoRespond(actions.fwInfo);
    }
    // The mount object still exists at this point, but the thread cannot end before this slot
    // returns, so it is gone by the time the manager announces the clean-up.
    emit finished();
}

// Leaves fwInfo alone; the caller has filled it before.
void WorkerThreads::fillAvailableActions(ipc::USB_AVAILABLE_ACTIONS& actions, bool newFound, const QString& mountPoint)
{
    actions.sessionsAvailable = hasSessionsToCopy(mountPoint) ? 1 : 0;
    actions.screenshotsAvailable = hasScreenshotsToCopy(mountPoint) ? 1 : 0;
    actions.newFirmwareFound = newFound ? 1 : 0;
    actions.copyAvailable = (actions.sessionsAvailable || actions.screenshotsAvailable) ? 1 : 0;
}

bool WorkerThreads::hasSessionsToCopy(const QString& mountPoint)
{
    session::FileDataStorage storage;
    QList<QString> names;
    storage.getSessionNames(names);
    QString dir;
    CopyWorker::buildUsbPath(nivra::Common::SESSIONS_CATEGORY.toLatin1().constData(), mountPoint, dir);
    QStringList exports;
    entryList(nivra::sysPath(dir), RegularFileWithExtensionPredicate(nivra::Common::SESSION_EXPORT_EXTENSION), exports);
    // A shortcut: with 3 sessions and 2 exports one must be missing. Enough exports prove nothing,
    // as they may belong to other sessions, so each name is checked below.
    if (exports.size() < names.size())
        return true;
    for (const QString& name : names) {
        QString exportName;
        // Without a derived export name the session's own name serves as the file name.
        if (!CopyWorker::exportBaseName(name, exportName))
            exportName = name;
        const QString fileName = exportName + nivra::Common::SESSION_EXPORT_EXTENSION;
        if (!exports.contains(fileName))
            return true;
        const QString file = QStringLiteral("%1/%2").arg(dir, fileName);
        // Both sizes are cut to 32 bits, so they compare alike beyond 4 GiB: 4294967306 bytes
        // count as 10 on either side.
        const uint32_t size = static_cast<uint32_t>(QFileInfo(nivra::sysPath(file)).size());
        if (size != static_cast<uint32_t>(session::FileDataStorage::getSessionTransferSize(QStringList{name})))
            return true;
        // Comes last, to catch an export whose name and size match but whose time does not.
        if (!CopyWorker::timestampsAreEqualFor(name, file))
            return true;
    }
    return false;
}

// Goes by name alone, unlike the sessions: a file of the same name on the stick counts as copied
// whatever its size or time. With nothing stored the answer is false.
bool WorkerThreads::hasScreenshotsToCopy(const QString& mountPoint)
{
    QString dir;
    CopyWorker::buildUsbPath(nivra::Common::SCREENSHOTS_CATEGORY.toLatin1().constData(), mountPoint, dir);
    const RegularFileWithExtensionPredicate isScreenshot(nivra::Common::SCREENSHOT_EXTENSION);
    QStringList onStick;
    entryList(nivra::sysPath(dir), isScreenshot, onStick);
    QStringList stored;
    entryList(nivra::sysPath(nivra::Common::SCREENSHOT_DIR), isScreenshot, stored);
    if (onStick.size() < stored.size())
        return true;
    for (const QString& name : stored) {
        if (!onStick.contains(name))
            return true;
    }
    return false;
}

} // namespace stovik
