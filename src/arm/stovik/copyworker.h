#pragma once

#include "ipc/copystatus.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "session/sessionstructures.h"
#include "stovik/filesystemmount.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>

namespace ipc {
class DeviceLockClient;
}
namespace paldo {
class PALDOConsumer;
}

namespace stovik {

class ProgressSink;

// Carries out the copy jobs to a memory stick (selected sessions as ".qmx"
// exports, all screenshots, both, or the raw internal data for service),
// one at a time in a thread of its own. A job holds the device lock so that
// the GUI and the PC data transfer leave the stored data alone, mounts the
// stick read-write, shows its progress on the GUI's lock screen, unmounts,
// releases the locks, beeps and signals one COPY_STATUS. Every file is
// written under a hidden name beside its destination and renamed when
// whole, so the stick never holds part of a file under its real name.
//
// Lives in the event-loop thread, which starts the jobs; while a job runs
// the worker lives in its copy thread. Paths given to and built by it are
// the instrument's paths (moved below NIVRA_ROOT off-device).
class CopyWorker : public QObject
{
    Q_OBJECT

public:
    // Owner of the device lock and sink id of every copy.
    static constexpr const char* OWNER = "USB Stick Copy";
    static constexpr int TEARDOWN_WAIT_MS = 2000;

    // Connects both clients (throws zmq::error_t); the thread is not started.
    explicit CopyWorker(const char* mountPoint);
    ~CopyWorker() override;

    // At the service's end: stops the job that runs (it removes the file it
    // was writing, releases the stick and logs that it was stopped), then
    // deletes the worker, unless the job still runs after TEARDOWN_WAIT_MS:
    // then it is left alone (its thread uses it) and false is returned.
    static bool safeDelete(CopyWorker* worker);

    // From the event-loop thread. True: the job runs and its result comes
    // once through CopyWorkerDone; false: nothing was started.
    bool copySessions(const QStringList& names);
    bool copyAllScreenshots();
    bool copyEverything();
    bool copyInternalData();
    bool executeInWorkerThread(const char* slot);
    bool isBusy() const { return busy.load(); }
    // The job has reported its result but its thread is not released yet:
    // a start now is refused, and WorkerReleased follows soon.
    bool isWindingDown() const { return busy.load() && reported.load(); }

    // "<mount point>/<model>/<serial>/<category>".
    static void buildUsbPath(const char* category, const QString& mountPoint, QString& path);
    static void addDirectoryTotals(const QString& dir, uint32_t& bytes, uint32_t& files);

    // The recorded start of an export file.
    static bool getAldoSessionFileStartTime(const QString& file, session::FILE_TIME& start);
    // True when `file` is an export of the stored session's recording.
    static bool timestampsAreEqualFor(const QString& sessionName, const QString& file);
    static bool getStampedFileName(const QString& file, QString& stampedName);
    static bool renameToStampedFileName(const QString& file);
    // The name an export of the session gets: its recorded name when that is
    // one harmless path component, else the directory name. False when the
    // session cannot be reopened.
    static bool exportBaseName(const QString& sessionName, QString& baseName);

signals:
    void CopyWorkerDone(ipc::COPY_STATUS status);
    void CopyingFinished();
    // Emitted by the copy thread once a new job can be accepted.
    void WorkerReleased();

public slots:
    void workerThreadCopySessions();
    void workerThreadCopyAllScreenshots();
    void workerThreadCopyEverything();
    void workerThreadCopyInternalData();
    void releaseWorkerThread();

private:
    using ExportList = QList<QPair<QString, unsigned int>>;
    enum Job { JOB_SESSIONS, JOB_SCREENSHOTS, JOB_EVERYTHING, JOB_INTERNAL_DATA };

    void runJob(Job job);
    bool copyFilesToUsb(const QString& sourceDir, const QString& category, ProgressSink& sink, const QString& owner,
                        ipc::DeviceLockClient& lockClient);
    bool copyFile(const QString& source, const QString& destination, ProgressSink& sink, const QString& owner,
                  ipc::DeviceLockClient& lockClient);
    ipc::COPY_STATUS unmountSetResultIfOk(const ipc::COPY_STATUS& status);
    // The service ends: safeDelete has cut the waits of the job's clients.
    bool stopping() const { return vantelClient.waitsCut(); }
    ipc::COPY_STATUS localWorkerThreadCopySessions(ProgressSink& sink, ipc::DeviceLockClient& lockClient,
                                                   const QString& owner);
    ipc::COPY_STATUS prepareSessionExportList(const QString& targetDir, const QStringList& names, ExportList& exports);
    ipc::COPY_STATUS doCopy(const ExportList& exports, ProgressSink& sink, paldo::PALDOConsumer& consumer,
                            const QString& owner);
    // (source directory, category) of the internal data job, in order.
    static QList<QPair<QString, QString>> internalDataSources();

    QStringList sessionNames;
    QString mountPoint;
    FileSystemMount mounter;
    QThread* homeThread;
    QThread workerThread;
    // Taken by the event-loop thread, given back by the copy thread once it
    // has finished: a mutex may not be unlocked by another thread.
    std::atomic<bool> busy;
    std::atomic<bool> reported;
    ipc::IpcClient meltraClient;
    ipc::IpcClient vantelClient;
    ipc::IpcClientTimeoutHandler meltraHandler;
    ipc::IpcClientTimeoutHandler vantelHandler;
};

} // namespace stovik

Q_DECLARE_METATYPE(ipc::COPY_STATUS)
