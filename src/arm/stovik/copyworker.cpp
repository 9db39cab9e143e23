/*
 * Copies sessions, screenshots, logs and configuration files to a USB stick, one job at a time in
 * a worker thread. A copy call claims the busy flag, moves the worker object into its thread and
 * starts it; runJob then locks the device, mounts, adds up totals, copies, unmounts, unlocks and
 * signals the result. Plain files pass through copyFile, sessions are downloaded through the
 * consumer in doCopy, and both grow as a partial file that is renamed at the end. When the thread
 * finishes, releaseWorkerThread brings the object home and clears the flag for the next job.
 */
#include "stovik/copyworker.h"

#include "hal/nivra/hwabstractionlayer.h"
#include "ipc/devicelockclient.h"
#include "ipc/ipcendpoints.h"
#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "paldo/lockingdatasink.h"
#include "paldo/paldoconsumer.h"
#include "paldo/paldostructures.h"
#include "session/filedatastorage.h"
#include "session/sessionconfig.h"
#include "stovik/entrylist.h"
#include "stovik/filedatasink.h"
#include "stovik/progresssink.h"
#include "stovik/stovikapp.h"
#include "system/instrumentmodel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stovik {

namespace {

// Size of the blocks of a plain file copy.
constexpr qint64 COPY_BLOCK_SIZE = 1024;
constexpr const char* SYSTEM_LOG_DIR = "/var/log/";

// File system calls here take their path from this function, while log lines and the progress sink
// get the device path. Mixing the two would make a check look at one file and the copy write
// another.
QString hostPath(const QString& devicePath)
{
    return nivra::sysPath(devicePath);
}

// Filter for entryList. "." and ".." are directories as well: let through, they would make the
// session directory itself and its parent count as sessions to copy.
bool isSubdirectory(const QString& name, unsigned char type)
{
    return type == DT_DIR && name != QLatin1String(".") && name != QLatin1String("..");
}

void beep(bool ok)
{
    hal::HwAbstractionLayer* hal = hal::HwAbstractionLayer::getInstance();
    if (ok)
        hal->playShortBeep();
    else
        hal->playDoubleBeep();
}

// Gives the copy its source's access and modification times.
void keepTimes(const QString& source, const QString& destination)
{
    struct stat status;
    // Without the source's status the copy keeps the times of its writing; that does not fail the
    // copy.
    if (::stat(hostPath(source).toUtf8().constData(), &status) != 0)
        return;
    // This structure holds whole seconds, so a fraction in the source's times is dropped.
    struct utimbuf times;
    times.actime = status.st_atime;
    times.modtime = status.st_mtime;
    ::utime(hostPath(destination).toUtf8().constData(), &times);
}

// A copy grows under this name beside its destination and takes the
// destination's name only once it is whole, so that a job cut short (the
// service killed, the power gone) leaves no torn file under a name that
// the user, a PC or the stick check takes for a finished copy. The name is
// fixed and ends in neither ".qmx" nor ".png": the next copy of the same
// file replaces what an interrupted one left, and the stick check never
// counts it.
QString partialPath(const QString& destination)
{
    // "/a/b/shot.png" becomes "/a/b/.shot.png.part". The partial file stays in the destination's
    // directory, and so on the same file system, which rename needs. Without a slash the index is
    // -1, the directory part is empty and the dot goes in front of the whole name.
    const int slash = destination.lastIndexOf(QLatin1Char('/'));
    return destination.left(slash + 1) + QLatin1Char('.') + destination.mid(slash + 1) + QStringLiteral(".part");
}

// Removes a file or a link of that name, if there is one.
void removeEntry(const QString& path)
{
    // exists() follows a link and is false for one whose target is gone, hence the second test.
    // Removing a link takes away the link and leaves its target alone.
    const QFileInfo info(hostPath(path));
    if (info.exists() || info.isSymLink())
        QFile::remove(hostPath(path));
}

// Gives a whole copy its destination's name, replacing a file of that name.
bool completePartial(const QString& partial, const QString& destination)
{
    // The system's rename replaces an existing destination in one step; QFile::rename would refuse
    // to.
    if (::rename(QFile::encodeName(hostPath(partial)).constData(),
                 QFile::encodeName(hostPath(destination)).constData()) == 0)
        return true;
    // Saved at once, because the calls that build the log line may change errno.
    const int error = errno;
    NLOG_ERROR(nivra::loggers::COPY_WORKER,
               "Failed to rename " << partial << " to " << destination << ": " << std::strerror(error));
    QFile::remove(hostPath(partial));
    return false;
}

// Reads a session's meta data through a storage that the caller provides. The four configurations
// are there because reopen fills them, and are dropped. Once reopened, the session is closed again
// whether or not the read succeeded.
bool readMeta(session::FileDataStorage& storage, const QString& name, session::META_SESSION_DATA& meta)
{
    session::SESSION_CONFIG sessionConfig;
    kova::KOVA_DSP_CONFIG dspConfig;
    kova::KOVA_DSP_PROBE_CONFIG probeConfig;
    nivra_system::INSTRUMENT_CONFIG instrumentConfig;
    if (!storage.reopen(name, sessionConfig, dspConfig, probeConfig, instrumentConfig))
        return false;
    const bool read = storage.read(meta);
    storage.close();
    return read;
}

} // namespace

