// The live-data ring: a full ring of fillers from the start, samples in
// time order, late samples refused, gaps filled with the missing count.
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelcircularbuffer.h"

#include "model/buffers/modeldefaults.h"
#include "shortdelays.h"
#include "support/ipctestsupport.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

using nivra_test::LogCapture;
using nivra_test::waitFor;

namespace {

// Opens the time bookkeeping to the tests.
class TestRing : public model::LiveTrendBuffer
{
public:
    // Lets a test place the last sample at any moment, so that gaps of many seconds need no real
    // waiting.
    void setLastTimestamp(const QDateTime& t) { m_lastTimestamp = t; }
};

// Builds a live-data event for handing straight to processIpcEvent. The payload is cut or extended
// to `size` after the record was appended; bytes gained by extending have no defined value, so
// only the length of such a message is meaningful.
ipc::IpcMessage liveSample(const QDateTime& t, float frequency = 50.0f, int size = sizeof(kova::KOVA_METERS_ENERGY))
{
    kova::KOVA_METERS_ENERGY sample = model::DEFAULT_METERS_ENERGY;
    kova::fromQDateTime(sample.timestamp, t);
    sample.frequency = frequency;
    ipc::IpcMessage message(ipc::IPC_MSG_EVENT_LIVE_DATA, ipc::IPC_ORIGIN_SERVER_MELTRA);
    message.appendData(sample);
    message.payload().resize(size);
    return message;
}

class RingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pair.reset(new ipc_test::IpcPair);
        ring.reset(new TestRing);
        QObject::connect(ring.get(), &model::ModelBufferBase::updated,
                         [this](ipc::IPC_MSG id) { updates.append(id); });
    }

    // An interval of 0 means that no spacing is expected, so no gaps are computed. The fillers
    // come from a successful initialize: after one refused for a null client the count is 0.
    void start(int dataCheckIntervalMs)
    {
        ring->setCapacity(420);
        ring->initialize(dataCheckIntervalMs, {ipc::IPC_MSG_EVENT_LIVE_DATA}, pair->client.get());
    }

    // The received flags of the newest `n` items, oldest first.
    QList<bool> newest(int n) const
    {
        QList<bool> flags;
        // Index 0 is the oldest item and getCount() - 1 the newest, so with 420 items newest(2)
        // reads 418 and 419. `n` must not exceed the count.
        for (int i = ring->getCount() - n; i < ring->getCount(); ++i)
            flags.append(ring->getItem(i).received);
        return flags;
    }

    // The ring is given event identifiers but no request, so the 50 ms bind delay is the one that
    // matters for how soon it can be fed.
    ShortDelays delays{50, 5000};
    std::unique_ptr<ipc_test::IpcPair> pair;
    std::unique_ptr<TestRing> ring;
    QList<ipc::IPC_MSG> updates;
};

} // namespace

TEST_F(RingFixture, StartsFullOfFillersAndKeepsItsCapacity)
{
    start(0);
    ASSERT_EQ(ring->getCount(), 420);
    for (int i = 0; i < ring->getCount(); ++i)
        ASSERT_FALSE(ring->getItem(i).received) << i;
    EXPECT_EQ(ring->getItem(0).data.frequency, 0.0f);

    // Fed over the real event socket.
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(1);
    // Repeats until the subscription works. Every copy carries the same time, so once one has been
    // taken any further copy is late and cannot add a second item.
    for (int i = 0; i < 200 && updates.isEmpty(); ++i) {
        kova::KOVA_METERS_ENERGY sample = model::DEFAULT_METERS_ENERGY;
        kova::fromQDateTime(sample.timestamp, t);
        sample.frequency = 49.5f;
        pair->server->publishEvent(ipc::IPC_MSG_EVENT_LIVE_DATA, sample);
        waitFor([&] { return !updates.isEmpty(); }, 20);
    }
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(ring->getCount(), 420);
    EXPECT_TRUE(ring->getItem(419).received);
    EXPECT_EQ(ring->getItem(419).data.frequency, 49.5f);
    EXPECT_EQ(ring->getLastTimestamp(), t);

    for (int i = 1; i <= 500; ++i)
        ring->processIpcEvent(liveSample(t.addSecs(i), static_cast<float>(i)));
    EXPECT_EQ(ring->getCount(), 420);
    // 500 samples went into 420 places, so the oldest one left is number 500 - 420 + 1 = 81.
    EXPECT_EQ(ring->getItem(0).data.frequency, 81.0f);
    EXPECT_EQ(ring->getItem(419).data.frequency, 500.0f);
}

