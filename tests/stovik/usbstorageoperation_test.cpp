// The dispatch of copy jobs with a real copy worker against the vantel
// stand-in; the stick is a directory behind the mount stand-in.
#include "stovik/usbstorageoperation.h"

#include "stovik/copyworker.h"
#include "stovik/stovikapp.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/vantelstandin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Static storage lets these outlive each Fixture whose app is built on them. The name is a
// writable array because argv holds plain char pointers.
int g_argc = 1;
char g_name[] = "stovik";
char* g_argv[] = {g_name, nullptr};

struct Fixture
{
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    stovik::StovikApp app{g_argc, g_argv};
    nivra_test::VantelStandIn vantel;
    stovik::UsbStorageOperation storage;
    // "<signal> <status>" in the order they came.
    QStringList done;
    bool stickHeld = false;

    Fixture()
    {
        root.writeFile(QStringLiteral("/update/.keep"), QByteArray());
        root.writeFile(QStringLiteral("/dev/sda1/.keep"), QByteArray());
        // The callback reads the flag at each call, so a case can flip stickHeld while a start is
        // pending.
        storage.setStickInUse([this] { return stickHeld; });
        // Builds one slot per signal, tagged with its name: status 11 under CopyEverythingDone is
        // recorded as "everything 11".
        const auto record = [this](const char* name) {
            return [this, name](ipc::COPY_STATUS status) { done << QStringLiteral("%1 %2").arg(name).arg(status); };
        };
        // With app as the context object, the slots run in its thread even if a signal is emitted
        // from another one.
        QObject::connect(&storage, &stovik::UsbStorageOperation::CopySessionsDone, &app, record("sessions"));
        QObject::connect(&storage, &stovik::UsbStorageOperation::CopyScreenshotsDone, &app, record("screenshots"));
        QObject::connect(&storage, &stovik::UsbStorageOperation::CopyEverythingDone, &app, record("everything"));
        QObject::connect(&storage, &stovik::UsbStorageOperation::CopyInternalDataDone, &app, record("internal"));
    }
    // `count` is the total since the fixture was built, not the number of new completions: a case
    // settles for 1, then for 2.
    bool settle(int count)
    {
        const bool reached = nivra_test::waitFor(
            [&] { return done.size() >= count && !storage.worker()->isBusy() && !storage.isCopying(); }, 60000);
        // A condition that never holds uses up the whole wait, so a surplus signal still lands in
        // `done` and fails the comparison.
        nivra_test::waitFor([] { return false; }, 200); // nothing more comes
        return reached;
    }
};

TEST(UsbStorageOperation, TheCompletionComesUnderTheSignalOfTheLastStart)
{
    struct Case
    {
        const char* name;
        std::function<void(Fixture&)> act;
        QStringList done;
    };
    const Case cases[] = {
        {"each start wires its own signal",
         [](Fixture& f) {
             EXPECT_TRUE(f.storage.copyAllScreenshots());
             // A failed ASSERT leaves only this lambda; the loop below still settles and compares.
             ASSERT_TRUE(f.settle(1));
             EXPECT_TRUE(f.storage.copyInternalData());
             ASSERT_TRUE(f.settle(2));
             EXPECT_TRUE(f.storage.copySessions({}));
         },
         {"screenshots 0", "internal 0", "sessions 0"}},
        {"a start refused while a job runs is answered 11 and takes the running job's completion",
         [](Fixture& f) {
             // The late answer keeps the first job running, so the second start meets it.
             f.vantel.answerAfter(ipc::IPC_MSG_LOCK_DEVICE, 1000);
             EXPECT_TRUE(f.storage.copySessions({}));
             // The refused start has still switched the signal: its own 11 and then the sessions
             // job's 0 both come as "everything".
             EXPECT_FALSE(f.storage.copyEverything());
         },
         {"everything 11", "everything 0"}},
        {"a start while the worker winds down the last job follows it",
         [](Fixture& f) {
             EXPECT_TRUE(f.storage.copyAllScreenshots());
             // Holds the copy thread between its report and its release.
             auto go = std::make_shared<std::atomic<bool>>(false);
             // A direct connection runs the slot in the emitting thread, which is what holds the
             // copy thread. The slot stays connected for the second job, which passes at once
             // because `go` is then true.
             QObject::connect(
                 f.storage.worker(), &stovik::CopyWorker::CopyWorkerDone, f.storage.worker(),
                 [go](ipc::COPY_STATUS) {
                     while (!go->load())
                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                 },
                 Qt::DirectConnection);
             ASSERT_TRUE(nivra_test::waitFor([&] { return f.done.size() == 1; }, 60000));
             EXPECT_TRUE(f.storage.worker()->isWindingDown());
             EXPECT_TRUE(f.storage.copyInternalData());
             *go = true;
         },
         {"screenshots 0", "internal 0"}},
        {"a start while a device job holds the stick waits for it",
         [](Fixture& f) {
             f.stickHeld = true;
             EXPECT_TRUE(f.storage.copyAllScreenshots());
             EXPECT_TRUE(f.storage.isCopying());
             nivra_test::waitFor([] { return false; }, 300);
             EXPECT_FALSE(f.storage.worker()->isBusy());
             f.stickHeld = false;
             // Clearing the flag notifies nobody, so the waiting job is started by this call.
             f.storage.startPending();
         },
         {"screenshots 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.act(f);
        EXPECT_TRUE(f.settle(c.done.size()));
        EXPECT_EQ(f.done, c.done);
    }
}

} // namespace