// The thread that constructs the worker becomes its home: the object returns there after a job.
// Both clients are connected here, once, and serve all later jobs through their handlers.
CopyWorker::CopyWorker(const char* mountPoint)
    : QObject(nullptr)
    , mountPoint(QString::fromLatin1(mountPoint))
    , mounter(0)
    , homeThread(QThread::currentThread())
    , busy(false)
    , reported(false)
    , meltraClient(false)
    , vantelClient(false)
    , meltraHandler(&meltraClient)
    , vantelHandler(&vantelClient)
{
    // The result signal is emitted in the worker thread. A receiver in another thread gets it
    // through a queued connection, which can carry the status only if its type is registered under
    // this name.
    qRegisterMetaType<ipc::COPY_STATUS>("ipc::COPY_STATUS");
    meltraClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY,
                                 ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                 ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_MELTRA).c_str(),
                                 ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    vantelClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY,
                                 ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VANTEL).c_str(),
                                 ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_VANTEL).c_str(),
                                 ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VANTEL).c_str());
}

CopyWorker::~CopyWorker() = default;

// Returns true when the worker is gone (or was null) and false when its thread did not end in
// time. After false the object must stay alive, since the running job still uses its members and
// destroying a running QThread is fatal.
bool CopyWorker::safeDelete(CopyWorker* worker)
{
    if (!worker)
        return true;
    try {
        if (worker->busy.load()) {
            // The service ends, and its event loop, which received the
            // answers the job waits for and told its thread to leave, has
            // ended already: the job stops at its next step without waiting
            // for answers, and its thread leaves once it has.
            worker->meltraClient.cutWaits();
            worker->vantelClient.cutWaits();
            // Called directly, because the connection that normally ends the thread needs the home
            // thread's event loop. A quit requested while the job still runs takes effect when the
            // job returns.
            worker->workerThread.quit();
            if (!worker->workerThread.wait(TEARDOWN_WAIT_MS)) {
                NLOG_ERROR(nivra::loggers::COPY_WORKER,
                           "Copy thread still runs after " << TEARDOWN_WAIT_MS << " ms; the worker is left to it.");
                return false;
            }
        }
        delete worker;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    return true;
}

// Starts the export of the named sessions. True means only that the job was started; its outcome
// comes with the CopyWorkerDone signal.
bool CopyWorker::copySessions(const QStringList& names)
{
    if (busy.load()) {
        // The names of a running job stay as they are.
        NLOG_WARN(nivra::loggers::COPY_WORKER, "Copy process is already in action.");
        return false;
    }
    // Stored before the thread starts, as the job reads this member from the worker thread without
    // a lock.
    sessionNames = names;
    return executeInWorkerThread(SLOT(workerThreadCopySessions()));
}

bool CopyWorker::copyAllScreenshots()
{
    return executeInWorkerThread(SLOT(workerThreadCopyAllScreenshots()));
}

bool CopyWorker::copyEverything()
{
    return executeInWorkerThread(SLOT(workerThreadCopyEverything()));
}

bool CopyWorker::copyInternalData()
{
    return executeInWorkerThread(SLOT(workerThreadCopyInternalData()));
}

// Claims the worker, wires the thread's start and end, and starts it. The slot is given as text
// and looked up at run time, so a misspelled or renamed slot compiles and shows here as a failed
// connection. Call it from the thread the worker lives in: an object can be moved to another
// thread only from its own.
bool CopyWorker::executeInWorkerThread(const char* slot)
{
    bool expected = false;
    // Test and claim are one atomic step: of two calls at the same moment one turns false into
    // true and the other is turned away. From here on each early return has to release the worker,
    // or it would stay busy for good.
    if (!busy.compare_exchange_strong(expected, true)) {
        NLOG_WARN(nivra::loggers::COPY_WORKER, "Copy process is already in action.");
        return false;
    }
    reported.store(false);
    if (!connect(&workerThread, SIGNAL(started()), this, slot)) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Start signal connection of worker thread failed.");
        releaseWorkerThread();
        return false;
    }
    // The QThread object stays in the home thread, so this quit is delivered by the home thread's
    // event loop, not by the worker's.
    if (!connect(this, SIGNAL(CopyingFinished()), &workerThread, SLOT(quit()))) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Quit slot connection of worker thread failed.");
        releaseWorkerThread();
        return false;
    }
    if (!connect(&workerThread, SIGNAL(finished()), this, SLOT(releaseWorkerThread()))) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Finished signal connection of worker thread failed.");
        releaseWorkerThread();
        return false;
    }
    // Has to come before the start: the thread's started signal then finds the object living in
    // that thread and runs the slot there. Without the move the whole copy would run in the home
    // thread and block it.
    moveToThread(&workerThread);
    workerThread.start();
    // Works only on a running thread, hence after the start.
    workerThread.setPriority(QThread::LowPriority);
    return true;
}

