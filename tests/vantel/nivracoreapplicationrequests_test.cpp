// The requests of the application object against stand-ins of meltra and
// voltis: power-off, the session removal under the device lock, the date
// and time.
#include "ipc/ipcmessage.h"
#include "ipc/lockdevice.h"
#include "kova/kovastructures.h"
#include "support/logcapture.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "system/instrumentconfig.h"
#include "vantel/nivracoreapplication.h"

#include <QDataStream>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using nivra_test::ServiceStandIn;
using nivra_ui::NivraCoreApplication;

namespace {

int g_argc = 1;
char g_name[] = "nivracoreapplicationrequests_test";
char* g_argv[] = {g_name, nullptr};

class Requests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The buzzer device is an ordinary file here and must exist before the application is
        // built. What the buzzer writes to it is counted by beeps().
        root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
        app = std::make_unique<NivraCoreApplication>(g_argc, g_argv);
        meltra = std::make_unique<ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_MELTRA);
        voltis = std::make_unique<ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_VOLTIS);
        app->initialize();
        // The first request shows that the clients are connected.
        ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_GET_DEVICE_INFO, 1, 20000));
    }
    void TearDown() override
    {
        meltra.reset();
        voltis.reset();
        app.reset();
    }

    // Each tone leaves this text in the device file, so the number of matches is the number of
    // tones since the start of the test.
    int beeps() const { return root.readFile(QStringLiteral("/dev/mldalm")).count("40016d01 01"); }

    // The test process is larger than the GUI; its memory is not the point.
    nivra_test::ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES", "0"};
    // Declared before app, so the directory with the device file outlives the application.
    nivra_test::TempRoot root;
    std::unique_ptr<NivraCoreApplication> app;
    std::unique_ptr<ServiceStandIn> meltra;
    std::unique_ptr<ServiceStandIn> voltis;
};

// Power-off is one call that leads to three requests at two services; the session must be stopped
// before the configuration is sent.
TEST_F(Requests, PowerDownStopsTheSessionMarksTheConfigurationAndAsksVoltis)
{
    EXPECT_TRUE(app->voltisRequests().powerDown());
    ASSERT_TRUE(voltis->waitForRequest(ipc::IPC_MSG_DO_POWER_DOWN, 1, 20000));
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, 1, 20000));
    ASSERT_EQ(1, meltra->requestCount(ipc::IPC_MSG_STOP_LOGGING_SESSION));

    // The positions in the list of requests give the order of arrival. A stop that never came
    // would leave -1 and pass the comparison, which the count checked above rules out.
    int stop = -1;
    int config = -1;
    for (int i = 0; i < meltra->requests().size(); ++i) {
        if (meltra->requests()[i].getId() == ipc::IPC_MSG_STOP_LOGGING_SESSION)
            stop = i;
        if (meltra->requests()[i].getId() == ipc::IPC_MSG_SET_INSTRUMENT_CONFIG)
            config = i;
    }
    EXPECT_LT(stop, config);
    nivra_system::INSTRUMENT_CONFIG sent{};
    ASSERT_TRUE(meltra->lastRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG).readRecord(sent));
    // Looked up by byte offset, so the place of the flag within the transmitted record is pinned
    // as well. The field is then cleared by name and the rest compared with the defaults.
    EXPECT_EQ(1, reinterpret_cast<const uint8_t*>(&sent)[913]);
    // The rest is the configuration the GUI holds: the defaults here.
    sent.resetPhaseMapping = 0;
    nivra_system::INSTRUMENT_CONFIG defaults = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    EXPECT_EQ(0, std::memcmp(&defaults, &sent, sizeof sent));
}

TEST_F(Requests, OneRemovalAtATimeAndAnUnansweredOneFreesTheLock)
{
    nivra_test::LogCapture log;
    const QStringList names{QStringLiteral("Session 1"), QStringLiteral("Session 2")};
    ASSERT_TRUE(app->meltraRequests().removeSessions(names));
    EXPECT_TRUE(app->meltraRequests().isRemovingSessions());
    // Refused while the first is under way. The count of requests at the end shows that "Session
    // 3" never reached meltra.
    EXPECT_FALSE(app->meltraRequests().removeSessions({QStringLiteral("Session 3")}));
    EXPECT_EQ(1, log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Asynchronous removeSessions() was alread invoked")));

    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_REMOVE_SESSIONS, 1, 20000));
    QStringList sent;
    QByteArray payload = meltra->lastRequest(ipc::IPC_MSG_REMOVE_SESSIONS).getPayload();
    QDataStream stream(&payload, QIODevice::ReadOnly);
    // The payload is a serialised string list, read back with the same stream operator; names and
    // order must survive.
    stream >> sent;
    EXPECT_EQ(names, sent);

    // The GUI holds the device lock meanwhile.
    ipc::LOCK_DEVICE other{};
    std::strcpy(other.holder, "brisko: transfer");
    other.lock = 1;
    EXPECT_FALSE(app->lockDevice(other));

    // Ends through the GUI's own time-out, so the 20 seconds here have to be longer than that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->meltraRequests().isRemovingSessions(); }, 20000));
    EXPECT_EQ(1, log.count(QStringLiteral("Response for removeSessions() didn't come, forcibly unlocking device lock.")));
    EXPECT_STREQ("vantel: Remove sessions", app->getRemovalLockRecord().holder);
    // Succeeds just because the time-out also gave back the device lock.
    EXPECT_TRUE(app->meltraRequests().removeSessions(names));
    EXPECT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_REMOVE_SESSIONS, 2, 20000));
    EXPECT_EQ(2, meltra->requestCount(ipc::IPC_MSG_REMOVE_SESSIONS));
}

