// The 320-point overview of stored sessions made with FileDataStorage: a
// complete stored overview is shown as it is, a finished session's
// incomplete one is recomputed over the recorded time and offered for
// storing under its own name, a running session is reloaded at most every
// 2 seconds, a load of another session cancels a recalculation, and a
// session without files (not started yet, or removed) is not read: a new
// session under a removed session's name shows only its own overview.
#include "model/history/sessionoverviewbuffer.h"

#include "historytestsupport.h"
#include "support/logcapture.h"

#include <QCoreApplication>

#include <cmath>

using namespace history_test;
using model::SessionOverviewBuffer;

namespace {

// Total active power = record index, 10 s records.
kova::KOVA_TREND_ENERGY rampRecord(int k)
{
    kova::KOVA_TREND_ENERGY r = trendRecord(k, 10);
    r.power[0][3] = kova::KOVA_MIN_MAX_AVG{float(k), float(k), float(k)};
    return r;
}

class SessionOverviewBufferTest : public StoredSessionFixture
{
protected:
    void SetUp() override
    {
        StoredSessionFixture::SetUp();
        SessionOverviewBuffer::setPartialUpdatePause(0);
        buffer.reset(new SessionOverviewBuffer());
        QObject::connect(buffer.get(), &SessionOverviewBuffer::updated, &receiver, [this] { ++updated; });
        QObject::connect(buffer.get(), &SessionOverviewBuffer::updatedPartially, &receiver, [this] { ++partial; });
        QObject::connect(buffer.get(), &SessionOverviewBuffer::recalculated, &receiver, [this] { ++recalculated; });
    }
    void TearDown() override
    {
        nivra_test::waitFor([this] { return !buffer->isTaskRunning(); }, 8000);
        buffer.reset();
        SessionOverviewBuffer::setPartialUpdatePause(SessionOverviewBuffer::DEFAULT_PARTIAL_UPDATE_PAUSE_MS);
        StoredSessionFixture::TearDown();
    }
    // A 1-day session of 10 s records (8640 make it complete).
    void storeRamp(const QString& name, int count) { storeSession(name, count, rampRecord, 1, 10); }

    QObject receiver;
    std::unique_ptr<SessionOverviewBuffer> buffer;
    int updated = 0;
    int partial = 0;
    int recalculated = 0;
};

} // namespace