// Undoes what executeInWorkerThread set up. After a job it runs in the worker thread itself, since
// finished is emitted there and the object still lives there; that is what allows the move back
// home. After a failed connection it runs in the caller's thread, and there is nothing to move.
void CopyWorker::releaseWorkerThread()
{
    // A start connection left over from this job would run its slot again along with that of the
    // next job.
    disconnect(&workerThread, nullptr, nullptr, nullptr);
    disconnect(this, SIGNAL(CopyingFinished()), &workerThread, SLOT(quit()));
    if (thread() != homeThread)
        moveToThread(homeThread);
    // Cleared after the disconnects and the move, so that a receiver of the signal below may start
    // the next job at once and finds the object ready for it.
    busy.store(false);
    emit WorkerReleased();
}

// Sets `path` to mount point, model name, serial number and category, joined by slashes with none
// at the end. The serial is padded on the left to eight characters: "1234" gives "00001234". An
// application object that is not a StovikApp gives serial number 0.
void CopyWorker::buildUsbPath(const char* category, const QString& mountPoint, QString& path)
{
    const StovikApp* app = qobject_cast<const StovikApp*>(QCoreApplication::instance());
    const QString serial = app ? app->getSerialNumber() : nivra_system::formatSerialNumber(0);
    path = QStringLiteral("%1/%2/%3/%4")
               .arg(mountPoint)
               .arg(QString::fromLatin1(nivra_system::InstrumentModelTarvo4719::getInstance()->modelName))
               .arg(serial, 8, QLatin1Char('0'))
               .arg(QString::fromLatin1(category));
}

// Adds to the given totals instead of setting them, so calls for several directories add up; the
// caller starts from zero. It counts the regular files directly in `dir`, with the same filter as
// copyFilesToUsb, so that the totals match what is copied.
void CopyWorker::addDirectoryTotals(const QString& dir, uint32_t& bytes, uint32_t& files)
{
    QStringList names;
    entryList(hostPath(dir), isRegularFile, names);
    for (const QString& name : names) {
        bytes += static_cast<uint32_t>(QFileInfo(hostPath(QStringLiteral("%1/%2").arg(dir, name))).size());
        files += 1;
    }
}

// Pairs of a source directory and its category on the stick. A session named "S1" gets the
// sessions category followed by "/S1", which gives it a directory of its own there. The
// subdirectories are named one by one because neither the totals nor the copy descend into
// directories.
QList<QPair<QString, QString>> CopyWorker::internalDataSources()
{
    QList<QPair<QString, QString>> sources;
    QStringList sessions;
    entryList(hostPath(nivra::Common::SESSION_DIR), isSubdirectory, sessions);
    for (const QString& name : sessions)
        sources.append({QStringLiteral("%1/%2").arg(nivra::Common::SESSION_DIR, name),
                        QStringLiteral("%1/%2").arg(nivra::Common::SESSIONS_CATEGORY, name)});
    sources.append({nivra::Common::LOG_DIR, nivra::Common::LOGS_CATEGORY});
    sources.append({nivra::Common::CONFIG_DIR, nivra::Common::CONFIGS_CATEGORY});
    sources.append({QString::fromLatin1(SYSTEM_LOG_DIR), nivra::Common::LOGS_CATEGORY});
    return sources;
}

void CopyWorker::workerThreadCopySessions()
{
    runJob(JOB_SESSIONS);
}