// The lock is taken before the removal asks for it, so the refusal must come at once, without a
// request to meltra.
TEST_F(Requests, ARemovalWhileAnotherProgramHoldsTheLockIsRefusedWithADoubleBeep)
{
    nivra_test::LogCapture log;
    ipc::LOCK_DEVICE transfer{};
    std::strcpy(transfer.holder, "brisko: transfer");
    transfer.lock = 1;
    ASSERT_TRUE(app->lockDevice(transfer));

    EXPECT_FALSE(app->meltraRequests().removeSessions({QStringLiteral("Session 1")}));
    // The buzzer's set-up tone, then the two of the error beep.
    EXPECT_EQ(3, beeps());
    EXPECT_EQ(1, log.count(QStringLiteral("memory_screen_logger"), QStringLiteral("WARN"),
                           QStringLiteral("Failed to lock device in order to remove session(s).")));
    // Nothing of the other holder stays in the GUI's record.
    EXPECT_STREQ("vantel: Remove sessions", app->getRemovalLockRecord().holder);
    EXPECT_FALSE(app->meltraRequests().isRemovingSessions());

    // The same record with lock set to 0 releases the lock; the removal that was refused before is
    // then accepted.
    transfer.lock = 0;
    ASSERT_TRUE(app->lockDevice(transfer));
    EXPECT_TRUE(app->meltraRequests().removeSessions({QStringLiteral("Session 1")}));
    EXPECT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_REMOVE_SESSIONS, 1, 20000));
    EXPECT_EQ(1, meltra->requestCount(ipc::IPC_MSG_REMOVE_SESSIONS));
}

// The device lock was taken from the removal (the lock server's time-out)
// and another program holds it when the removal ends: the refused release
// says whether meltra had answered.
TEST_F(Requests, ARefusedReleaseSaysHowTheRemovalEnded)
{
    const char* const answered = "Failed to unlock device after session(s) removal.";
    const char* const unanswered = "Failed to unlock device after failed session(s) removal.";
    // The same sequence with and without an answer. The log capture is created anew in each round,
    // so that the counts start at zero.
    for (const bool answer : {true, false}) {
        nivra_test::LogCapture log;
        ASSERT_TRUE(app->meltraRequests().removeSessions({QStringLiteral("Session 1")}));
        // Takes the lock away while the removal is still pending, which lets the other program
        // have it.
        app->lockServer().forciblyUnlock();
        ipc::LOCK_DEVICE transfer{};
        std::strcpy(transfer.holder, "brisko: transfer");
        transfer.lock = 1;
        ASSERT_TRUE(app->lockDevice(transfer));

        // The response is handed to the application directly and needs no payload. In the other
        // round nothing is handed over and the removal ends by its time-out.
        if (answer)
            app->processIpcResponse(ipc::IpcMessage(ipc::IPC_MSG_REMOVE_SESSIONS, ipc::IPC_ORIGIN_SERVER_MELTRA));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->meltraRequests().isRemovingSessions(); }, 20000));
        EXPECT_EQ(1, log.count(QStringLiteral("memory_screen_logger"), QStringLiteral("ERROR"),
                               QString::fromLatin1(answer ? answered : unanswered)))
            << log.dump();
        // The message of the other case must be absent, so the two cannot both be logged.
        EXPECT_EQ(0, log.count(QString::fromLatin1(answer ? unanswered : answered))) << log.dump();
        EXPECT_STREQ("vantel: Remove sessions", app->getRemovalLockRecord().holder);

        // Frees the lock for the next round, whose removal needs it.
        transfer.lock = 0;
        ASSERT_TRUE(app->lockDevice(transfer));
    }
}

// The first time is the epoch itself and must give 0. The second is 5903 days later: 5903 x 86400
// = 510019200, and 15:44:48 adds 56688, which makes 510075888. Both are given in UTC, so the time
// zone of the test machine has no influence.
TEST_F(Requests, DateAndTimeCountFromTheDspEpoch)
{
    EXPECT_TRUE(app->meltraRequests().setAndSynchronizeDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)));
    EXPECT_TRUE(
        app->meltraRequests().setAndSynchronizeDateTime(QDateTime(QDate(2016, 2, 29), QTime(15, 44, 48), Qt::UTC)));
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, 2, 20000));
    QList<kova::KOVA_DATE_TIME> times;
    for (const ipc::IpcMessage& request : meltra->requests()) {
        kova::KOVA_DATE_TIME time{};
        // The id is tested first, so that records of other requests are not read as times. The
        // list keeps the order of arrival, which the checks by index rely on.
        if (request.getId() == ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME && request.readRecord(time))
            times.append(time);
    }
    ASSERT_EQ(2, times.size());
    EXPECT_EQ(0u, times[0].seconds);
    EXPECT_EQ(0u, times[0].microseconds);
    EXPECT_EQ(510075888u, times[1].seconds);
}

} // namespace