TEST_F(SessionOverviewBufferTest, IncompleteFinishedSessionIsRecalculatedOverTheRecordedTime)
{
    storeRamp("ES.001", 3000);
    auto s = loadRecord("ES.001");
    buffer->loadSession(*s);
    EXPECT_TRUE(buffer->isTaskRunning());
    // The screens read while the worker publishes.
    while (buffer->isTaskRunning()) {
        float min = NAN, max = NAN;
        buffer->getMinMax(model::READING_kW_Total, min, max);
        (void)buffer->getPoint(model::READING_kW_Total, 100);
        (void)buffer->isPointValid(model::READING_PF_IC_Total, 5);
        (void)buffer->isComplete();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(nivra_test::waitFor([&] { return recalculated == 1; }));
    EXPECT_GE(updated, 1);
    EXPECT_EQ(partial, 1); // 6 batches, K = 5: after batch 4

    EXPECT_TRUE(buffer->isComplete());
    EXPECT_FALSE(buffer->isBusy());
    float min = NAN, max = NAN;
    ASSERT_TRUE(buffer->getMinMax(model::READING_kW_Total, min, max));
    EXPECT_FLOAT_EQ(min, 0.0f);
    EXPECT_FLOAT_EQ(max, 2999.0f);
    // Slots of 93.75 s: point 0 closes with the tenth record, which ends
    // past the slot's end, and averages records 0 to 9.
    EXPECT_FLOAT_EQ(buffer->getPoint(model::READING_kW_Total, 0).avg, 4.5f);
    EXPECT_TRUE(buffer->isPointValid(model::READING_kW_Total, 319));
    EXPECT_FALSE(buffer->isPointValid(model::READING_kW_Total, 320));
    EXPECT_TRUE(std::isnan(buffer->getPoint(model::READING_V_AN, 0).avg)); // no channel

    QString name;
    session::META_TREND_OVERVIEW record;
    ASSERT_TRUE(buffer->getRecalculatedOverview(name, record));
    EXPECT_EQ(name, QStringLiteral("ES.001"));
    EXPECT_EQ(record.buffer.count, 320);
    EXPECT_EQ(record.buffer.lastEnd, kovaTime(30000));

    // Loaded again: complete now, nothing happens.
    const int before = updated;
    buffer->loadSession(*s);
    EXPECT_FALSE(buffer->isTaskRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(updated, before);
}

TEST_F(SessionOverviewBufferTest, CompleteStoredOverviewIsShownAsStored)
{
    storeRamp("ES.001", 8640);
    auto s = loadRecord("ES.001");
    buffer->loadSession(*s);
    EXPECT_EQ(updated, 1);
    EXPECT_FALSE(buffer->isTaskRunning());
    EXPECT_EQ(buffer->getSampleCount(), 320);
    EXPECT_EQ(buffer->getSessionName(), QStringLiteral("ES.001"));
    QString name;
    session::META_TREND_OVERVIEW record;
    EXPECT_FALSE(buffer->getRecalculatedOverview(name, record));
    QCoreApplication::processEvents();
    EXPECT_EQ(recalculated, 0);

    session::LoggingSession unnamed;
    buffer->loadSession(unnamed);
    EXPECT_EQ(updated, 2);
}

TEST_F(SessionOverviewBufferTest, RunningSessionReloadsAtMostEveryTwoSeconds)
{
    session::FileDataStorage writer;
    SessionSetup setup(10);
    setup.dsp.studyType = 2;
    ASSERT_TRUE(writer.create("LS.001", setup.config, setup.dsp, setup.probes, setup.instrument));
    appendRecords(writer, 0, 1, rampRecord);
    auto running = loadRecord("LS.001", session::SESSION_STATE_ACTIVE);
    buffer->loadSession(*running);
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(buffer->getSampleCount(), 0);
    EXPECT_TRUE(std::isnan(buffer->getPoint(model::READING_kW_Total, 0).avg));

    // Nothing closed yet: the extremes come from the open point.
    float min = NAN, max = NAN;
    EXPECT_TRUE(buffer->getMinMax(model::READING_I_B, min, max));
    EXPECT_FLOAT_EQ(min, 10.0f);
    EXPECT_FLOAT_EQ(max, 10.0f);
    EXPECT_FALSE(buffer->getMinMax(model::READING_I_B, min, max)); // nothing changed

    appendRecords(writer, 1, 600, rampRecord);
    advanceSeconds(1);
    buffer->loadSession(*running);
    EXPECT_EQ(updated, 1);
    advanceSeconds(1);
    buffer->loadSession(*running);
    EXPECT_EQ(updated, 2);
    EXPECT_FALSE(buffer->isTaskRunning()); // never recomputed while running
    EXPECT_GT(buffer->getSampleCount(), 0);
    EXPECT_TRUE(buffer->isPointValid(model::READING_I_C, 0));
    ASSERT_TRUE(writer.close());
}

TEST_F(SessionOverviewBufferTest, LoadingAnotherSessionCancelsARecalculation)
{
    SessionOverviewBuffer::setPartialUpdatePause(300);
    storeRamp("ES.001", 3000);
    storeRamp("ES.002", 100);
    auto slow = loadRecord("ES.001");
    auto other = loadRecord("ES.002");
    buffer->loadSession(*slow);
    ASSERT_TRUE(nivra_test::waitFor([&] { return partial == 1; }));

    buffer->loadSession(*other); // waits for the cancelled task
    ASSERT_TRUE(nivra_test::waitFor([&] { return recalculated == 1 && !buffer->isTaskRunning(); }));
    QString name;
    session::META_TREND_OVERVIEW record;
    ASSERT_TRUE(buffer->getRecalculatedOverview(name, record));
    EXPECT_EQ(name, QStringLiteral("ES.002"));
    EXPECT_EQ(record.buffer.lastEnd, kovaTime(1000));
    float min = NAN, max = NAN;
    ASSERT_TRUE(buffer->getMinMax(model::READING_kW_Total, min, max));
    EXPECT_FLOAT_EQ(max, 99.0f);
}

// A session without an end has no planned span for the width: while it
// runs, what it has recorded so far fills the width; once it has ended, its
// overview is recomputed over the recorded time as any cut-short one is.
TEST_F(SessionOverviewBufferTest, ASessionWithoutAnEndFillsTheWidthWithWhatItRecorded)
{
    session::FileDataStorage writer;
    SessionSetup setup(10);
    setup.dsp.studyType = kova::STUDY_TYPE_ENERGY;
    setup.config.timing = session::SessionTiming(plannedStart(), session::DURATION_OPTION_NO_END, 10, 300, 0);
    ASSERT_TRUE(writer.create("ES.001", setup.config, setup.dsp, setup.probes, setup.instrument));
    appendRecords(writer, 0, 40, rampRecord);
    auto running = loadRecord("ES.001", session::SESSION_STATE_ACTIVE);
    ASSERT_EQ(session::DURATION_OPTION_NO_END, running->getDurationOption());
    buffer->loadSession(*running);
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(buffer->getSampleCount(), 40);
    for (int i : {0, 7, 8, 160, 319}) {
        EXPECT_TRUE(buffer->isPointValid(model::READING_kW_Total, i)) << i;
        EXPECT_FLOAT_EQ(buffer->getPoint(model::READING_kW_Total, i).avg, float(i / 8)) << i;
    }
    float min = NAN, max = NAN;
    ASSERT_TRUE(buffer->getMinMax(model::READING_kW_Total, min, max));
    EXPECT_FLOAT_EQ(min, 0.0f);
    EXPECT_FLOAT_EQ(max, 39.0f);
    ASSERT_TRUE(writer.close());

    auto finished = loadRecord("ES.001");
    buffer->loadSession(*finished);
    ASSERT_TRUE(nivra_test::waitFor([&] { return recalculated == 1 && !buffer->isTaskRunning(); }));
    EXPECT_TRUE(buffer->isComplete());
    EXPECT_FLOAT_EQ(buffer->getPoint(model::READING_kW_Total, 0).avg, 0.0f);
    EXPECT_FLOAT_EQ(buffer->getPoint(model::READING_kW_Total, 319).avg, 39.0f);
}

// After "Reset to factory defaults" the names start again at .001: the new
// LS.001 is told apart from the removed one by its later start. Its setup
// has no files yet at first, which is no failure to log; then it records.
TEST_F(SessionOverviewBufferTest, ANewSessionUnderARemovedSessionsNameShowsOnlyItsOwnOverview)
{
    storeSession("LS.001", 8640, rampRecord, 2, 10);
    const auto removed = loadRecord("LS.001");
    buffer->loadSession(*removed);
    ASSERT_EQ(buffer->getSampleCount(), 320);
    ASSERT_TRUE(buffer->isPointValid(model::READING_I_A, 0));
    ASSERT_TRUE(session::FileDataStorage().remove(QStringList{"LS.001"}));

    SessionSetup setup(10);
    setup.dsp.studyType = 2;
    setup.config.timing =
        session::SessionTiming(plannedStart().addDays(3), session::DURATION_OPTION_1_DAY, 10, 300, 0);
    session::LoggingSession notStarted;
    notStarted.setName("LS.001");
    notStarted.setDspConfig(setup.dsp);
    notStarted.setTiming(setup.config.timing);
    notStarted.getMetaSessionData().start = kovaTime(3 * 86400);
    notStarted.getMetaSessionData().state = session::SESSION_STATE_PENDING;
    nivra_test::LogCapture log;
    int before = updated;
    buffer->loadSession(notStarted);
    EXPECT_EQ(updated, before + 1);
    EXPECT_EQ(buffer->getSampleCount(), 0);
    EXPECT_FALSE(buffer->isPointValid(model::READING_I_A, 0));
    EXPECT_EQ(QStringList(), log.lines());

    session::FileDataStorage writer;
    ASSERT_TRUE(writer.create("LS.001", setup.config, setup.dsp, setup.probes, setup.instrument));
    const auto started = loadRecord("LS.001", session::SESSION_STATE_ACTIVE);
    before = updated;
    buffer->loadSession(*started);
    EXPECT_EQ(updated, before + 1);
    EXPECT_EQ(buffer->getSessionName(), QStringLiteral("LS.001"));
    EXPECT_EQ(buffer->getSampleCount(), 0);
    for (const model::READING reading : {model::READING_I_A, model::READING_I_B, model::READING_I_C})
        EXPECT_FALSE(buffer->isPointValid(reading, 0)) << reading;
    ASSERT_TRUE(writer.close());
}
