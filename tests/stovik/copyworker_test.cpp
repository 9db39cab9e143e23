// The copy jobs in the test process against the vantel stand-in (the real
// device lock server), with the mount stand-in and a directory as stick.
#include "stovik/copyworker.h"

#include "hal/nivra/hwabstractionlayer.h"
#include "session/filedatastorage.h"
#include "stovik/stovikapp.h"
#include "stovik/workerthreads.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/servicestandin.h"
#include "support/storagetestsupport.h"
#include "support/temproot.h"
#include "support/vantelstandin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>

namespace {

// Qt's application classes keep a reference to argc and the argv pointers for as long as they
// live, so these stand at namespace scope and outlast every fixture. The name is a writable array
// because argv is char*, and the null pointer closes the list that g_argc counts as 1.
int g_argc = 1;
char g_name[] = "stovik";
char* g_argv[] = {g_name, nullptr};

// The export folder on the stick's own side, below the test root. The jobs name the same folder
// through the mount point, as /update/Tarvo4719/000000000/. The closing slash matters: the tests
// append relative paths to it directly.
const QString STICK_DIR = QStringLiteral("/dev/sda1/Tarvo4719/000000000/");

struct Fixture
{
    nivra_test::ScopedTimeZone zone{"UTC"};
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    stovik::StovikApp app{g_argc, g_argv};
    nivra_test::VantelStandIn vantel;
    stovik::CopyWorker worker{"/update"};
    QList<ipc::COPY_STATUS> results;

    Fixture()
    {
        hal::HwAbstractionLayer::getInstance(); // its start-up tone is not counted
        // Emptied after the line above and not before it, so that beeps() counts from 0 in each
        // test.
        root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
        root.writeFile(QStringLiteral("/update/.keep"), QByteArray());
        // The directory plays the stick's partition and the plain file /dev/sda below its disk
        // node. The cases that take the stick away remove or move these.
        root.writeFile(QStringLiteral("/dev/sda1/.keep"), QByteArray());
        root.writeFile(QStringLiteral("/dev/sda"), QByteArray());
        // With app as the context object, Qt runs the lambda in app's thread even when the signal
        // comes from another one. So results is only touched in the test's thread and needs no
        // lock.
        QObject::connect(&worker, &stovik::CopyWorker::CopyWorkerDone, &app,
                         [this](ipc::COPY_STATUS status) { results.append(status); });
    }

    // Puts a file where the screenshots job looks for it. The times are set after the content,
    // since writing the file would set its modification time anew.
    void screenshot(const QString& name, const QByteArray& content, qint64 mtime)
    {
        const QString path = QStringLiteral("/var/lib/nivra/screenshots/") + name;
        root.writeFile(path, content);
        // utimbuf takes the access time first. It is set 100 s before the modification time,
        // 1499999900 for an mtime of 1500000000, so that a copy which took over the wrong one of
        // the two would show in the tests.
        struct utimbuf times = {time_t(mtime - 100), time_t(mtime)};
        ::utime(root(path).toUtf8().constData(), &times);
    }

    // Runs one job to its end: its result, and the worker free again.
    ipc::COPY_STATUS run(const std::function<bool()>& start)
    {
        // Tests call run() more than once on one fixture. Without this the wait below would be met
        // by the result of the job before, and that result would be returned.
        results.clear();
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void. A refused start thus goes on into the wait and costs its full 60 s.
        EXPECT_TRUE(start());
        // Both conditions are needed: the result may arrive while the worker still counts as busy,
        // and a job started then would be refused.
        EXPECT_TRUE(nivra_test::waitFor([&] { return !results.isEmpty() && !worker.isBusy(); }, 60000))
            << log.lines().join("\n").toStdString();
        // After a job the worker object belongs to the application's thread again, the one in
        // which the fixture destroys it.
        EXPECT_EQ(worker.thread(), app.thread());
        // Without a result in time, value() gives the internal error instead of reading from an
        // empty list. No test here expects that status, so the caller's comparison fails as well.
        return results.value(0, ipc::COPY_STATUS_INTERNAL_ERROR);
    }