void CopyWorker::workerThreadCopyAllScreenshots()
{
    runJob(JOB_SCREENSHOTS);
}

void CopyWorker::workerThreadCopyEverything()
{
    runJob(JOB_EVERYTHING);
}

void CopyWorker::workerThreadCopyInternalData()
{
    runJob(JOB_INTERNAL_DATA);
}

// The body of every job, run in the worker thread. Whatever was acquired is given back in reverse
// order, the stick before the lock, and each path, failures included, reaches the signals at the
// end: without them the thread would never quit and the worker would stay busy.
void CopyWorker::runJob(Job job)
{
    const QString owner = QString::fromLatin1(OWNER);
    ipc::DeviceLockClient lockClient(&vantelHandler);
    ipc::COPY_STATUS result = ipc::COPY_STATUS_OK;

    if (lockClient.lock(ipc::LOCK_TYPE_WITHOUT_SCREEN, owner) != ipc::LOCK_RESULT_LOCKED_BY_ME) {
        beep(false);
        result = ipc::COPY_STATUS_DEVICE_LOCK_FAILED;
    } else if (!mounter.mount(mountPoint.toLatin1().constData())) {
        beep(false);
        // The lock is already held at this point and would otherwise outlast the job.
        lockClient.unlock(owner);
        result = ipc::COPY_STATUS_MOUNT_FAILED;
    } else {
        uint32_t bytes = 0;
        uint32_t files = 0;
        // Collected once, so that the totals and the copy below work on the same list of
        // directories.
        const QList<QPair<QString, QString>> sources =
            job == JOB_INTERNAL_DATA ? internalDataSources() : QList<QPair<QString, QString>>();
        // The work is split over two switches because the progress sink takes the totals when it
        // is made, before the first byte is copied.
        switch (job) {
        case JOB_SESSIONS:
            bytes = static_cast<uint32_t>(session::FileDataStorage::getSessionTransferSize(sessionNames));
            files = static_cast<uint32_t>(sessionNames.size());
            break;
        case JOB_SCREENSHOTS:
            addDirectoryTotals(nivra::Common::SCREENSHOT_DIR, bytes, files);
            break;
        case JOB_EVERYTHING: {
            addDirectoryTotals(nivra::Common::SCREENSHOT_DIR, bytes, files);
            session::FileDataStorage storage;
            QList<QString> names;
            storage.getSessionNames(names);
            // The export reads its names from this member, so a job for everything fills it with
            // all stored sessions. Here bytes and files are added to, since they already hold the
            // screenshots' totals.
            sessionNames = QStringList(names);
            bytes += static_cast<uint32_t>(session::FileDataStorage::getSessionTransferSize(sessionNames));
            files += static_cast<uint32_t>(sessionNames.size());
            break;
        }
        case JOB_INTERNAL_DATA:
            for (const auto& source : sources)
                addDirectoryTotals(source.first, bytes, files);
            break;
        }

        ProgressSink sink(&vantelHandler, 0, bytes, files);
        switch (job) {
        case JOB_SESSIONS:
            result = localWorkerThreadCopySessions(sink, lockClient, owner);
            break;
        case JOB_SCREENSHOTS:
            result = copyFilesToUsb(nivra::Common::SCREENSHOT_DIR, nivra::Common::SCREENSHOTS_CATEGORY, sink, owner,
                                    lockClient)
                         ? ipc::COPY_STATUS_OK
                         : ipc::COPY_STATUS_FILE_COPY_FAILED;
            break;
        case JOB_EVERYTHING:
            result = copyFilesToUsb(nivra::Common::SCREENSHOT_DIR, nivra::Common::SCREENSHOTS_CATEGORY, sink, owner,
                                    lockClient)
                         ? ipc::COPY_STATUS_OK
                         : ipc::COPY_STATUS_FILE_COPY_FAILED;
            // A failed screenshot copy ends the job; the sessions are then not tried.
            if (result == ipc::COPY_STATUS_OK)
                result = localWorkerThreadCopySessions(sink, lockClient, owner);
            break;
        case JOB_INTERNAL_DATA:
            for (const auto& source : sources) {
                if (!copyFilesToUsb(source.first, source.second, sink, owner, lockClient)) {
                    result = ipc::COPY_STATUS_FILE_COPY_FAILED;
                    // Leaves the loop over the sources, not the switch: the first directory that
                    // fails ends the copy.
                    break;
                }
            }
            break;
        }

        // Asked once and kept: a stop that comes during the unmount must not switch the job from
        // one way of finishing to the other halfway.
        const bool stopped = stopping();
        if (stopped)
            NLOG_INFO(nivra::loggers::COPY_WORKER, "The copy to the stick was stopped: the service ends");
        else
            sink.reportFinalizing();
        // Done before the success beep and the result signal, so that neither comes while the
        // stick is still mounted. It runs after a failed or stopped copy too.
        result = unmountSetResultIfOk(result);
        if (stopped) {
            // Stopped, the job still lets the user interface and the device
            // go, and reports nothing. Its handler owes the answer that the
            // stop cut off and sends nothing past more than one owed answer
            // once the waits are cut: the releases go through a handler of
            // their own, whose answers no one reads any more.
            ipc::IpcClientTimeoutHandler releases(&vantelClient);
            ipc::DeviceLockClient releasingClient(&releases);
            releases.sendRequest(ipc::IPC_MSG_UNLOCK_USER_INTERFACE, false);
            releasingClient.unlock(owner);
        } else {
            sink.unlockUserInterface();
            lockClient.unlock(owner);
            beep(result == ipc::COPY_STATUS_OK);
        }
    }
    // Set before the signals, so that their receivers already find it true.
    reported.store(true);
    // The result goes out first; the second signal then lets the thread quit.
    emit CopyWorkerDone(result);
    emit CopyingFinished();
}

