// The 330-point history of stored sessions made with FileDataStorage:
// points, extremes and covered span of a finished session, the reload
// rules, partial updates of a long session, a load that cancels a running
// computation, and a running session whose history is brought up to date.
#include "model/history/sessionhistorybuffer.h"

#include "historytestsupport.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

using namespace history_test;
using model::SessionHistoryBuffer;

namespace {

// Records whose AUX 1 average is the record index and whose phase-A power
// factor is 0.5, inductive on even and capacitive on odd records.
kova::KOVA_TREND_ENERGY indexedRecord(int k)
{
    kova::KOVA_TREND_ENERGY r = trendRecord(k);
    const float sign = (k % 2 == 0) ? 1.0f : -1.0f;
    r.power[6][0] = kova::KOVA_MIN_MAX_AVG{0.5f, 0.5f, 0.5f};
    r.power[0][0].avg = sign * 1000.0f;
    r.power[7][0] = kova::KOVA_MIN_MAX_AVG{0, 0, sign * 0.5f};
    return r;
}

class SessionHistoryBufferTest : public StoredSessionFixture
{
protected:
    void SetUp() override
    {
        StoredSessionFixture::SetUp();
        SessionHistoryBuffer::setPartialUpdatePause(0);
        buffer.reset(new SessionHistoryBuffer());
        buffer->initialize();
        QObject::connect(buffer.get(), &SessionHistoryBuffer::updated, &receiver, [this] { ++updated; });
        QObject::connect(buffer.get(), &SessionHistoryBuffer::updatedPartially, &receiver, [this] { ++partial; });
    }
    void TearDown() override
    {
        waitForIdle();
        buffer.reset();
        SessionHistoryBuffer::setPartialUpdatePause(SessionHistoryBuffer::DEFAULT_PARTIAL_UPDATE_PAUSE_MS);
        StoredSessionFixture::TearDown();
    }
    bool waitForIdle()
    {
        return nivra_test::waitFor([this] { return !buffer->isTaskRunning(); }, 8000);
    }
    // Loads and waits for the computation's closing updated().
    bool loadAndWait(const session::LoggingSession& s, bool force = false)
    {
        const int before = updated;
        buffer->loadSession(s, force);
        return nivra_test::waitFor([&] { return updated > before && !buffer->isTaskRunning(); }, 8000);
    }

    QObject receiver;
    std::unique_ptr<SessionHistoryBuffer> buffer;
    int updated = 0;
    int partial = 0;
};

} // namespace

TEST_F(SessionHistoryBufferTest, FinishedSessionFillsAllPointsWithWeightedAverages)
{
    storeSession("ES.001", 660, indexedRecord);
    auto s = loadRecord("ES.001");
    ASSERT_TRUE(loadAndWait(*s));

    EXPECT_EQ(buffer->getSampleCount(), 330);
    EXPECT_FALSE(buffer->isFilling());
    EXPECT_EQ(buffer->getHistoryBegin(), kovaTime(0));
    EXPECT_EQ(buffer->getHistoryEnd(), kovaTime(660 * 60));
    // Each point holds two records of equal length.
    for (int k : {0, 1, 164, 329}) {
        const kova::KOVA_MIN_MAX_AVG p = buffer->getPoint(model::READING_AUX_1, k);
        EXPECT_FLOAT_EQ(p.avg, 2 * k + 0.5f) << k;
        EXPECT_FLOAT_EQ(p.min, 2 * k) << k;
        EXPECT_FLOAT_EQ(p.max, 2 * k + 1) << k;
    }
    // The signed power factor of a point mixes +0.5 and -0.5 records.
    const kova::KOVA_MIN_MAX_AVG pf = buffer->getPoint(model::READING_PF_FR_A, 10);
    EXPECT_FLOAT_EQ(pf.min, -0.5f);
    EXPECT_FLOAT_EQ(pf.max, 0.5f);
    EXPECT_NEAR(buffer->getPoint(model::READING_PF_IC_A, 10).avg, 0.5f, 1e-6);

    int position = -1;
    float value = 0;
    ASSERT_TRUE(buffer->getMaxPoint(model::READING_AUX_1, position, value));
    EXPECT_EQ(position, 329);
    EXPECT_FLOAT_EQ(value, 659.0f);
    ASSERT_TRUE(buffer->getMinPoint(model::READING_AUX_1, position, value));
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(buffer->getMinPoint(model::READING_I_N, position, value));

    float min = 0, max = 0, minAll = 0, maxAll = 0;
    model::SYMBOL minSymbol = model::SYMBOL_NONE, maxSymbol = model::SYMBOL_NONE;
    ASSERT_TRUE(buffer->getMinMax(model::READING_PF_FR_A, min, max, minAll, maxAll, minSymbol, maxSymbol));
    EXPECT_FLOAT_EQ(min, -0.5f);
    EXPECT_EQ(minSymbol, model::SYMBOL_CAPACITIVE);
    EXPECT_EQ(maxSymbol, model::SYMBOL_INDUCTIVE);
    ASSERT_TRUE(buffer->getMinMax(model::READING_PF_FR_Total, min, max, minAll, maxAll, minSymbol, maxSymbol));
    EXPECT_EQ(minSymbol, model::SYMBOL_RESISTIVE);
    EXPECT_EQ(maxSymbol, model::SYMBOL_RESISTIVE);
    minSymbol = maxSymbol = model::SYMBOL_NONE;
    ASSERT_TRUE(buffer->getMinMax(model::READING_V_AN, min, max, minAll, maxAll, minSymbol, maxSymbol));
    EXPECT_EQ(minSymbol, model::SYMBOL_NONE);

    // Indices outside the points read as missing values.
    for (int index : {-1, 330, 100000})
        EXPECT_TRUE(std::isnan(buffer->getPoint(model::READING_V_AN, index).avg)) << index;
    EXPECT_TRUE(std::isnan(buffer->getPoint(model::READING_I_N, 5).max));
}

