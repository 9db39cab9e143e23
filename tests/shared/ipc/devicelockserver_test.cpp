// The device lock: one holder at a time, renewal, release by force after
// the time-out, and the answers written into the request record.
#include "ipc/devicelockserver.h"

#include "support/ipctestsupport.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstring>

using nivra_test::waitFor;

namespace {

class FakeUiLock : public ipc::IUserInterfaceLock
{
public:
    void uiLock(ipc::LOCK_TYPE type) override { calls.append(QString("lock %1").arg(type)); }
    void uiUnlock() override { calls.append("unlock"); }
    QStringList calls;
};

ipc::LOCK_DEVICE request(const char* holder, bool lock, bool queryOnly = false,
                         ipc::LOCK_TYPE type = ipc::LOCK_TYPE_LOCK_SCREEN)
{
    ipc::LOCK_DEVICE record;
    std::memset(&record, 0, sizeof(record));
    std::strncpy(record.holder, holder, sizeof(record.holder) - 1);
    record.lock = lock ? 1 : 0;
    record.queryOnly = queryOnly ? 1 : 0;
    record.result = 0xee;
    record.type = type;
    return record;
}

QString holderText(const ipc::LOCK_DEVICE& record)
{
    return QString::fromLatin1(record.holder, static_cast<int>(strnlen(record.holder, sizeof(record.holder))));
}

} // namespace

TEST(DeviceLockServer, TwoHoldersRenewalAndForcedRelease)
{
    ipc_test::ensureApplication();
    nivra_test::LogCapture log;
    FakeUiLock ui;
    ipc::DeviceLockServer server(&ui);
    const int timeoutMs = 600;
    server.setForcedUnlockTimeout(timeoutMs);
    QElapsedTimer clock;
    clock.start();

    ipc::LOCK_DEVICE a = request("A", true);
    server.lockDevice(a);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.lock, 1);
    EXPECT_EQ(holderText(a), "A");
    EXPECT_TRUE(server.isLocked());
    EXPECT_TRUE(log.contains(
        "INFO device_lock_server_logger LOCK_DEVICE Response, lock type: 2, lock holder: A, lock status: 1, "
        "lock result: 1"))
        << log.dump();

    ipc::LOCK_DEVICE b = request("B", true, false, ipc::LOCK_TYPE_WITHOUT_SCREEN);
    server.lockDevice(b);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.lock, 1);
    EXPECT_EQ(holderText(b), "A");
    EXPECT_EQ(server.getHolder(), "A");
    EXPECT_TRUE(log.contains("LOCK_DEVICE Response, lock type: 1, lock holder: A, lock status: 1, lock result: 0"));

    // Renewal half-way: the lock lasts until one time-out after it. The
    // time is taken before the request: the timer starts within it, and a
    // busy machine may hold the thread up before the call returns. The
    // timer is a coarse one, which may fire up to 5 % early, and it and
    // this clock count whole milliseconds. Held up anywhere, the thread only
    // sees the forced unlock later, never sooner.
    waitFor([] { return false; }, timeoutMs / 2);
    ipc::LOCK_DEVICE renew = request("A", true);
    const qint64 renewedAt = clock.elapsed();
    server.lockDevice(renew);
    EXPECT_EQ(renew.result, 1);
    const qint64 earliestUnlock = timeoutMs * 95 / 100 - 2;
    waitFor([] { return false; }, timeoutMs * 3 / 4);
    // The forced unlock runs on this thread: read before the clock, the
    // lock cannot have been taken within the renewed time-out.
    const bool lockedStill = server.isLocked();
    if (clock.elapsed() - renewedAt < earliestUnlock) {
        EXPECT_TRUE(lockedStill);
    }

    ASSERT_TRUE(waitFor([&] { return !server.isLocked(); }, 3000));
    EXPECT_GE(clock.elapsed() - renewedAt, earliestUnlock);
    EXPECT_TRUE(log.contains("INFO device_lock_server_logger Unlocking device lock forcibly from \"A\" holder."));
    EXPECT_EQ(server.getHolder(), "");
    EXPECT_EQ(ui.calls, (QStringList{"lock 2", "lock 2", "unlock"}));

    // Now the other holder gets it, and gives it back.
    b = request("B", true, false, ipc::LOCK_TYPE_FILE_COPY_PROGRESS);
    server.lockDevice(b);
    EXPECT_EQ(b.result, 1);
    b = request("B", false);
    server.lockDevice(b);
    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(b.lock, 0);
    EXPECT_FALSE(server.isLocked());
    EXPECT_EQ(ui.calls.mid(3), (QStringList{"lock 3", "unlock"}));
    // The release stopped the timer: no second forced unlock.
    waitFor([] { return false; }, timeoutMs * 3 / 2);
    EXPECT_EQ(log.count("forcibly"), 1);
}

TEST(DeviceLockServer, RequestsWhileFree)
{
    ipc_test::ensureApplication();
    nivra_test::LogCapture log;
    FakeUiLock ui;
    ipc::DeviceLockServer server(&ui);

    ipc::LOCK_DEVICE query = request("Q", true, true);
    server.lockDevice(query);
    EXPECT_EQ(query.lock, 0);
    EXPECT_EQ(query.result, 1);
    EXPECT_EQ(holderText(query), "");
    EXPECT_TRUE(ui.calls.isEmpty());

    ipc::LOCK_DEVICE unlock = request("B", false);
    server.lockDevice(unlock);
    EXPECT_EQ(unlock.result, 1);
    EXPECT_EQ(ui.calls, QStringList{"unlock"});

    server.forciblyUnlock();
    EXPECT_TRUE(log.contains("WARN device_lock_server_logger Forcibly unlocking unlocked lock?!")) << log.dump();
    EXPECT_EQ(ui.calls, QStringList{"unlock"});

    // Without a user interface the server works the same.
    ipc::DeviceLockServer headless(nullptr);
    ipc::LOCK_DEVICE a = request("A", true);
    headless.lockDevice(a);
    EXPECT_EQ(a.result, 1);
    headless.forciblyUnlock();
    EXPECT_FALSE(headless.isLocked());
}

// A holder that fills its field without a terminator is read within the
// field, and the answers carry it cut to 63 characters and terminated.
TEST(DeviceLockServer, HolderTextsStayWithinTheirField)
{
    ipc_test::ensureApplication();
    ipc::DeviceLockServer server(nullptr);
    ipc::LOCK_DEVICE full = request("", true);
    std::memset(full.holder, 'x', sizeof(full.holder));
    server.lockDevice(full);
    EXPECT_EQ(full.result, 1);
    EXPECT_EQ(server.getHolder(), QString(64, 'x'));

    for (bool queryOnly : {false, true}) {
        ipc::LOCK_DEVICE other = request("B", true, queryOnly);
        std::memset(other.holder + 2, 'y', sizeof(other.holder) - 2);
        server.lockDevice(other);
        EXPECT_EQ(other.result, queryOnly ? 1 : 0);
        EXPECT_EQ(other.lock, 1);
        EXPECT_EQ(other.holder[63], '\0');
        EXPECT_EQ(holderText(other), QString(63, 'x'));
    }

    // The same 64 characters renew the lock.
    server.lockDevice(full);
    EXPECT_EQ(full.result, 1);
}
