/*
 * Checks stovik::WorkerThreads on two points: how it compares the files on a stick with the stored
 * data, and how its information job ends when it cannot publish. A fresh Stick first builds
 * matching data on both sides under a temporary root, then a table case spoils one side and the
 * flags that come back are compared with the case's figures. The second test needs no Stick; it
 * calls the job directly and counts the signals it emits.
 */
#include "stovik/workerthreads.h"

#include "session/filedatastorage.h"
#include "support/scopedstate.h"
#include "support/storagetestsupport.h"
#include "support/temproot.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Lies below /update, the only path the first test hands to fillAvailableActions, so the
// directories in between must be found by the code under test.
const QString STICK = QStringLiteral("/update/Tarvo4719/000000000/");

// Stored sessions LS.001 and LS.002 with exports on the stick as the
// export writes them (name, size, start), and two screenshots on both
// sides; each case spoils one thing.
struct Stick
{
    // Members are initialised in this order, so the variable and the root are both in place before
    // the constructor body creates any storage.
    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES", "100000000000"};
    nivra_test::TempRoot root;
    QList<session::META_SESSION_DATA> metas;

    Stick()
    {
        for (const char* name : {"LS.001", "LS.002"}) {
            storage_test::SessionSetup setup;
            session::FileDataStorage storage;
            EXPECT_TRUE(
                storage.create(QString::fromLatin1(name), setup.config, setup.dsp, setup.probes, setup.instrument));
            // metas.size() is 0 for LS.001 and 1 for LS.002, which gives each session a different
            // record.
            storage.append(storage_test::trendRecord(metas.size()));
            session::META_SESSION_DATA meta{};
            EXPECT_TRUE(storage.read(meta));
            storage.close();
            metas.append(meta);
            writeExport(QString::fromLatin1(name), meta.start);
        }
        for (const char* name : {"a.png", "b.png"}) {
            root.writeFile(QStringLiteral("/var/lib/nivra/screenshots/") + name, "png");
            root.writeFile(STICK + "screenshots/" + name, "png");
        }
        // This file has no stored counterpart; the "all there" case still expects 0, so extra
        // files on the stick must not count as something to copy.
        root.writeFile(STICK + "screenshots/other.png", "png");
    }

    void writeExport(const QString& name, const kova::KOVA_DATE_TIME& start, int extraBytes = 0)
    {
        // The length is asked of the stored session, so the session must exist before this runs.
        // With extraBytes 1 the export is one byte too long while its start still matches.
        QByteArray image(int(session::FileDataStorage::getSessionTransferSize({name})) + extraBytes, '\0');
        image[0] = char(0x0B);
        image[1] = char(0xBA);
        const session::FILE_TIME stamp = session::toFileTime(start);
        // The start goes in as a FILE_TIME at byte 8; the rest of the image, apart from the first
        // two bytes, stays zero.
        std::memcpy(image.data() + 8, &stamp, sizeof(stamp));
        root.writeFile(STICK + "sessions/" + name + ".qmx", image);
    }
};

TEST(WorkerThreads, AvailableActionsCompareTheStickWithTheStoredData)
{
    struct Case
    {
        const char* name;
        std::function<void(Stick&)> spoil;
        uint8_t sessions;
        uint8_t screenshots;
    };
    const Case cases[] = {
        {"all there", [](Stick&) {}, 0, 0},
        {"export resized", [](Stick& s) { s.writeExport("LS.002", s.metas[1].start, 1); }, 1, 0},
        {"export removed", [](Stick& s) { QFile::remove(s.root(STICK + "sessions/LS.001.qmx")); }, 1, 0},
        {"export of another recording",
         [](Stick& s) {
             kova::KOVA_DATE_TIME other = s.metas[0].start;
             // One second is enough: the size stays right, so only the start tells the recordings
             // apart.
             other.seconds += 1;
             s.writeExport("LS.001", other);
         },
         1, 0},
        {"screenshot missing", [](Stick& s) { QFile::remove(s.root(STICK + "screenshots/b.png")); }, 0, 1},
        {"nothing on the stick",
         [](Stick& s) {
             for (const char* f : {"sessions/LS.001.qmx", "sessions/LS.002.qmx", "screenshots/a.png",
                                   "screenshots/b.png", "screenshots/other.png"})
                 QFile::remove(s.root(STICK + f));
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stick stick;
        c.spoil(stick);
        // The firmware flag must follow newFound alone and leave the other three flags as they
        // are.
        for (bool newFound : {false, true}) {
            ipc::USB_AVAILABLE_ACTIONS actions{};
            stovik::WorkerThreads::fillAvailableActions(actions, newFound, QStringLiteral("/update"));
            EXPECT_EQ(actions.sessionsAvailable, c.sessions);
            EXPECT_EQ(actions.screenshotsAvailable, c.screenshots);
            EXPECT_EQ(actions.copyAvailable, (c.sessions || c.screenshots) ? 1 : 0);
            EXPECT_EQ(actions.newFirmwareFound, newFound ? 1 : 0);
        }
    }
}

// Without a server to publish with, the information job still answers,
// with a failure of its own, and ends.
TEST(WorkerThreads, AnInformationJobThatCannotPublishAnswersAGenericError)
{
    nivra_test::TempRoot root;
    stovik::WorkerThreads worker;
    QList<ipc::FW_INFO> answers;
    int finished = 0;
    // With no receiver object the lambdas run directly in the emitting thread, so the counts can
    // be read as soon as the call returns.
    QObject::connect(&worker, &stovik::WorkerThreads::getFwInfoRespond, [&](ipc::FW_INFO info) { answers << info; });
    QObject::connect(&worker, &stovik::WorkerThreads::finished, [&] { ++finished; });
    worker.threadGetFwInfo(); // no stick: event 66 is due
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().status, ipc::FW_STATUS_GENERIC_ERROR);
    EXPECT_EQ(finished, 1);
}

} // namespace