TEST_F(SessionHistoryBufferTest, ReloadRules)
{
    storeSession("ES.001", 40);
    auto s = loadRecord("ES.001");

    session::LoggingSession unnamed;
    buffer->loadSession(unnamed, true);
    EXPECT_EQ(updated, 1); // at once, nothing computed
    EXPECT_FALSE(buffer->isTaskRunning());

    ASSERT_TRUE(loadAndWait(*s));
    ASSERT_EQ(buffer->getSampleCount(), 330);

    // Same finished session, all data seen: answered at once, even later on.
    advanceSeconds(5);
    const int before = updated;
    buffer->loadSession(*s, true);
    EXPECT_EQ(updated, before + 1);
    EXPECT_FALSE(buffer->isTaskRunning());

    // Another session always recomputes, from an empty buffer.
    storeSession("ES.002", 10);
    auto other = loadRecord("ES.002");
    ASSERT_TRUE(loadAndWait(*other));
    EXPECT_EQ(buffer->getHistoryEnd(), kovaTime(600));
    EXPECT_EQ(buffer->getSampleCount(), 330);
}

TEST_F(SessionHistoryBufferTest, LongSessionIsPublishedInPartsAndLoadingAnotherCancelsIt)
{
    // 2600 records are six batches; with N = 5 partial updates follow
    // batches 1 and 4.
    storeSession("ES.001", 2600);
    auto s = loadRecord("ES.001");
    ASSERT_TRUE(loadAndWait(*s));
    EXPECT_EQ(partial, 2);
    EXPECT_EQ(buffer->getSampleCount(), 330);

    // A slow computation is cancelled at its next batch boundary.
    SessionHistoryBuffer::setPartialUpdatePause(150);
    storeSession("ES.002", 2600);
    auto slow = loadRecord("ES.002");
    partial = 0;
    buffer->loadSession(*slow, false);
    ASSERT_TRUE(nivra_test::waitFor([&] { return partial >= 1; }));
    EXPECT_TRUE(buffer->isFilling());
    const int partsBeforeCancel = partial;

    storeSession("ES.003", 5);
    auto small = loadRecord("ES.003");
    ASSERT_TRUE(loadAndWait(*small));
    EXPECT_LE(partial, partsBeforeCancel + 1);
    EXPECT_EQ(buffer->getHistoryBegin(), kovaTime(0));
    EXPECT_EQ(buffer->getHistoryEnd(), kovaTime(300));
    // Only the small session's values: AUX 1 runs 0 to 4.
    float min = NAN, max = NAN, minAll = NAN, maxAll = NAN;
    model::SYMBOL a = model::SYMBOL_NONE, b = model::SYMBOL_NONE;
    ASSERT_TRUE(buffer->getMinMax(model::READING_AUX_1, min, max, minAll, maxAll, a, b));
    EXPECT_FLOAT_EQ(max, 4.0f);
}

TEST_F(SessionHistoryBufferTest, RunningSessionIsBroughtUpToDateOnlyWhenForced)
{
    session::FileDataStorage writer;
    SessionSetup setup;
    ASSERT_TRUE(writer.create("ES.001", setup.config, setup.dsp, setup.probes, setup.instrument));
    appendRecords(writer, 0, 100);
    auto first = loadRecord("ES.001", session::SESSION_STATE_ACTIVE);
    ASSERT_TRUE(loadAndWait(*first));
    EXPECT_EQ(buffer->getHistoryEnd(), kovaTime(100 * 60));
    EXPECT_FLOAT_EQ(buffer->getPoint(model::READING_AUX_1, 329).avg, 99.0f);

    appendRecords(writer, 100, 100);
    auto grown = loadRecord("ES.001", session::SESSION_STATE_ACTIVE);
    advanceSeconds(2);
    // Not forced: the running session keeps its history.
    int before = updated;
    buffer->loadSession(*grown, false);
    EXPECT_EQ(updated, before + 1);
    EXPECT_EQ(buffer->getHistoryEnd(), kovaTime(100 * 60));

    // Forced without new data: kept; forced with new data: recomputed.
    ASSERT_TRUE(loadAndWait(*first, true));
    ASSERT_TRUE(loadAndWait(*grown, true));
    EXPECT_EQ(buffer->getHistoryEnd(), kovaTime(200 * 60));
    EXPECT_FLOAT_EQ(buffer->getPoint(model::READING_AUX_1, 329).avg, 199.0f);
    ASSERT_TRUE(writer.close());
}

TEST_F(SessionHistoryBufferTest, ScreensReadWhileTheWorkerWrites)
{
    storeSession("ES.001", 3000);
    auto s = loadRecord("ES.001");
    buffer->loadSession(*s, false);
    // Read everything the chart reads until the computation ends.
    float sum = 0;
    int reads = 0;
    while (buffer->isTaskRunning() || reads == 0) {
        const int count = buffer->getSampleCount();
        for (int k = 0; k < buffer->bufferSampleCount(); k += 7)
            sum += buffer->getPoint(model::READING_V_AN, k).avg;
        float min = 0, max = 0, minAll = 0, maxAll = 0;
        model::SYMBOL a = model::SYMBOL_NONE, b = model::SYMBOL_NONE;
        buffer->getMinMax(model::READING_AUX_1, min, max, minAll, maxAll, a, b);
        (void)buffer->getHistoryEnd();
        (void)buffer->isFilling();
        EXPECT_LE(count, 330);
        ++reads;
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(buffer->getSampleCount(), 330);
    EXPECT_GT(reads, 0);
    (void)sum;
}