    // Counts over all jobs of a fixture, so a test has to read it before it starts a second job. A
    // job that ends well leaves 1, the failed ones tested here leave 2.
    int beeps() const { return root.readFile(QStringLiteral("/dev/mldalm")).count("40016d01 01"); }
    // The cast only lets a const method reach lockServer(); the lock is read and not changed.
    bool lockFree() const { return !const_cast<nivra_test::VantelStandIn&>(vantel).lockServer().isLocked(); }
    QByteArray onStick(const QString& path) const { return root.readFile(STICK_DIR + path); }
};

TEST(CopyWorker, ScreenshotsLandWithTheirTimesInTheJobsOrder)
{
    // The two files of 3000 and 2 bytes make up the totals checked below, 2 files and 3002 bytes.
    // The file in sub adds to neither, as the job takes only the files directly in the folder. The
    // older b.png on the stick has to give way to the new one, in content and in time.
    Fixture f;
    f.screenshot("a.png", QByteArray(3000, 'a'), 1500000000);
    f.screenshot("b.png", "bb", 1600000000);
    f.root.writeFile(QStringLiteral("/var/lib/nivra/screenshots/sub/c.png"), "not followed");
    f.root.writeFile(STICK_DIR + "screenshots/b.png", "an older copy");

    EXPECT_EQ(f.run([&] { return f.worker.copyAllScreenshots(); }), ipc::COPY_STATUS_OK);

    EXPECT_EQ(f.onStick("screenshots/a.png"), QByteArray(3000, 'a'));
    EXPECT_EQ(f.onStick("screenshots/b.png"), QByteArray("bb"));
    EXPECT_FALSE(QFileInfo::exists(f.root(STICK_DIR + "screenshots/sub")));
    EXPECT_EQ(QFileInfo(f.root(STICK_DIR + "screenshots/a.png")).lastModified().toSecsSinceEpoch(), 1500000000);
    EXPECT_EQ(QFileInfo(f.root(STICK_DIR + "screenshots/b.png")).lastModified().toSecsSinceEpoch(), 1600000000);
    EXPECT_EQ(f.beeps(), 1);
    EXPECT_TRUE(f.lockFree());
    EXPECT_TRUE(f.root.readFile("/var/lib/nivra-sim/mount.calls").startsWith("mount /dev/sda1 /update rw ok"));

    // Lock, a renewal before each file, reports, the final report, then the
    // GUI unlocked after the stick, then the lock released.
    const QList<ipc::IPC_MSG> order = f.vantel.requestOrder();
    // Keeps the first request and the last three apart, and first() and mid() within the list.
    ASSERT_GE(order.size(), 6);
    EXPECT_EQ(order.first(), ipc::IPC_MSG_LOCK_DEVICE);
    // Taking and releasing the lock are the same message type, so the release shows up as a second
    // kind of LOCK_DEVICE at the very end. That it did release is what lockFree() above tells.
    EXPECT_EQ(order.mid(order.size() - 3),
              (QList<ipc::IPC_MSG>{ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, ipc::IPC_MSG_UNLOCK_USER_INTERFACE,
                                   ipc::IPC_MSG_LOCK_DEVICE}));
    EXPECT_EQ(f.vantel.service().requests().first().getOrigin(), ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY);
    const QList<ipc::FILE_COPY_PROGRESS> reports = f.vantel.progressReports();
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports.first().fileCount, 2u);
    EXPECT_EQ(reports.first().totalBytes, 3002u);
    EXPECT_STREQ(reports.first().destination, "Tarvo4719/000000000/screenshots");
    // The closing report names no file, so its name starts with the terminating 0, and its byte
    // count has reached the total of 3000 + 2.
    EXPECT_EQ(reports.last().finalizing, 1);
    EXPECT_EQ(reports.last().fileName[0], 0);
    EXPECT_EQ(reports.last().doneBytes, 3002u);

    // The next job is accepted once this one is released.
    EXPECT_EQ(f.run([&] { return f.worker.copyAllScreenshots(); }), ipc::COPY_STATUS_OK);
}