TEST_F(RingFixture, LateSamplesAreRefusedButStillSignalled)
{
    start(0);
    LogCapture log;
    // Lies ahead of the moment the ring was started, because a sample before that moment would
    // itself be refused as late.
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(5);
    ring->processIpcEvent(liveSample(t, 1.0f));
    // An equal time already counts as late, by 0 ms; a sample must be strictly newer than the last
    // one.
    ring->processIpcEvent(liveSample(t, 2.0f));
    ring->processIpcEvent(liveSample(t.addMSecs(-1500), 3.0f));
    EXPECT_EQ(ring->getItem(419).data.frequency, 1.0f);
    EXPECT_FALSE(ring->getItem(418).received);
    // One signal for each of the three samples, although only the first was stored.
    EXPECT_EQ(updates.size(), 3);
    const QString stamp = t.toString("dd-MM-yyyy hh:mm:ss.zzz");
    EXPECT_TRUE(log.contains("WARN circular_buffer_logger Ignoring late data sample. Last timestamp is: " + stamp
                             + ", sample timestamp is " + stamp + ", sample is late by 0msec."))
        << log.dump();
    EXPECT_TRUE(log.contains(", sample is late by 1500msec."));

    // Before the moment of the last reset.
    ring->reset();
    ring->processIpcEvent(liveSample(QDateTime::currentDateTimeUtc().addSecs(-2), 4.0f));
    EXPECT_FALSE(ring->getItem(419).received);
    // Two refusals before the reset and one after it.
    EXPECT_EQ(log.count("Ignoring late data sample."), 3);
}

TEST_F(RingFixture, GapsAreFilledWithTheMissingCount)
{
    start(1000);
    struct Case
    {
        int delayMs;
        int fillers;
    };
    // The delay runs from the last sample to the new one. At 1000 ms, 3500 ms gives three fillers
    // and 2000 ms gives two, each followed by the sample itself, while 1000 ms is the normal
    // spacing and gives none.
    for (const Case& c : {Case{3500, 3}, Case{1000, 0}, Case{2000, 2}}) {
        LogCapture log;
        const QDateTime last = QDateTime::currentDateTimeUtc().addSecs(-60);
        // Replaces the time left by the start or the reset. Otherwise a sample from a minute ago
        // would be refused as late.
        ring->setLastTimestamp(last);
        ring->processIpcEvent(liveSample(last.addMSecs(c.delayMs)));
        QList<bool> expected = QList<bool>::fromVector(QVector<bool>(c.fillers, false));
        expected.append(true);
        EXPECT_EQ(newest(c.fillers + 1), expected) << c.delayMs;
        EXPECT_EQ(ring->getLastTimestamp(), last.addMSecs(c.delayMs));
        // Compared with a condition instead of expected outright: in the case without fillers the
        // warning must be absent, not report 0 items.
        EXPECT_EQ(log.contains(QString("WARN circular_buffer_logger Missing data in circular buffer were found: %1 "
                                       "item(s), delay is %2msec.")
                                   .arg(c.fillers)
                                   .arg(c.delayMs)),
                  c.fillers > 0)
            << log.dump();
        // Back to fillers only, so that received items of one case cannot be counted in the next.
        ring->reset();
    }
}

// A live stream at 1000 ms whose samples come a little early or late, as
// the DSP's do: every sample is taken, nothing is filled in or logged.
// Half an interval late is the first delay that counts as a gap.
TEST_F(RingFixture, JitterOfTheLiveIntervalIsNoGap)
{
    start(1000);
    LogCapture log;
    QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-60);
    ring->setLastTimestamp(t);
    // 1499 ms is the longest delay still taken as normal, and 750 ms directly after 1250 ms is a
    // sample returning to its rhythm.
    const QList<int> delays{1001, 1001, 999, 1003, 1000, 1250, 750, 1499, 1002};
    for (int delay : delays) {
        // Each delay counts from the previous sample and not from a fixed grid, so small
        // deviations do not add up to a gap.
        t = t.addMSecs(delay);
        ring->processIpcEvent(liveSample(t));
    }
    // Looks one item further back than samples were sent: nine are received and one is a filler.
    // That filler should be the one left from the start; the empty log below confirms that none
    // was inserted in between.
    EXPECT_EQ(newest(delays.size() + 1).count(true), delays.size());
    EXPECT_EQ(ring->getLastTimestamp(), t);
    EXPECT_EQ(log.count("circular_buffer_logger"), 0) << log.dump();

    ring->processIpcEvent(liveSample(t.addMSecs(1500)));
    EXPECT_EQ(newest(2), (QList<bool>{false, true}));
    EXPECT_TRUE(log.contains("Missing data in circular buffer were found: 1 item(s), delay is 1500msec."))
        << log.dump();
}