// Copies the regular files directly in `sourceDir` and stops at the first failure; files copied
// before it stay on the stick. An empty directory succeeds and leaves just the target directory.
bool CopyWorker::copyFilesToUsb(const QString& sourceDir, const QString& category, ProgressSink& sink,
                                const QString& owner, ipc::DeviceLockClient& lockClient)
{
    QStringList names;
    entryList(hostPath(sourceDir), isRegularFile, names);
    QString target;
    buildUsbPath(category.toLatin1().constData(), mountPoint, target);
    if (!QFileInfo::exists(hostPath(target)))
        QDir().mkpath(hostPath(target)); // a failure shows as failing copies

    for (const QString& name : names) {
        const QString source = QStringLiteral("%1/%2").arg(sourceDir, name);
        const QString destination = QStringLiteral("%1/%2").arg(target, name);
        removeEntry(destination);
        // The lock is asked for again before each file, and the locking sink takes the lock client
        // along for the time within a file. Only an outright failure ends the copy here.
        if (lockClient.lock(ipc::LOCK_TYPE_WITHOUT_SCREEN, owner) == ipc::LOCK_RESULT_FAILED) {
            if (!stopping())
                NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to acquire pre-file copy lock!");
            return false;
        }
        if (!copyFile(source, destination, sink, owner, lockClient)) {
            if (!stopping())
                NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to copy file " << destination);
            QFile::remove(hostPath(destination));
            return false;
        }
        NLOG_INFO(nivra::loggers::COPY_WORKER, "Copying file: " << destination);
        // Comes after the copy is written and renamed, because writing sets the modification time
        // anew.
        keepTimes(source, destination);
    }
    return true;
}

// Copies one file block by block: the progress sink hands the data to the locking sink, which
// stands in front of the file sink that writes the partial file. Returns true only when the copy
// has its final name; after a failed transfer the partial file is removed.
bool CopyWorker::copyFile(const QString& source, const QString& destination, ProgressSink& sink, const QString& owner,
                          ipc::DeviceLockClient& lockClient)
{
    FileDataSink fileSink(owner);
    paldo::LockingDataSink lockingSink(&fileSink, paldo::LockingDataSink::DEFAULT_RENEWAL_PERIOD, &lockClient,
                                       ipc::LOCK_TYPE_WITHOUT_SCREEN);
    QFile input(hostPath(source));
    if (!input.open(QIODevice::ReadOnly)) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to open " << source << " source file.");
        return false;
    }
    const QString partial = partialPath(destination);
    // Clears what an interrupted job left. It also removes a link of that name, which opening
    // would otherwise follow to some other file.
    removeEntry(partial);
    if (!fileSink.open(hostPath(partial))) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to open " << destination << " destination file.");
        return false;
    }
    sink.setCurrentFile(destination);
    sink.setDataSink(&lockingSink);

    // The size is taken once, so a log that grows during the copy cannot keep it going. With 1500
    // bytes at the start, the loop ends after the second block: at 1500 bytes if the file stayed
    // as it was, at 2048 if it grew enough to fill that block.
    const uint32_t size = static_cast<uint32_t>(input.size());
    uint32_t count = 0;
    bool ok = true;
    char block[COPY_BLOCK_SIZE];
    // An empty source skips the loop and gives an empty copy, which counts as a success.
    while (size != 0) {
        const qint64 length = input.read(block, COPY_BLOCK_SIZE);
        if (length == 0)
            break;
        if (length < 0) {
            // A read error is no block length; the copy would be incomplete.
            NLOG_ERROR(nivra::loggers::COPY_WORKER,
                       "Failed to read " << source << " source file: " << input.errorString());
            ok = false;
            break;
        }
        if (!sink.transfer(block, size_t(length))) {
            if (!stopping())
                NLOG_ERROR(nivra::loggers::COPY_WORKER, "Unable to write data to " << destination << " file.");
            ok = false;
            break;
        }
        count += static_cast<uint32_t>(length);
        if (count >= size)
            break;
    }
    // Both sinks are local to this call while the progress sink lives on for the next file, so it
    // must not keep a pointer to them.
    sink.setDataSink(nullptr);
    // Closed before the partial file is removed or takes its final name.
    fileSink.close();
    if (!ok) {
        QFile::remove(hostPath(partial));
        return false;
    }
    return completePartial(partial, destination);
}