TEST(CopyWorker, FailuresEndWithTheLocksFreedAndADoubleBeep)
{
    struct Case
    {
        // Each case changes a working setup in one point through arrange, which runs once the
        // screenshots exist and before the job starts.
        const char* name;
        std::function<void(Fixture&)> arrange;
        ipc::COPY_STATUS result;
        bool reported; // progress reports and the GUI unlock were sent
    };
    const Case cases[] = {
        {"cancel on the lock screen", [](Fixture& f) { f.vantel.cancelCopyFrom(1); }, ipc::COPY_STATUS_FILE_COPY_FAILED,
         true},
        {"lock held by another",
         [](Fixture& f) {
             // Put straight into the lock server, so the job's own request for the lock finds
             // another holder. The job ends there, before any mount or report.
             ipc::LOCK_DEVICE record{};
             std::strcpy(record.holder, "PC 192.168.1.9");
             record.lock = 1;
             record.type = ipc::LOCK_TYPE_LOCK_SCREEN;
             f.vantel.lockServer().lockDevice(record);
         },
         ipc::COPY_STATUS_DEVICE_LOCK_FAILED, false},
        {"no stick",
         [](Fixture& f) {
             // Both the directory and the node go, so the mount has nothing to work on and the job
             // ends before its first report.
             QDir(f.root("/dev/sda1")).removeRecursively();
             QFile::remove(f.root("/dev/sda"));
         },
         ipc::COPY_STATUS_MOUNT_FAILED, false},
        {"stick pulled between files",
         [](Fixture& f) {
             f.vantel.service().answerWith(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY,
                                           [&f](const ipc::IpcMessage&, QByteArray& payload) {
                                               QDir().rename(f.root("/dev/sda1"), f.root("/pulled"));
                                               payload = QByteArray(2, '\0');
                                               return true;
                                           });
         },
         ipc::COPY_STATUS_FILE_COPY_FAILED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture for each case: no lock, file or beep carries over, and the application
        // object of one case is gone before the next is built, as Qt allows only one at a time.
        Fixture f;
        f.screenshot("a.png", QByteArray(5000, 'a'), 1500000000);
        f.screenshot("b.png", QByteArray(5000, 'b'), 1500000000);
        c.arrange(f);
        EXPECT_EQ(f.run([&] { return f.worker.copyAllScreenshots(); }), c.result);
        EXPECT_EQ(f.beeps(), 2);
        // The GUI is unlocked only where reports were sent. A job that fails at the lock or the
        // mount has sent none and so sends no unlock either.
        EXPECT_EQ(f.vantel.requestCount(ipc::IPC_MSG_UNLOCK_USER_INTERFACE), c.reported ? 1 : 0);
        EXPECT_EQ(f.vantel.progressReports().isEmpty(), !c.reported);
        // In that case the lock belongs to the other holder that arrange entered, so its state
        // says nothing about the job.
        if (c.result != ipc::COPY_STATUS_DEVICE_LOCK_FAILED) {
            EXPECT_TRUE(f.lockFree());
        }
        // No partial file of a failed copy stays on the stick.
        for (const char* name : {"a.png", "b.png"}) {
            // A file finished before the failure may stay with its full 5000 bytes. Any size
            // between 0 and 5000 would be a partial copy.
            const QByteArray copy = f.onStick(QStringLiteral("screenshots/") + name);
            EXPECT_TRUE(copy.isEmpty() || copy.size() == 5000) << name;
        }
    }
}

TEST(CopyWorker, ASecondStartWhileAJobRunsIsRefused)
{
    Fixture f;
    f.screenshot("a.png", "a", 1500000000);
    // The late answer holds the first job at its lock request for 500 ms. Without it that job
    // might have ended before the two starts below, which would then be accepted.
    f.vantel.answerAfter(ipc::IPC_MSG_LOCK_DEVICE, 500);
    ASSERT_TRUE(f.worker.copyAllScreenshots());
    EXPECT_FALSE(f.worker.copyInternalData());
    EXPECT_FALSE(f.worker.copySessions({QStringLiteral("LS.001")}));
    EXPECT_TRUE(f.log.contains("Copy process is already in action."));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !f.results.isEmpty() && !f.worker.isBusy(); }, 60000));
    // Exactly one result: a refused start returns false and does not signal an end of its own.
    EXPECT_EQ(f.results, (QList<ipc::COPY_STATUS>{ipc::COPY_STATUS_OK}));
}

