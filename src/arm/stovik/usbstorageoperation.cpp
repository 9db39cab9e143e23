/*
 * Starts the copy jobs and turns the worker's single completion signal into one signal per kind of
 * job. The four copy methods hand start() a relay and a closure; the closure runs at once or is
 * kept in pendingStart with its relay. startPending() later takes up a kept job, when the worker
 * reports its release or on a queued call.
 */
#include "stovik/usbstorageoperation.h"

#include "nivra/logging.h"
#include "stovik/copyworker.h"

#include <QMetaObject>

#include <cstdlib>

namespace stovik {

UsbStorageOperation::UsbStorageOperation()
    : QObject(nullptr)
    , mountPoint(QStringLiteral("/update"))
    , copyWorker(new CopyWorker(mountPoint.toUtf8().constData()))
    , pendingRelay(nullptr)
{
    connect(copyWorker, &CopyWorker::WorkerReleased, this, &UsbStorageOperation::startPending, Qt::QueuedConnection);
}

UsbStorageOperation::~UsbStorageOperation()
{
    try {
        // A worker whose job still runs is left to it rather than freed
        // under its feet.
        CopyWorker::safeDelete(copyWorker);
        copyWorker = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

bool UsbStorageOperation::copySessions(const QStringList& names)
{
    // The names are captured by value, as a waiting job runs after the caller's list may be gone.
    return start(
        &UsbStorageOperation::copySessionsDone, [this, names] { return copyWorker->copySessions(names); }, true);
}

bool UsbStorageOperation::copyAllScreenshots()
{
    return start(
        &UsbStorageOperation::copyScreenshotsDone, [this] { return copyWorker->copyAllScreenshots(); }, true);
}

bool UsbStorageOperation::copyEverything()
{
    return start(
        &UsbStorageOperation::copyEverythingDone, [this] { return copyWorker->copyEverything(); }, true);
}

bool UsbStorageOperation::copyInternalData()
{
    return start(
        &UsbStorageOperation::copyInternalDataDone, [this] { return copyWorker->copyInternalData(); }, true);
}

bool UsbStorageOperation::isCopying() const
{
    return copyWorker->isBusy() || pendingStart;
}

bool UsbStorageOperation::mustWait() const
{
    // Just the winding down ends in a signal connected here; a job held back by stickInUse needs a
    // call of startPending() from outside.
    return copyWorker->isWindingDown() || (stickInUse && stickInUse());
}

bool UsbStorageOperation::start(Relay relay, const Start& startJob, bool mayFollow)
{
    // The completion goes to the relay of the job started last.
    disconnect(copyWorker, &CopyWorker::CopyWorkerDone, nullptr, nullptr);
    // Without the disconnect above, a second start would add a second relay, and one completion
    // would be answered twice.
    connect(copyWorker, &CopyWorker::CopyWorkerDone, this, relay);
    if (!pendingStart && mustWait()) {
        NLOG_INFO(nivra::loggers::USB_UPDATE, "The stick is busy; the copy starts when it is free.");
        pendingStart = startJob;
        pendingRelay = relay;
        return true;
    }
    if (startJob())
        return true;
    if (mayFollow && (copyWorker->isWindingDown() || !copyWorker->isBusy())) {
        // The last job has answered but still releases its thread (or has
        // just done so): this one follows it.
        pendingStart = startJob;
        pendingRelay = relay;
        // WorkerReleased may have come before pendingStart was set and found nothing to start;
        // this queued call makes up for it.
        QMetaObject::invokeMethod(this, &UsbStorageOperation::startPending, Qt::QueuedConnection);
        return true;
    }
    NLOG_ERROR(nivra::loggers::USB_UPDATE, "The copy worker refused the job.");
    // Queued, so that the caller has the false return before the answer arrives.
    QMetaObject::invokeMethod(
        this, [this, relay] { (this->*relay)(ipc::COPY_STATUS_INTERNAL_ERROR); }, Qt::QueuedConnection);
    return false;
}

void UsbStorageOperation::startPending()
{
    if (!pendingStart || mustWait())
        return;
    const Start startJob = pendingStart;
    const Relay relay = pendingRelay;
    // Emptied before start(), which keeps a job that must wait only while none is pending.
    pendingStart = nullptr;
    pendingRelay = nullptr;
    // With mayFollow false a second refusal is answered with an error instead of being queued over
    // and over.
    start(relay, startJob, false);
}

void UsbStorageOperation::copySessionsDone(ipc::COPY_STATUS status)
{
    emit CopySessionsDone(status);
}

void UsbStorageOperation::copyScreenshotsDone(ipc::COPY_STATUS status)
{
    emit CopyScreenshotsDone(status);
}

void UsbStorageOperation::copyEverythingDone(ipc::COPY_STATUS status)
{
    emit CopyEverythingDone(status);
}

void UsbStorageOperation::copyInternalDataDone(ipc::COPY_STATUS status)
{
    emit CopyInternalDataDone(status);
}

} // namespace stovik
