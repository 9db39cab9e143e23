#pragma once

#include "ipc/copystatus.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace stovik {

class CopyWorker;

// The request manager's front to the copy worker: starts one of the four
// copy jobs and reports its end under the signal of that job, so that the
// answer carries the identifier of the request that started it.
//
// A start that cannot run yet (the worker still winds down the last job,
// or a device job holds the stick) waits and runs as soon as it can; any
// other refusal is reported at once as COPY_STATUS_INTERNAL_ERROR, so that
// every start gets exactly one answer.
//
// Lives in the event-loop thread.
class UsbStorageOperation : public QObject
{
    Q_OBJECT

public:
    UsbStorageOperation();
    ~UsbStorageOperation() override;

    // True when the job runs or waits to run; false when it was refused
    // (its answer, 11, follows through the job's signal).
    bool copySessions(const QStringList& names);
    bool copyAllScreenshots();
    bool copyEverything();
    bool copyInternalData();

    // Tells whether a device job has the stick; null: never.
    void setStickInUse(const std::function<bool()>& inUse) { stickInUse = inUse; }
    // A copy job runs or waits to run.
    bool isCopying() const;
    CopyWorker* worker() const { return copyWorker; }

signals:
    void CopySessionsDone(ipc::COPY_STATUS status);
    void CopyScreenshotsDone(ipc::COPY_STATUS status);
    void CopyEverythingDone(ipc::COPY_STATUS status);
    void CopyInternalDataDone(ipc::COPY_STATUS status);

public slots:
    void copySessionsDone(ipc::COPY_STATUS status);
    void copyScreenshotsDone(ipc::COPY_STATUS status);
    void copyEverythingDone(ipc::COPY_STATUS status);
    void copyInternalDataDone(ipc::COPY_STATUS status);
    // Starts a waiting job when nothing holds it back any more.
    void startPending();

private:
    using Relay = void (UsbStorageOperation::*)(ipc::COPY_STATUS);
    using Start = std::function<bool()>;

    bool start(Relay relay, const Start& startJob, bool mayFollow);
    bool mustWait() const;

    QString mountPoint;
    CopyWorker* copyWorker;
    std::function<bool()> stickInUse;
    // The job that waits, with the relay of its answer.
    Start pendingStart;
    Relay pendingRelay;
};

} // namespace stovik