TEST(CopyWorker, InternalDataTakesTheSystemLogOverOurs)
{
    Fixture f;
    f.root.writeFile(QStringLiteral("/var/lib/nivra/log/messages"), "ours");
    f.root.writeFile(QStringLiteral("/var/lib/nivra/log/stovik.log"), "stovik");
    f.root.writeFile(QStringLiteral("/var/log/messages"), "system");
    f.root.writeFile(QStringLiteral("/var/lib/nivra/config.d/wlan.conf"), "conf");
    f.root.writeFile(QStringLiteral("/var/lib/nivra/sessions/LS.001/session-meta.bin"), "meta");
    // The job maps log to logs and config.d to configs on the stick, and takes the sessions with
    // their folders as they are stored.
    EXPECT_EQ(f.run([&] { return f.worker.copyInternalData(); }), ipc::COPY_STATUS_OK);
    EXPECT_EQ(f.onStick("logs/messages"), QByteArray("system"));
    EXPECT_EQ(f.onStick("logs/stovik.log"), QByteArray("stovik"));
    EXPECT_EQ(f.onStick("configs/wlan.conf"), QByteArray("conf"));
    EXPECT_EQ(f.onStick("sessions/LS.001/session-meta.bin"), QByteArray("meta"));
    // Both files go to the same name, one after the other, hence two lines. With "system" as the
    // content left behind, this shows that ours was copied first.
    EXPECT_EQ(f.log.count("Copying file: /update/Tarvo4719/000000000/logs/messages"), 2);
}

TEST(CopyWorker, UsbPathPadsTheSerialNumber)
{
    // buildUsbPath() is static and needs neither a worker nor an application. Nothing in this root
    // sets a serial number, so its folder comes out as nine zeros.
    nivra_test::TempRoot root;
    QString path;
    stovik::CopyWorker::buildUsbPath("logs", QStringLiteral("/update"), path);
    EXPECT_EQ(path, QStringLiteral("/update/Tarvo4719/000000000/logs"));
}

// A stored session "LS.001" with one trend record; its meta record.
session::META_SESSION_DATA createSession()
{
    const nivra_test::ScopedEnv room("NIVRA_DATA_FREE_BYTES", "100000000000");
    storage_test::SessionSetup setup;
    session::FileDataStorage storage;
    session::META_SESSION_DATA meta{};
    EXPECT_TRUE(storage.create(QStringLiteral("LS.001"), setup.config, setup.dsp, setup.probes, setup.instrument));
    storage.append(storage_test::trendRecord(0));
    // Read back from the storage and not taken from setup, so that meta.start is the start the
    // stored session carries. Exports are compared with that value.
    EXPECT_TRUE(storage.read(meta));
    storage.close();
    return meta;
}

// An export file whose header holds `start`.
QByteArray exportImage(const kova::KOVA_DATE_TIME& start, int size = 200)
{
    // Only what the checks read is filled in: the two marker bytes at 0 and the start as a
    // FILE_TIME from byte 8; the rest stays zero. The size must leave room for the stamp.
    QByteArray image(size, '\0');
    image[0] = char(0x0B);
    image[1] = char(0xBA);
    const session::FILE_TIME stamp = session::toFileTime(start);
    std::memcpy(image.data() + 8, &stamp, sizeof(stamp));
    return image;
}

// For the static helpers of CopyWorker, which run without a job. Nothing is mounted then, so the
// files are written straight under /update and not on the stick's side.
struct ExportFixture
{
    nivra_test::ScopedTimeZone zone{"EST5EDT"}; // stamps are UTC whatever the zone
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    session::META_SESSION_DATA meta{};
    const QString dir = QStringLiteral("/update/Tarvo4719/000000000/sessions");

    ExportFixture()
    {
        meta = createSession();
        root.writeFile(dir + "/.keep", QByteArray());
    }
};