TEST_F(RingFixture, DataCheckFillsWhileNoSampleArrives)
{
    start(1000);
    LogCapture log;
    const QDateTime last = QDateTime::currentDateTimeUtc().addMSecs(-10000);
    ring->setLastTimestamp(last);
    ring->processIpcEvent(liveSample(last));
    ring->setLastTimestamp(last);
    // Called directly, so the test need not wait for the timer.
    ring->onDataCheckTimerTimeout();
    EXPECT_EQ(newest(7), (QList<bool>{true, false, false, false, false, false, false}));
    // Ten seconds of silence give six fillers and not ten. The last time moves on by one interval
    // per filler, 6 * 1000 ms, and stays about four seconds behind the clock.
    EXPECT_EQ(ring->getLastTimestamp(), last.addMSecs(6000));
    EXPECT_FALSE(ring->isLastItemReceived());
    EXPECT_TRUE(log.contains("Missing data in circular buffer were found: 6 item(s)")) << log.dump();

    // A sample one interval later than expected, after a received one,
    // is reported as an error of the stream.
    ring->processIpcEvent(liveSample(ring->getLastTimestamp().addMSecs(1000)));
    // Neither delay yields missing items; the irregularity shows up only as the stream error in
    // the log.
    EXPECT_EQ(ring->missingDataItems(ring->getLastTimestamp().addMSecs(1000), true), 0);
    EXPECT_EQ(ring->missingDataItems(ring->getLastTimestamp().addMSecs(500), true), 0);
    EXPECT_TRUE(log.contains("WARN circular_buffer_logger Error in live data stream. Last timestamp is: "));
}

TEST_F(RingFixture, MissingCountIsBoundedAndZeroWithoutInterval)
{
    start(0);
    LogCapture log;
    EXPECT_EQ(ring->missingDataItems(ring->getLastTimestamp().addSecs(100), true), 0);
    EXPECT_TRUE(log.lines().isEmpty()) << log.dump();

    ring->restartDataCheckTimer(10);
    // 100 s at 10 ms would be 10000 items, but the answer stops at the capacity, since more
    // fillers than that would only push each other out.
    EXPECT_EQ(ring->missingDataItems(ring->getLastTimestamp().addSecs(100), false), 420);
}

TEST_F(RingFixture, RestartingTheDataCheckResetsOnlyOnChange)
{
    start(0);
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(1);
    ring->processIpcEvent(liveSample(t));
    // The interval is already 0, so the ring keeps its sample.
    ring->restartDataCheckTimer(0);
    EXPECT_TRUE(ring->getItem(419).received);
    ring->restartDataCheckTimer(1000);
    EXPECT_FALSE(ring->getItem(419).received);
    EXPECT_EQ(ring->getDataCheckInterval(), 1000);
    ring->processIpcEvent(liveSample(t));
    // Switching the check off is a change of interval too and clears the ring just as switching it
    // on did.
    ring->restartDataCheckTimer(0);
    EXPECT_FALSE(ring->getItem(419).received);
}

TEST_F(RingFixture, WrongSizedSampleIsIgnored)
{
    start(0);
    LogCapture log;
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(1);
    ring->processIpcEvent(liveSample(t, 50.0f, 12));
    ring->processIpcEvent(liveSample(t, 50.0f, 233));
    EXPECT_FALSE(ring->getItem(419).received);
    // Unlike a late sample, one of the wrong size does not even signal.
    EXPECT_TRUE(updates.isEmpty());
    EXPECT_EQ(log.count("Ignoring IPC_MSG_EVENT_LIVE_DATA with "), 2) << log.dump();
}

TEST_F(RingFixture, NullClientLeavesTheRingEmpty)
{
    LogCapture log;
    ring->setCapacity(420);
    // The capacity was set before, yet no fillers are added when the client is missing.
    ring->initialize(0, {ipc::IPC_MSG_EVENT_LIVE_DATA}, nullptr);
    EXPECT_TRUE(log.contains("ERROR circular_buffer_logger Attempt to initialize with NULL IPC client."));
    EXPECT_EQ(ring->getCount(), 0);
}