// Unmounts in any case, but an earlier error wins: a failed copy followed by a failed unmount is
// still reported as the failed copy. The unmount error shows only after a copy that went well.
ipc::COPY_STATUS CopyWorker::unmountSetResultIfOk(const ipc::COPY_STATUS& status)
{
    ipc::COPY_STATUS unmounted = ipc::COPY_STATUS_OK;
    if (!mounter.umount()) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failure while unmounting via mounter class.");
        unmounted = ipc::COPY_STATUS_UNMOUNT_FAILED;
    }
    return status != ipc::COPY_STATUS_OK ? status : unmounted;
}

// ---------------------------------------------------------------------------
// Session export

ipc::COPY_STATUS CopyWorker::localWorkerThreadCopySessions(ProgressSink& sink, ipc::DeviceLockClient& lockClient,
                                                           const QString& owner)
{
    paldo::PALDOConsumer consumer(&lockClient, &meltraHandler, false);
    ExportList exports;
    // A copy of the owner's name, because getLockOwner below overwrites it with the name of
    // whoever holds the lock.
    QString holder = owner;

    // The job holds the lock already; this confirms it for the export's
    // owner, the one the consumer checks for every download.
    const ipc::LOCK_RESULT locked = lockClient.lock(ipc::LOCK_TYPE_WITHOUT_SCREEN, holder);
    if (locked != ipc::LOCK_RESULT_LOCKED_BY_ME) {
        // While stopping, the holder is not asked for: that would be one more request with an
        // answer to wait for.
        if (stopping())
            return ipc::COPY_STATUS_DEVICE_LOCK_FAILED;
        lockClient.getLockOwner(holder);
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to lock copying of session(s), "
                                                    << "lock error: " << int(locked) << ", "
                                                    << "device is (probably) locked by: " << holder << ".");
        return ipc::COPY_STATUS_DEVICE_LOCK_FAILED;
    }

    ipc::COPY_STATUS status = ipc::COPY_STATUS_OK;
    QString dir;
    buildUsbPath(nivra::Common::SESSIONS_CATEGORY.toLatin1().constData(), mountPoint, dir);
    if (!QFileInfo::exists(hostPath(dir)) && !QDir().mkpath(hostPath(dir))) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to create " << dir << " directory.");
        status = ipc::COPY_STATUS_DIRECTORY_CREATION_FAILED;
    } else {
        // The whole list is prepared before the first download, so a rename that fails ends the
        // export with nothing yet copied.
        status = prepareSessionExportList(dir, sessionNames, exports);
        if (status == ipc::COPY_STATUS_OK)
            status = doCopy(exports, sink, consumer, owner);
    }

    // Reached with the lock held, whatever the export gave. Like the unmount, a failed unlock is
    // reported only when nothing failed before it.
    const ipc::COPY_STATUS unlockStatus = lockClient.unlock(owner) == ipc::LOCK_RESULT_UNLOCKED
                                              ? ipc::COPY_STATUS_OK
                                              : ipc::COPY_STATUS_DEVICE_UNLOCK_FAILED;
    return status != ipc::COPY_STATUS_OK ? status : unlockStatus;
}