TEST(CopyWorker, AnExportOfAnotherRecordingGetsItsUtcStartInItsName)
{
    ExportFixture f;
    const QString file = f.dir + "/LS.001.qmx";
    f.root.writeFile(file, exportImage(f.meta.start));
    EXPECT_TRUE(stovik::CopyWorker::timestampsAreEqualFor(QStringLiteral("LS.001"), file));

    // 23:30 UTC is 18:30 in the fixture's zone, so a name made from local time would read T183000
    // and not T233000. The date is a leap day as well.
    const QDateTime leap(QDate(2016, 2, 29), QTime(23, 30, 0), Qt::UTC);
    f.root.writeFile(file, exportImage(session::toKovaDateTime(leap)));
    EXPECT_FALSE(stovik::CopyWorker::timestampsAreEqualFor(QStringLiteral("LS.001"), file));
    ASSERT_TRUE(stovik::CopyWorker::renameToStampedFileName(file));
    EXPECT_TRUE(QFile::exists(f.root(f.dir + "/LS.001_20160229T233000.qmx")));
    EXPECT_FALSE(QFile::exists(f.root(file)));

    // Taken stamp, short file, no stream: no new name.
    f.root.writeFile(file, exportImage(session::toKovaDateTime(leap)));
    // The rename above has left a file of that stamped name, and the same start leads to the same
    // name again. The earlier export is kept and not overwritten.
    EXPECT_FALSE(stovik::CopyWorker::renameToStampedFileName(file));
    EXPECT_TRUE(f.log.contains(", target file exists: yes"));
    // 31 bytes still hold the marker and the whole start in bytes 8 to 15, so it is the length
    // alone that refuses this file.
    f.root.writeFile(file, exportImage(session::toKovaDateTime(leap)).left(31));
    EXPECT_FALSE(stovik::CopyWorker::renameToStampedFileName(file));
    EXPECT_TRUE(f.log.contains("Failed to retrieve new stamped name for " + file.toStdString() + " file."));
    QByteArray noStream = exportImage(session::toKovaDateTime(leap));
    // Breaks the second marker byte only. The start differs from the session's anyway, so the log
    // line below is what shows that the marker was looked at.
    noStream[1] = 'x';
    f.root.writeFile(file, noStream);
    EXPECT_FALSE(stovik::CopyWorker::timestampsAreEqualFor(QStringLiteral("LS.001"), file));
    EXPECT_TRUE(f.log.contains("file doesn't seem to contain valid ALDO stream data."));
}

TEST(CopyWorker, TheRecordedNameIsUsedOnlyAsOnePlainComponent)
{
    ExportFixture f;
    // The recorded name becomes a file name on the stick. One with a path in it, a bare ".." or an
    // empty one could lead out of the folder or name no file, so the session's folder name takes
    // its place.
    const struct
    {
        const char* recorded;
        const char* exported;
    } cases[] = {{"Feeder 2", "Feeder 2"}, {"../../etc", "LS.001"}, {"..", "LS.001"}, {"", "LS.001"}};
    const QString metaPath = QStringLiteral("/var/lib/nivra/sessions/LS.001/session-meta.bin");
    for (const auto& c : cases) {
        session::META_SESSION_DATA meta = f.meta;
        session::setMetaSessionName(meta, QString::fromUtf8(c.recorded));
        // The meta file is the plain bytes of the struct, so a changed copy can be written over
        // it. Each round starts from the untouched f.meta.
        f.root.writeFile(metaPath, QByteArray(reinterpret_cast<const char*>(&meta), sizeof(meta)));
        QString name;
        ASSERT_TRUE(stovik::CopyWorker::exportBaseName(QStringLiteral("LS.001"), name)) << c.recorded;
        EXPECT_EQ(name, QString::fromUtf8(c.exported)) << c.recorded;
    }
    QString name;
    // A session that is not stored gives no name at all, not even its folder name.
    EXPECT_FALSE(stovik::CopyWorker::exportBaseName(QStringLiteral("LS.404"), name));
}

TEST(CopyWorker, AnExportThatCannotBeRenamedStopsTheSessionsJob)
{
    Fixture f;
    createSession();
    // Five bytes hold no start to build a stamped name from. The job then stops before the
    // download and leaves the file as it was, instead of overwriting an export it cannot tell
    // apart.
    f.root.writeFile(STICK_DIR + "sessions/LS.001.qmx", "short");
    EXPECT_EQ(f.run([&] { return f.worker.copySessions({QStringLiteral("LS.001")}); }), ipc::COPY_STATUS_RENAME_FAILED);
    EXPECT_EQ(f.onStick("sessions/LS.001.qmx"), QByteArray("short"));
    EXPECT_EQ(QDir(f.root(STICK_DIR + "sessions")).entryList(QDir::Files), QStringList{"LS.001.qmx"});
    EXPECT_TRUE(f.log.contains(
        "Failed to retrieve new stamped name for /update/Tarvo4719/000000000/sessions/LS.001.qmx file."));
    EXPECT_EQ(f.beeps(), 2);
    EXPECT_TRUE(f.lockFree());
    EXPECT_EQ(f.vantel.progressReports().size(), 1); // the final one
}

uint32_t u32At(const QByteArray& bytes, int offset)
{
    // Copied and not cast, as the offset need not be aligned for a uint32_t. The caller makes sure
    // that four bytes follow the offset.
    uint32_t value = 0;
    std::memcpy(&value, bytes.constData() + offset, sizeof(value));
    return value;
}

// The whole chain: the job, the consumer's real download of the stored
// session, the file sink and its header repair, for version texts whose
// suffixes count into the size estimate.
TEST(CopyWorker, ASessionExportIsTheDownloadWithItsHeaderCompleted)
{
    // The texts are 9, 6 and 21 characters long, so an estimate that took one fixed length for the
    // version would miss the size compared below.
    for (const char* version : {"T4719_1.3", "1.3rc2", "1.3-12-gabc1234-dirty"}) {
        SCOPED_TRACE(version);
        Fixture f;
        nivra_test::ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
        meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, kova::KOVA_RES_GET_DEVICE_INFO{});
        for (const char* component : {"dsp", "platform"})
            f.root.writeFile(QStringLiteral("/var/lib/nivra/versions/%1.info").arg(component),
                             QByteArray("Title\n") + version + "\n2026-01-01\nabc1234\n");
        const session::META_SESSION_DATA meta = createSession();
        const QString file = QStringLiteral("sessions/LS.001.qmx");

        EXPECT_EQ(f.run([&] { return f.worker.copySessions({QStringLiteral("LS.001")}); }), ipc::COPY_STATUS_OK);
        const QByteArray image = f.onStick(file);
        // 32 bytes of header and the 64 of the closing block; the reads at fixed offsets below
        // rely on it.
        ASSERT_GE(image.size(), 96);
        EXPECT_EQ(image.left(4), QByteArray::fromHex("0BBA1400"));
        EXPECT_EQ(size_t(image.size()), session::FileDataStorage::getSessionTransferSize({QStringLiteral("LS.001")}));
        // The closing block carries values that the header takes over once the download is
        // through: the comparisons below pair each header field with its place in this block.
        const QByteArray fin = image.right(64);
        EXPECT_EQ(fin.left(4), QByteArray::fromHex("31004000"));
        // The length leaves out the 32 bytes of the header itself: an image of 1000 bytes would
        // hold 968 here.
        EXPECT_EQ(u32At(image, 4), uint32_t(image.size() - 32));
        EXPECT_EQ(image.mid(4, 4), fin.mid(16, 4));
        EXPECT_EQ(image.mid(8, 8), fin.mid(4, 8));
        EXPECT_EQ(image.mid(16, 8), fin.mid(20, 8));
        EXPECT_TRUE(stovik::CopyWorker::timestampsAreEqualFor(QStringLiteral("LS.001"), STICK_DIR + file));
        EXPECT_TRUE(f.lockFree());
        EXPECT_EQ(f.beeps(), 1);

        // The plug that follows has nothing left to export.
        ipc::USB_AVAILABLE_ACTIONS actions{};
        stovik::WorkerThreads::fillAvailableActions(actions, false, QStringLiteral("/dev/sda1"));
        EXPECT_EQ(actions.sessionsAvailable, 0);

        // The same recording again: overwritten in place.
        EXPECT_EQ(f.run([&] { return f.worker.copySessions({QStringLiteral("LS.001")}); }), ipc::COPY_STATUS_OK);
        EXPECT_EQ(f.onStick(file).size(), image.size());
        EXPECT_EQ(QDir(f.root(STICK_DIR + "sessions")).entryList(QDir::Files), QStringList{"LS.001.qmx"});

        // An export of another recording under that name keeps its own
        // start in its new name.
        const QDateTime other(QDate(2016, 2, 29), QTime(15, 44, 33), Qt::UTC);
        // 200 bytes with a start of its own, so it differs from the session's export in size and
        // in stamp, and can be recognised whole under its new name.
        const QByteArray older = exportImage(session::toKovaDateTime(other));
        f.root.writeFile(STICK_DIR + file, older);
        EXPECT_EQ(f.run([&] { return f.worker.copySessions({QStringLiteral("LS.001")}); }), ipc::COPY_STATUS_OK);
        EXPECT_EQ(f.onStick("sessions/LS.001_20160229T154433.qmx"), older);
        EXPECT_EQ(f.onStick(file).size(), image.size());
        EXPECT_TRUE(stovik::CopyWorker::timestampsAreEqualFor(QStringLiteral("LS.001"), STICK_DIR + file));
        session::FILE_TIME start;
        // Read from the copy of the first export in memory, which the later jobs no longer change.
        std::memcpy(&start, image.constData() + 8, sizeof(start));
        EXPECT_EQ(session::fromFileTime(start).seconds, meta.start.seconds);
    }
}