// Finds the name a session's export gets on the stick, without directory or extension. False means
// that the session's meta data could not be read; an unsuitable recorded name is no failure.
bool CopyWorker::exportBaseName(const QString& sessionName, QString& baseName)
{
    session::FileDataStorage storage;
    session::META_SESSION_DATA meta;
    if (!readMeta(storage, sessionName, meta))
        return false;
    // The recorded name becomes part of a path on the stick: only as one
    // plain component.
    const QString recorded = session::metaSessionName(meta);
    // A recorded name such as "../x" holds a slash and would lead out of the target directory; the
    // export then goes by the session's stored name.
    const bool plain = !recorded.isEmpty() && !recorded.contains(QLatin1Char('/')) && recorded != QLatin1String(".") &&
                       recorded != QLatin1String("..");
    baseName = plain ? recorded : sessionName;
    return true;
}

ipc::COPY_STATUS CopyWorker::prepareSessionExportList(const QString& targetDir, const QStringList& names,
                                                      ExportList& exports)
{
    session::FileDataStorage storage;
    for (const QString& name : names) {
        QString baseName;
        if (!exportBaseName(name, baseName)) {
            NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to open session " << name << "; it is not exported.");
            // An unreadable session is left out and the others are still exported; it does not
            // change the returned status.
            continue;
        }
        const QString file =
            QStringLiteral("%1/%2%3").arg(targetDir, baseName, nivra::Common::SESSION_EXPORT_EXTENSION);
        // The order of the tests matters, as the last one renames. No file of that name: nothing
        // to do. Same start time: an earlier export of this session, which the new one replaces.
        // Otherwise it counts as another session's and moves to a stamped name. A file whose start
        // time cannot be read can be neither compared nor renamed, and ends the preparation.
        if (QFileInfo::exists(hostPath(file)) && !timestampsAreEqualFor(name, file) && !renameToStampedFileName(file))
            return ipc::COPY_STATUS_RENAME_FAILED;
        // The inode number identifies the session to the download; doCopy sends it as the
        // request's handle.
        exports.append({file, storage.getSessionInode(name)});
    }
    return ipc::COPY_STATUS_OK;
}

// Downloads the listed sessions one after the other, each into a partial file. Errors leave the
// loop by break, not by return, so that the progress sink is detached from the local file sink at
// the end.
ipc::COPY_STATUS CopyWorker::doCopy(const ExportList& exports, ProgressSink& sink, paldo::PALDOConsumer& consumer,
                                    const QString& owner)
{
    FileDataSink fileSink(owner);
    ipc::COPY_STATUS status = ipc::COPY_STATUS_OK;
    for (const auto& entry : exports) {
        // Stopped between two exports, the job begins no further one.
        if (stopping()) {
            status = ipc::COPY_STATUS_CANCELED;
            break;
        }
        const QString& file = entry.first;
        const QString partial = partialPath(file);
        removeEntry(partial);
        if (!fileSink.open(hostPath(partial))) {
            NLOG_ERROR(nivra::loggers::COPY_WORKER, "Unable to open " << file << "file.");
            continue;
        }
        sink.setCurrentFile(file);
        sink.setDataSink(&fileSink);
        paldo::ALDO_MSG_DOWNLOAD request;
        // Leaves the fields that are not set below at zero instead of at whatever was on the
        // stack.
        std::memset(&request, 0, sizeof(request));
        request.campaignHandle = entry.second;
        NLOG_INFO(nivra::loggers::COPY_WORKER, "Copying file: " << file);
        consumer.message(&request, &sink);

        // The outcome is read from the file sink, where the data ended up, as the call above hands
        // back nothing that is used here.
        const session::ETransferState state = fileSink.getTransferState();
        if (state == session::TRANSFER_CANCELED) {
            fileSink.deleteFile();
            if (!stopping())
                NLOG_WARN(nivra::loggers::COPY_WORKER, "Copy canceled!");
            status = ipc::COPY_STATUS_CANCELED;
            break;
        }
        // A file of at least the table's size has to end with that table, or it counts as cut
        // short. A shorter one passes this test and is judged by the header adjustment below.
        if (state == session::TRANSFER_FAILED ||
            (fileSink.size() >= FileDataSink::FIN_TABLE_SIZE && !fileSink.endsWithFinTable())) {
            // A download that stopped early (a progress report that got no
            // answer leaves the state as it was) is no export either. A
            // refused download is only the short negative reply: its header
            // cannot be completed, and that file stays for the service
            // people to read.
            fileSink.deleteFile();
            NLOG_WARN(nivra::loggers::COPY_WORKER, "Copy failed!");
            status = ipc::COPY_STATUS_DATA_TRANSFER_FAILED;
            break;
        }
        // Needs the file still open, so it comes before the close and the rename.
        const bool adjusted = fileSink.adjustHeaderData();
        fileSink.close();
        // A file whose header cannot be completed is kept as written too:
        // it holds the whole reply, a refusal for the service people to read.
        const bool named = completePartial(partial, file);
        // Tested after the rename on purpose: the file has its final name by then even though the
        // export fails.
        if (!adjusted) {
            NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to adjust header data!");
            status = ipc::COPY_STATUS_HEADER_ADJUSTMENT_FAILED;
            break;
        }
        if (!named) {
            status = ipc::COPY_STATUS_DATA_TRANSFER_FAILED;
            break;
        }
    }
    sink.setDataSink(nullptr);
    return status;
}

// Reads the start time out of an exported file's header. The file needs at least 32 bytes and the
// two marker bytes at its front; `start` is written only on success.
bool CopyWorker::getAldoSessionFileStartTime(const QString& file, session::FILE_TIME& start)
{
    QFile input(hostPath(file));
    if (!input.open(QIODevice::ReadOnly)) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to open " << file << " file.");
        return false;
    }
    char header[32];
    if (input.read(header, sizeof(header)) != qint64(sizeof(header))) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to read data from " << file << " file.");
        return false;
    }
    // Compared as unsigned bytes: where char is signed, 0xBA would read as -70 and never match.
    if (uint8_t(header[0]) != 0x0B || uint8_t(header[1]) != 0xBA) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER,
                   "The " << file << " file doesn't seem to contain valid ALDO stream data.");
        return false;
    }
    // Copied bytewise because the buffer is a plain char array with no promise of alignment for
    // the structure.
    std::memcpy(&start, header + 8, sizeof(start));
    return true;
}

// Tells whether an exported file came from this session, by start time to the microsecond. Any
// read failure gives false, so that the caller treats the file as foreign and does not overwrite
// it.
bool CopyWorker::timestampsAreEqualFor(const QString& sessionName, const QString& file)
{
    session::FILE_TIME start;
    if (!getAldoSessionFileStartTime(file, start))
        return false;
    const kova::KOVA_DATE_TIME exported = session::fromFileTime(start);
    session::FileDataStorage storage;
    session::SESSION_CONFIG sessionConfig;
    kova::KOVA_DSP_CONFIG dspConfig;
    kova::KOVA_DSP_PROBE_CONFIG probeConfig;
    nivra_system::INSTRUMENT_CONFIG instrumentConfig;
    if (!storage.reopen(sessionName, sessionConfig, dspConfig, probeConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to open session " << sessionName);
        return false;
    }
    session::META_SESSION_DATA meta;
    if (!storage.read(meta)) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to retrieve session meta data.");
        return false;
    }
    return meta.start.seconds == exported.seconds && meta.start.microseconds == exported.microseconds;
}

// Puts the recording's own start time between name and extension: a "Run" begun at 14:07:09 UTC
// gets a name ending in "T140709" before the extension. `file` must end with the export extension,
// since that many characters are cut off without a look at them.
bool CopyWorker::getStampedFileName(const QString& file, QString& stampedName)
{
    session::FILE_TIME start;
    if (!getAldoSessionFileStartTime(file, start))
        return false;
    // In UTC, so that the same file gets the same stamped name whatever time zone is set.
    const QDateTime time = session::fileTimeToQDateTime(start).toUTC();
    stampedName = QStringLiteral("%1_%2%3").arg(file.left(file.size() - nivra::Common::SESSION_EXPORT_EXTENSION.size()),
                                                time.toString(QStringLiteral("yyyyMMddThhmmss")),
                                                nivra::Common::SESSION_EXPORT_EXTENSION);
    return true;
}

// Moves an older export out of the way of a new one with the same name. The stamp comes from the
// old file's header, not from the session about to be exported. If the stamped name is taken too,
// it fails and both files stay as they are.
bool CopyWorker::renameToStampedFileName(const QString& file)
{
    QString stamped;
    if (!getStampedFileName(file, stamped)) {
        NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to retrieve new stamped name for " << file << " file.");
        return false;
    }
    // QFile::rename never replaces an existing file.
    if (QFile::rename(hostPath(file), hostPath(stamped)))
        return true;
    NLOG_ERROR(nivra::loggers::COPY_WORKER, "Failed to rename file "
                                                << file << " to " << stamped << ", target file exists: "
                                                << (QFileInfo::exists(hostPath(stamped)) ? "yes" : "no"));
    return false;
}

} // namespace stovik