TEST(CopyWorker, ACanceledExportLeavesNoFile)
{
    Fixture f;
    nivra_test::ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, kova::KOVA_RES_GET_DEVICE_INFO{});
    createSession();
    // The cancel comes with the second report and not the first, when the export is under way. It
    // ends as canceled, whereas canceled screenshots end as a failed file copy.
    f.vantel.cancelCopyFrom(2);
    EXPECT_EQ(f.run([&] { return f.worker.copySessions({QStringLiteral("LS.001")}); }), ipc::COPY_STATUS_CANCELED);
    EXPECT_TRUE(QDir(f.root(STICK_DIR + "sessions")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(f.log.contains("Copy canceled!"));
    // The final report after the export's chain is gone hears the cancel
    // too and finds no sink to pass it to; the job's status is unchanged.
    EXPECT_TRUE(f.log.contains("transfer state was not set.")) << f.log.dump();
    EXPECT_TRUE(f.lockFree());
}

// A stick as the stick script plugs it (its node a link to a directory)
// pulled while the first file is written: the next write fails as on the
// instrument, and the job ends as for a write error.
TEST(CopyWorker, AStickPulledMidCopyEndsTheJobAsAWriteError)
{
    struct Case
    {
        const char* name;
        bool sessions;
        ipc::COPY_STATUS result;
        const char* line;
    };
    const Case cases[] = {
        {"screenshots", false, ipc::COPY_STATUS_FILE_COPY_FAILED,
         "Unable to write data to /update/Tarvo4719/000000000/screenshots/a.png file."},
        {"session export", true, ipc::COPY_STATUS_DATA_TRANSFER_FAILED, "Copy failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        nivra_test::ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
        meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, kova::KOVA_RES_GET_DEVICE_INFO{});
        // The directory the fixture made gives way to a link. Removing the link later takes the
        // stick away from the job but leaves its content under /stick, where the end of this test
        // looks at it.
        ASSERT_TRUE(QDir(f.root("/dev/sda1")).removeRecursively());
        f.root.writeFile(QStringLiteral("/stick/.keep"), QByteArray());
        ASSERT_TRUE(QFile::link(f.root("/stick"), f.root("/dev/sda1")));
        f.screenshot("a.png", QByteArray(5000, 'a'), 1500000000);
        f.screenshot("b.png", QByteArray(5000, 'b'), 1500000000);
        if (c.sessions)
            createSession();
        // Called for every report, the final one included. From the second call on there is
        // nothing left to remove, which does no harm as the results of remove() are not used.
        f.vantel.service().answerWith(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY,
                                      [&f](const ipc::IpcMessage&, QByteArray& payload) {
                                          QFile::remove(f.root("/dev/sda1"));
                                          QFile::remove(f.root("/dev/sda"));
                                          payload = QByteArray(2, '\0');
                                          return true;
                                      });

        EXPECT_EQ(f.run([&] {
            return c.sessions ? f.worker.copySessions({QStringLiteral("LS.001")}) : f.worker.copyAllScreenshots();
        }),
                  c.result);
        EXPECT_TRUE(f.log.contains(QString::fromUtf8(c.line))) << f.log.dump();
        EXPECT_EQ(f.beeps(), 2);
        EXPECT_TRUE(f.lockFree());
        // The stick keeps what reached it before the pull, nothing after.
        const QString onStick = f.root("/stick/Tarvo4719/000000000/");
        // The export stopped part of the way, so it has to be smaller than the full transfer size;
        // a missing file counts as size 0 and passes too.
        if (c.sessions) {
            EXPECT_LT(size_t(QFileInfo(onStick + "sessions/LS.001.qmx").size()),
                      session::FileDataStorage::getSessionTransferSize({QStringLiteral("LS.001")}));
        } else {
            // The pull came during the first file, so a.png is cut short and b.png was never
            // begun.
            EXPECT_LT(QFileInfo(onStick + "screenshots/a.png").size(), 5000);
            EXPECT_FALSE(QFileInfo::exists(onStick + "screenshots/b.png"));
        }
    }
}

} // namespace
