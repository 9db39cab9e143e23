// Stored sessions on real files below a relocated root: creating,
// appending, reopening, names, removal, transfer, and what a full disk or a
// killed writer leaves behind.
#include "session/filedatastorage.h"

#include "nivra/common.h"
#include "session/counter.h"
#include "session/kovadatetimearithmetic.h"
#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/storagetestsupport.h"
#include "support/temproot.h"
#include "system/versioninfo.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Sessions on disk.

namespace {

using namespace storage_test;

// The sizes of one stored record: 680 bytes for a trend table, 104 for a demand table. File sizes
// divided by these give record counts.
constexpr int TREND = int(sizeof(session::TREND_TABLE));
constexpr int DEMAND = int(sizeof(session::DEMAND_TABLE));
// The three configuration tables of a transfer: 40 + 34 + 740 bytes. It is the stored byte count
// of a session without records.
constexpr uint32_t CONFIG_TABLES = 814;

class StorageFixture : public ::testing::Test
{
protected:
    // Pins the reported free space to 1 GiB, so that planning and space checks do not depend on
    // the machine's disk. Single tests change it with room.set().
    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES", "1073741824"};

    // Gives the real path below the temporary root; without a file name it is the session's
    // directory.
    QString sessionPath(const QString& name, const QString& file = QString()) const
    {
        QString path = root(nivra::Common::SESSION_DIR + name);
        if (!file.isEmpty())
            path += QLatin1Char('/') + file;
        return path;
    }
    // QFileInfo reports 0 for a missing file too, so a size of 0 alone does not prove that the
    // file is there.
    qint64 fileSize(const QString& name, const QString& file) const { return QFileInfo(sessionPath(name, file)).size(); }
    // Looks at the next index without using it up; as a Counter creates its file when there is
    // none, this also works on a fresh root.
    unsigned counterValue() const { return session::Counter(999, session::FileDataStorage::s_counterFileName).next(); }

    // A session with `trends` trend and `demands` demand records, closed.
    void makeSession(const QString& name, int trends, int demands)
    {
        // Uses a setup of its own, because create may replace the configuration passed in. A
        // failed ASSERT leaves only this helper, not the calling test.
        session::FileDataStorage storage;
        SessionSetup s;
        ASSERT_TRUE(storage.create(name, s.config, s.dsp, s.probes, s.instrument));
        for (int k = 0; k < trends; ++k)
            ASSERT_EQ(storage.append(trendRecord(k)), session::IDataStorage::APPEND_OK);
        for (int k = 0; k < demands; ++k)
            ASSERT_EQ(storage.append(demandRecord(k)), session::IDataStorage::APPEND_OK);
        ASSERT_TRUE(storage.close());
    }

    // Collects the records batch by batch: the first call sets the range, the later ones continue
    // while `more` is set. A failed read ends the collection early, so callers check the number of
    // records.
    QList<kova::KOVA_TREND_ENERGY> readAllTrend(session::FileDataStorage& storage)
    {
        QList<kova::KOVA_TREND_ENERGY> all;
        QList<kova::KOVA_TREND_ENERGY> batch;
        bool more = false;
        // The range of 100000000 s is some three years, far beyond what the tests that use this
        // record.
        if (!storage.readTrendData(kovaTime(0), kovaTime(100000000), batch, more))
            return all;
        all += batch;
        while (more && storage.readMoreTrendData(kovaTime(0), kovaTime(100000000), batch, more))
            all += batch;
        return all;
    }

    nivra_test::TempRoot root;
    SessionSetup setup;
};

} // namespace

TEST_F(StorageFixture, CreateLaysOutAnEmptySession)
{
    const unsigned counterBefore = counterValue();
    session::FileDataStorage storage;
    EXPECT_FALSE(storage.isSessionOpen());
    ASSERT_TRUE(storage.create("ES.001", setup.config, setup.dsp, setup.probes, setup.instrument));
    EXPECT_TRUE(storage.isSessionOpen());

    EXPECT_EQ(fileSize("ES.001", "trend.bin"), 0);
    EXPECT_EQ(fileSize("ES.001", "demand.bin"), 0);
    // These sizes are the layout on disk. A change here means that the stored form of a structure
    // has changed.
    EXPECT_EQ(fileSize("ES.001", "trend-meta.bin"), 3316);
    EXPECT_EQ(fileSize("ES.001", "demand-meta.bin"), 72);
    EXPECT_EQ(fileSize("ES.001", "session-meta.bin"), 280);
    EXPECT_EQ(fileSize("ES.001", "trend-overview.bin"), 11584);
    EXPECT_GT(fileSize("ES.001", "configuration.bin"), 1228);
    // Creating a session uses up one index of the shared counter.
    EXPECT_EQ(counterValue(), counterBefore + 1);

    session::META_SESSION_DATA meta;
    QFile file(sessionPath("ES.001", "session-meta.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(file.read(reinterpret_cast<char*>(&meta), sizeof(meta)), qint64(sizeof(meta)));
    // Counts the bytes a transfer would send, not the sizes of the files in the directory.
    EXPECT_EQ(meta.storedByteCount, CONFIG_TABLES);
    // State 1 is pending, 2 recording and 3 done; create starts at pending.
    EXPECT_EQ(meta.state, 1);
    EXPECT_EQ(meta.start, kovaTime(0));
    // Until records arrive, the end is the planned one, here a day after the start.
    EXPECT_EQ(meta.end, kovaTime(86400));
    EXPECT_EQ(session::metaSessionName(meta), QStringLiteral("ES.001"));
    EXPECT_TRUE(storage.isEmpty());

    session::META_TREND_ENERGY trendMeta;
    ASSERT_TRUE(storage.read(trendMeta));
    // Compared as bytes, which also holds for fields that are NaN and would not equal themselves.
    EXPECT_EQ(std::memcmp(&trendMeta, &session::DEFAULT_META_TREND_ENERGY, sizeof(trendMeta)), 0);
}

TEST_F(StorageFixture, RecordsSurviveCloseAndReopen)
{
    makeSession("ES.002", 3, 2);

    session::FileDataStorage storage;
    SessionSetup loaded;
    // The name and interval are spoilt first, so that the right values below can only come from
    // the stored configuration.
    loaded.config.name.clear();
    loaded.dsp.trendInterval = 1;
    ASSERT_TRUE(storage.reopen("ES.002", loaded.config, loaded.dsp, loaded.probes, loaded.instrument));
    EXPECT_EQ(loaded.config.name, QStringLiteral("ES Test"));
    EXPECT_EQ(loaded.dsp.trendInterval, 60u);
    EXPECT_FALSE(storage.isEmpty());

    session::META_SESSION_DATA session;
    session::META_TREND_ENERGY trendMeta;
    session::META_DEMAND_ENERGY demandMeta;
    session::META_TREND_OVERVIEW overview;
    ASSERT_TRUE(storage.read(session));
    ASSERT_TRUE(storage.read(trendMeta));
    ASSERT_TRUE(storage.read(demandMeta));
    ASSERT_TRUE(storage.read(overview));
    EXPECT_EQ(session.state, 3);
    // 814 + 3 * 680 + 2 * 104 = 3062 bytes.
    EXPECT_EQ(session.storedByteCount, CONFIG_TABLES + 3 * TREND + 2 * DEMAND);
    EXPECT_EQ(session.start, kovaTime(0));
    // Two demand records of 300 s end at 600, three trend records of 60 s at 180. The later end
    // replaces the planned one.
    EXPECT_EQ(session.end, kovaTime(600)); // the demand records reach further
    EXPECT_EQ(trendMeta.recordCount, 3u);
    EXPECT_FLOAT_EQ(trendMeta.frequency.avg, 50.0f);
    EXPECT_EQ(demandMeta.recordCount, 2u);
    EXPECT_EQ(overview.buffer.lastEnd, kovaTime(180));

    QList<kova::KOVA_TREND_ENERGY> trend = readAllTrend(storage);
    ASSERT_EQ(trend.size(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(sameBytes(trend[k], trendRecord(k))) << k;
    QList<kova::KOVA_DEMAND_ENERGY> demand;
    // Starts as true so that the false below must come from the read.
    bool more = true;
    ASSERT_TRUE(storage.readDemandData(kovaTime(0), kovaTime(600), demand, more));
    EXPECT_FALSE(more);
    ASSERT_EQ(demand.size(), 2);
    EXPECT_TRUE(sameBytes(demand[1], demandRecord(1)));

    // Closing what was opened for reading leaves the session record alone.
    const QByteArray before = root.readFile(nivra::Common::SESSION_DIR + "ES.002/session-meta.bin");
    ASSERT_TRUE(storage.close());
    EXPECT_EQ(root.readFile(nivra::Common::SESSION_DIR + "ES.002/session-meta.bin"), before);
    // Nothing is open any more, which close reports as a failure.
    EXPECT_FALSE(storage.close());
}

TEST_F(StorageFixture, CreateOfAStoredSessionContinuesIt)
{
    makeSession("ES.003", 2, 0);
    const unsigned counterBefore = counterValue();

    session::FileDataStorage storage;
    // Intervals different from the stored ones: create must hand back the stored configuration
    // instead of applying this one.
    SessionSetup other(10, 60);
    nivra_test::LogCapture log;
    ASSERT_TRUE(storage.create("ES.003", other.config, other.dsp, other.probes, other.instrument));
    EXPECT_TRUE(log.contains("Session directory \"ES.003\" already exists, it was re-open."));
    EXPECT_EQ(other.dsp.trendInterval, 60u); // the stored configuration
    // Continuing a session takes no new index.
    EXPECT_EQ(counterValue(), counterBefore);
    // Record 2 follows the stored records 0 and 1 without a gap.
    ASSERT_EQ(storage.append(trendRecord(2)), session::IDataStorage::APPEND_OK);
    ASSERT_TRUE(storage.close());

    ASSERT_TRUE(storage.reopen("ES.003", other.config, other.dsp, other.probes, other.instrument));
    const QList<kova::KOVA_TREND_ENERGY> trend = readAllTrend(storage);
    ASSERT_EQ(trend.size(), 3);
    EXPECT_TRUE(sameBytes(trend[2], trendRecord(2)));
    session::META_SESSION_DATA session;
    storage.read(session);
    EXPECT_EQ(session.storedByteCount, CONFIG_TABLES + 3 * TREND);
}

// A writer that stops while its session goes on (meltra restarted) leaves
// the session's record saying what the session is; taking the session up
// again puts right a record that an earlier close marked done.
TEST_F(StorageFixture, AWriterThatStopsLeavesItsSessionUnfinished)
{
    // Reads the state from the file itself and not through the storage, so it shows what another
    // program would find. -1 means the record could not be read whole.
    const auto storedState = [this](const QString& name) {
        session::META_SESSION_DATA meta;
        QFile file(sessionPath(name, "session-meta.bin"));
        if (!file.open(QIODevice::ReadOnly) ||
            file.read(reinterpret_cast<char*>(&meta), sizeof(meta)) != qint64(sizeof(meta)))
            return -1;
        return int(meta.state);
    };
    session::FileDataStorage storage;
    ASSERT_TRUE(storage.create("ES.020", setup.config, setup.dsp, setup.probes, setup.instrument));
    // Unlike close(), which would store state 3, this keeps the state the session had.
    EXPECT_TRUE(storage.closeUnfinished());
    EXPECT_FALSE(storage.isSessionOpen());
    EXPECT_EQ(storedState("ES.020"), 1);
    EXPECT_FALSE(storage.closeUnfinished());

    // Marked done by a close, then taken up again as pending or recording.
    for (int state : {1, 2}) {
        SessionSetup again;
        ASSERT_TRUE(storage.create("ES.020", again.config, again.dsp, again.probes, again.instrument));
        ASSERT_TRUE(storage.close());
        // Makes sure the record really says done, or the change back would prove nothing.
        ASSERT_EQ(storedState("ES.020"), 3);
        ASSERT_TRUE(storage.create("ES.020", again.config, again.dsp, again.probes, again.instrument));
        EXPECT_TRUE(storage.setResumedState(state));
        // Checked while the session is still open: the new state goes to disk at once, not with
        // the close.
        EXPECT_EQ(storedState("ES.020"), state);
        session::META_SESSION_DATA meta;
        storage.read(meta);
        // Putting the state right must leave the rest of the record as it was.
        EXPECT_EQ(meta.storedByteCount, CONFIG_TABLES);
        ASSERT_TRUE(storage.closeUnfinished());
        EXPECT_EQ(storedState("ES.020"), state);
    }

    // Only pending or recording, and only in a session open for writing.
    ASSERT_TRUE(storage.create("ES.020", setup.config, setup.dsp, setup.probes, setup.instrument));
    for (int state : {0, 3, 4})
        EXPECT_FALSE(storage.setResumedState(state)) << state;
    ASSERT_TRUE(storage.close());
    ASSERT_TRUE(storage.reopen("ES.020", setup.config, setup.dsp, setup.probes, setup.instrument));
    // reopen opens for reading only, so even a valid state is refused.
    EXPECT_FALSE(storage.setResumedState(1));
    ASSERT_TRUE(storage.close());
    EXPECT_EQ(storedState("ES.020"), 3);
}

// meltra or the instrument starting anew takes a session up again through
// create. The time it was away is a gap like one while the files stay open:
// it is stored as gap time, and the sums are unknown while the invalid time
// is 5 % of the session's time or more.
TEST_F(StorageFixture, TheTimeAResumedSessionWasAwayIsAGap)
{
    // One-second intervals for both kinds, so record k covers second k to k + 1 and record numbers
    // serve as times.
    SessionSetup everySecond(1, 1);
    const auto trendAt = [](int k) {
        kova::KOVA_TREND_ENERGY r = trendRecord(k, 1);
        // 2.0 adds up without rounding in a float, so 100 records give exactly 200.
        r.consumedActiveEnergy = 2.0f;
        return r;
    };
    const auto demandAt = [](int k) { return demandRecord(k, 1); };
    const kova::KOVA_DATE_TIME away{10u, 0u};
    const kova::KOVA_DATE_TIME none{0u, 0u};
    // The same records are stored twice, once with a close and create in between and once without.
    // Both runs must agree in the values they report and in the bytes they store.
    const struct
    {
        const char* name;
        bool resumed;
    } cases[] = {{"ES.040", true}, {"ES.041", false}};
    QByteArray storedTrend[2];
    QByteArray storedDemand[2];
    for (int c = 0; c < 2; ++c) {
        const QString name = cases[c].name;
        session::FileDataStorage storage;
        ASSERT_TRUE(storage.create(name, everySecond.config, everySecond.dsp, everySecond.probes,
                                   everySecond.instrument));
        // The expected sums are added up in float, record by record, since they are compared
        // exactly below.
        float consumed = 0.0f;
        float demanded = 0.0f;
        for (int k = 0; k < 100; ++k) {
            ASSERT_EQ(storage.append(trendAt(k)), session::IDataStorage::APPEND_OK);
            ASSERT_EQ(storage.append(demandAt(k)), session::IDataStorage::APPEND_OK);
            consumed += trendAt(k).consumedActiveEnergy;
            demanded += demandAt(k).consumedActiveEnergy;
        }
        if (cases[c].resumed) {
            ASSERT_TRUE(storage.close());
            // The close and create alone must not count as a gap: the checks below still find
            // none, and the full sum.
            ASSERT_TRUE(storage.create(name, everySecond.config, everySecond.dsp, everySecond.probes,
                                       everySecond.instrument));
        }
        session::META_TREND_ENERGY trend;
        session::META_DEMAND_ENERGY demand;
        storage.read(trend);
        storage.read(demand);
        EXPECT_EQ(none, trend.gapDuration) << name.toStdString();
        EXPECT_EQ(100.0f * 2.0f, trend.consumedActiveEnergy.value) << name.toStdString();

        // 10 s away, then on to 210 s of session time; the record ending at
        // `sessionTime` is the last one folded in when it is judged.
        for (int k = 110; k < 210; ++k) {
            ASSERT_EQ(storage.append(trendAt(k)), session::IDataStorage::APPEND_OK);
            ASSERT_EQ(storage.append(demandAt(k)), session::IDataStorage::APPEND_OK);
            consumed += trendAt(k).consumedActiveEnergy;
            demanded += demandAt(k).consumedActiveEnergy;
            const int sessionTime = k + 1;
            storage.read(trend);
            storage.read(demand);
            ASSERT_EQ(away, trend.gapDuration) << name.toStdString() << " at " << sessionTime;
            ASSERT_EQ(away, demand.gapDuration) << name.toStdString() << " at " << sessionTime;
            // 10 s of 200 s is exactly the limit: still unknown.
            if (sessionTime <= 200) {
                ASSERT_TRUE(std::isnan(trend.consumedActiveEnergy.value))
                    << name.toStdString() << " at " << sessionTime;
                ASSERT_TRUE(std::isnan(demand.energy)) << name.toStdString() << " at " << sessionTime;
            } else {
                // The sum includes the records added while it was reported as unknown, so the
                // storage must keep adding behind the NaN.
                ASSERT_EQ(consumed, trend.consumedActiveEnergy.value) << name.toStdString() << " at " << sessionTime;
                ASSERT_EQ(demanded, demand.energy) << name.toStdString() << " at " << sessionTime;
            }
        }
        // 100 records before the gap and 100 after it; the missing ten are not counted.
        EXPECT_EQ(200u, trend.recordCount);
        ASSERT_TRUE(storage.close());
        storedTrend[c] = root.readFile(nivra::Common::SESSION_DIR + name + "/trend-meta.bin");
        storedDemand[c] = root.readFile(nivra::Common::SESSION_DIR + name + "/demand-meta.bin");
    }
    // What is stored is what a session that never went away stores.
    ASSERT_EQ(int(sizeof(session::META_TREND_ENERGY)), storedTrend[0].size());
    // The size checks come before the copies into structures below, and keep two missing files
    // from passing as equal.
    ASSERT_EQ(int(sizeof(session::META_DEMAND_ENERGY)), storedDemand[0].size());
    EXPECT_EQ(storedTrend[1], storedTrend[0]);
    EXPECT_EQ(storedDemand[1], storedDemand[0]);
    session::META_TREND_ENERGY stored;
    std::memcpy(&stored, storedTrend[0].constData(), sizeof(stored));
    EXPECT_EQ(away, stored.gapDuration);
    session::META_DEMAND_ENERGY storedDemandMeta;
    std::memcpy(&storedDemandMeta, storedDemand[0].constData(), sizeof(storedDemandMeta));
    EXPECT_EQ(away, storedDemandMeta.gapDuration);
}

// A session without an end is planned to the free space: years on a vast
// disk, and at 1-minute records more seconds than 32 bits hold. Its
// overview covers what it has recorded instead, and a session continued
// (as meltra continues one after a restart) goes on where it stopped.
TEST_F(StorageFixture, TheOverviewOfASessionWithoutAnEndCoversWhatItRecorded)
{
    // 100 GB of free space, which puts the planned end years away.
    room.set("100000000000");
    const auto overviewOf = [](session::FileDataStorage& storage) {
        session::META_TREND_OVERVIEW overview;
        storage.read(overview);
        return overview;
    };
    // The ASSERT inside leaves only this lambda, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    const auto append = [](session::FileDataStorage& storage, int from, int to, int interval) {
        for (int k = from; k < to; ++k)
            ASSERT_EQ(storage.append(trendRecord(k, interval)), session::IDataStorage::APPEND_OK) << k;
    };
    for (const int interval : {1, 60}) {
        SCOPED_TRACE(interval);
        SessionSetup s(interval);
        s.dsp.studyType = kova::STUDY_TYPE_ENERGY;
        s.config.timing = session::SessionTiming(plannedStart(), session::DURATION_OPTION_NO_END, interval, 300, 0);
        // Confirms that the plan really is that long; with a short one the overview would not be
        // put to the test.
        ASSERT_GT(plannedStart().secsTo(s.config.timing.getPlannedEndTime()), 2 * 365 * 86400);
        const QString continued = QStringLiteral("Continued %1").arg(interval);
        const QString whole = QStringLiteral("Whole %1").arg(interval);

        session::FileDataStorage storage;
        SessionSetup first = s;
        ASSERT_TRUE(storage.create(continued, first.config, first.dsp, first.probes, first.instrument));
        ASSERT_NO_FATAL_FAILURE(append(storage, 0, 60, interval));
        session::META_TREND_OVERVIEW overview = overviewOf(storage);
        // One slot for each record so far. An overview spread over the planned years would have
        // closed none yet.
        EXPECT_EQ(overview.buffer.count, 60);
        EXPECT_FLOAT_EQ(overview.buffer.points[59][0].avg, 2300.0f);
        ASSERT_NO_FATAL_FAILURE(append(storage, 60, 400, interval));
        ASSERT_TRUE(storage.close());

        // A fresh copy, because create writes the stored configuration into what it is given.
        SessionSetup again = s;
        ASSERT_TRUE(storage.create(continued, again.config, again.dsp, again.probes, again.instrument));
        ASSERT_NO_FATAL_FAILURE(append(storage, 400, 600, interval));
        // Taken before the close, as is the one of the uninterrupted session, so both show the
        // same stage.
        overview = overviewOf(storage);
        ASSERT_TRUE(storage.close());
        // Slots of two records each by now.
        EXPECT_EQ(overview.buffer.count, 300);

        session::FileDataStorage uninterrupted;
        SessionSetup other = s;
        ASSERT_TRUE(uninterrupted.create(whole, other.config, other.dsp, other.probes, other.instrument));
        ASSERT_NO_FATAL_FAILURE(append(uninterrupted, 0, 600, interval));
        const session::META_TREND_OVERVIEW expected = overviewOf(uninterrupted);
        // The close after record 399 must leave no trace: the 600 records give the same overview,
        // byte for byte.
        EXPECT_EQ(0, std::memcmp(&expected, &overview, sizeof(overview)));
    }
}

// A planned end further than 68 years away is held in 64 bits: the first
// records close none of its slots.
TEST_F(StorageFixture, AnOverviewPlannedBeyond32BitsOfSecondsClosesNoSlotEarly)
{
    SessionSetup s(60);
    s.dsp.studyType = kova::STUDY_TYPE_ENERGY;
    // A signed 32-bit count of seconds ends after about 68 years; 100 years are some 3.16 thousand
    // million seconds.
    s.config.timing.setStartAndEndTime(plannedStart(), plannedStart().addYears(100));
    session::FileDataStorage storage;
    ASSERT_TRUE(storage.create("ES.100", s.config, s.dsp, s.probes, s.instrument));
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(storage.append(trendRecord(k)), session::IDataStorage::APPEND_OK);
    session::META_TREND_OVERVIEW overview;
    ASSERT_TRUE(storage.read(overview));
    // Three minutes out of a century fill no slot. A planned end that wrapped around would make
    // the slots short and close some here.
    EXPECT_EQ(overview.buffer.count, 0);
}

TEST_F(StorageFixture, OneOpenSessionAtATime)
{
    makeSession("ES.004", 1, 0);
    session::FileDataStorage storage;
    ASSERT_TRUE(storage.create("ES.005", setup.config, setup.dsp, setup.probes, setup.instrument));
    nivra_test::LogCapture log;
    EXPECT_FALSE(storage.create("ES.004", setup.config, setup.dsp, setup.probes, setup.instrument));
    EXPECT_FALSE(storage.reopen("ES.004", setup.config, setup.dsp, setup.probes, setup.instrument));
    EXPECT_TRUE(log.contains("Session \"ES.005\" is already opened, close it first before opening."));
    EXPECT_TRUE(log.contains("Session \"ES.005\" is already opened, close it first before reopening."));
    // The refused calls must not disturb the open session: its record still goes to ES.005, and
    // ES.004 keeps its single one.
    EXPECT_EQ(storage.append(trendRecord(0)), session::IDataStorage::APPEND_OK);
    EXPECT_EQ(fileSize("ES.005", "trend.bin"), TREND);
    EXPECT_EQ(fileSize("ES.004", "trend.bin"), TREND);

    // The open session is refused for removal and its directory stays.
    EXPECT_FALSE(storage.remove({"ES.005"}));
    EXPECT_TRUE(log.contains("Currently opened session ES.005 is in remove list which is illegal."));
    EXPECT_TRUE(QFileInfo::exists(sessionPath("ES.005")));
}

TEST_F(StorageFixture, AppendWithoutFreeSpaceWritesNothing)
{
    session::FileDataStorage storage;
    ASSERT_TRUE(storage.create("ES.006", setup.config, setup.dsp, setup.probes, setup.instrument));
    const QByteArray meta = root.readFile(nivra::Common::SESSION_DIR + "ES.006/session-meta.bin");
    // 12 MiB reserved for logs and the margin, 679 bytes beyond.
    room.set(QByteArray::number(12 * 1048576 + 679).constData());
    // A trend table needs 680 bytes and 679 are free. The smaller demand table of 104 bytes still
    // fits, so the check goes by the size of the record.
    EXPECT_EQ(storage.append(trendRecord(0)), session::IDataStorage::APPEND_NO_SPACE);
    EXPECT_EQ(storage.append(demandRecord(0)), session::IDataStorage::APPEND_OK);
    // One byte short again, this time for a demand table.
    room.set(QByteArray::number(12 * 1048576 + 103).constData());
    EXPECT_EQ(storage.append(demandRecord(1)), session::IDataStorage::APPEND_NO_SPACE);
    EXPECT_EQ(fileSize("ES.006", "trend.bin"), 0);
    EXPECT_EQ(fileSize("ES.006", "demand.bin"), DEMAND);
    session::META_SESSION_DATA session;
    storage.read(session);
    // Only the record that was stored is counted, not the two refused ones.
    EXPECT_EQ(session.storedByteCount, CONFIG_TABLES + DEMAND);
}

// The transfer's version tables carry the text behind the version number
// ("rc2", what git describe adds); the estimate counts exactly that, so that
// an export of the estimated size counts as complete.
TEST_F(StorageFixture, TransferSizeCountsTheVersionSuffixesTheTransferWrites)
{
    session::FileDataStorage storage;
    ASSERT_TRUE(storage.create("ES.001", setup.config, setup.dsp, setup.probes, setup.instrument));
    storage.close();
    // Writes the same version for two components, so each character of a suffix counts twice in
    // the size.
    const auto sizeWith = [](const char* version) {
        for (const QString& component : {QStringLiteral("dsp"), nivra_system::VersionInfo::BASE_NAME_PLATFORM})
            EXPECT_TRUE(nivra_system::VersionInfo::writeVersionInfo(
                component, {QStringLiteral("Title"), QString::fromLatin1(version), QStringLiteral("Feb 29 2016"),
                            QStringLiteral("0123456789abcdef0123456789abcdef01234567")}));
        return session::FileDataStorage::getSessionTransferSize({"ES.001"});
    };
    const size_t plain = sizeWith("T4719_1.3");
    EXPECT_EQ(sizeWith("1.3"), plain);
    // "rc2" has three characters: 2 * 3 = 6 bytes more.
    EXPECT_EQ(sizeWith("1.3rc2"), plain + 2 * 3);
    // The suffix has 20 characters, which adds 40 bytes.
    EXPECT_EQ(sizeWith("T4719_1.3.4-12-gabc1234-dirty"), plain + 2 * QByteArray(".4-12-gabc1234-dirty").size());
    // Text in which no version number is found contributes no suffix.
    EXPECT_EQ(sizeWith("no version"), plain);

    QString number;
    QString suffix;
    EXPECT_TRUE(nivra_system::VersionInfo::splitVersion(QStringLiteral("T4719_1.3rc2"), number, suffix));
    EXPECT_EQ(number, QStringLiteral("1.3"));
    EXPECT_EQ(suffix, QStringLiteral("rc2"));
    // Without the part up to the underscore the split fails, and it clears the suffix left over
    // from the call before.
    EXPECT_FALSE(nivra_system::VersionInfo::splitVersion(QStringLiteral("1.3-dirty"), number, suffix));
    EXPECT_TRUE(suffix.isEmpty());
}

TEST_F(StorageFixture, SessionNamesAreCheckedBeforeTheyBecomePaths)
{
    // Names from outside never lead out of the session directory.
    root.writeFile("/var/lib/nivra/victim/configuration.bin", "keep");
    session::FileDataStorage storage;
    // A step up, the parent itself, a way out through a subdirectory, and an absolute path.
    for (const char* name : {"../victim", "..", "a/../../victim", "/tmp"}) {
        EXPECT_FALSE(storage.create(name, setup.config, setup.dsp, setup.probes, setup.instrument)) << name;
        EXPECT_FALSE(storage.reopen(name, setup.config, setup.dsp, setup.probes, setup.instrument)) << name;
        EXPECT_FALSE(storage.isSessionOpen());
        EXPECT_FALSE(storage.remove({name})) << name;
        // Inode 0 means there is no such session.
        EXPECT_EQ(storage.getSessionInode(name), 0u);
        EXPECT_FALSE(session::FileDataStorage::sessionExists(name));
    }
    EXPECT_EQ(root.readFile("/var/lib/nivra/victim/configuration.bin"), QByteArray("keep"));
    // A refused name adds nothing to the size, not even the fixed part of a session.
    EXPECT_EQ(session::FileDataStorage::getSessionTransferSize({"../victim"}), size_t(0));
}

TEST_F(StorageFixture, SymlinkedSessionDirectoriesAreNotFollowed)
{
    makeSession("ES.010", 1, 0);
    const QString outside = root("/var/lib/nivra/outside");
    // A complete session is moved out of the session directory and linked back in, so only the
    // link can be the reason for a refusal.
    ASSERT_TRUE(QDir().rename(sessionPath("ES.010"), outside));
    ASSERT_TRUE(QFile::link(outside, sessionPath("LINK")));

    session::FileDataStorage storage;
    QList<QString> names;
    ASSERT_TRUE(storage.getSessionNames(names));
    EXPECT_FALSE(names.contains("LINK"));
    EXPECT_TRUE(session::FileDataStorage::sessionExists("LINK")); // the name is taken
    EXPECT_FALSE(storage.reopen("LINK", setup.config, setup.dsp, setup.probes, setup.instrument));
    EXPECT_FALSE(storage.create("LINK", setup.config, setup.dsp, setup.probes, setup.instrument));
    EXPECT_FALSE(storage.remove({"LINK"}));
    // The refused remove must not have deleted anything through the link.
    EXPECT_EQ(QFileInfo(outside + "/trend.bin").size(), TREND);
    EXPECT_EQ(QFileInfo(outside + "/configuration.bin").exists(), true);
}

TEST_F(StorageFixture, ListGenerateAndRemove)
{
    for (const char* name : {"ES.001", "ES.002", "ES.003"})
        ASSERT_TRUE(QDir().mkpath(sessionPath(name)));
    // A plain file is not listed as a session, yet its name counts as taken.
    root.writeFile(nivra::Common::SESSION_DIR + "plain", "x");
    root.writeFile(session::FileDataStorage::s_counterFileName, "1\n");

    QString name;
    ASSERT_TRUE(session::FileDataStorage::generateSessionName("ES", name));
    // The counter stands at 1, but 001 to 003 exist, so the name moves on to the first free
    // number.
    EXPECT_EQ(name, QStringLiteral("ES.004"));
    // The counter stays on the number just given out; generating a name does not step past it.
    EXPECT_EQ(counterValue(), 4u);
    EXPECT_TRUE(session::FileDataStorage::sessionExists("plain"));

    session::FileDataStorage storage;
    QList<QString> names;
    ASSERT_TRUE(storage.getSessionNames(names));
    EXPECT_EQ(names, (QList<QString>{"ES.001", "ES.002", "ES.003"}));
    EXPECT_NE(storage.getSessionInode("ES.001"), 0u);
    EXPECT_EQ(storage.getSessionInode("ES.009"), 0u);

    root.writeFile(nivra::Common::SESSION_DIR + "ES.002/trend.bin", "data");
    // A subdirectory inside a session is something remove does not clear away, so ES.003 cannot go
    // completely.
    root.writeFile(nivra::Common::SESSION_DIR + "ES.003/inner/file", "data");
    root.writeFile(nivra::Common::SESSION_DIR + "ES.003/trend.bin", "data");
    nivra_test::LogCapture log;
    // One failure makes the result false, but the others are still removed, and ES.003 loses its
    // own trend file.
    EXPECT_FALSE(storage.remove({"ES.001", "ES.002", "ES.003"}));
    EXPECT_FALSE(QFileInfo::exists(sessionPath("ES.001")));
    EXPECT_FALSE(QFileInfo::exists(sessionPath("ES.002")));
    EXPECT_FALSE(QFileInfo::exists(sessionPath("ES.003", "trend.bin")));
    EXPECT_TRUE(QFileInfo::exists(sessionPath("ES.003", "inner/file")));
    EXPECT_EQ(log.count("file-data-storage_logger", "FATAL", "Could not remove session \""), 1) << log.dump();
    // With nothing to remove, nothing can fail.
    EXPECT_TRUE(storage.remove({}));
}

// A session of no study has an empty name prefix: its name begins with the
// dot, and it is listed and removed like any other.
TEST_F(StorageFixture, ASessionNamedWithAnEmptyPrefixIsListedAndRemoved)
{
    // The counter is set to 1, so the generated number is known beforehand.
    root.writeFile(session::FileDataStorage::s_counterFileName, "1\n");
    QString name;
    ASSERT_TRUE(session::FileDataStorage::generateSessionName(QString(), name));
    EXPECT_EQ(name, QStringLiteral(".001"));
    EXPECT_TRUE(session::FileDataStorage::validateSessionFilename(name));
    makeSession(name, 1, 0);
    makeSession("ES.002", 0, 0);

    session::FileDataStorage storage;
    QList<QString> names;
    ASSERT_TRUE(storage.getSessionNames(names));
    EXPECT_EQ(names, (QList<QString>{".001", "ES.002"}));
    EXPECT_NE(storage.getSessionInode(".001"), 0u);
    // The two sessions differ by one trend record, so their sizes differ by exactly one table; the
    // empty prefix changes nothing.
    EXPECT_EQ(session::FileDataStorage::getSessionTransferSize({".001"}),
              session::FileDataStorage::getSessionTransferSize({"ES.002"}) + size_t(TREND));
    ASSERT_TRUE(storage.remove({".001"}));
    EXPECT_FALSE(QFileInfo::exists(sessionPath(".001")));
    ASSERT_TRUE(storage.getSessionNames(names));
    EXPECT_EQ(names, (QList<QString>{"ES.002"}));
}

TEST_F(StorageFixture, RecordedDataIsNeverOverwrittenByCreate)
{
    // A session whose configuration was lost still holds its records.
    makeSession("ES.011", 2, 1);
    // Without its configuration the session cannot be continued, which leaves create only the
    // choice between overwriting and refusing.
    ASSERT_TRUE(QFile::remove(sessionPath("ES.011", "configuration.bin")));
    session::FileDataStorage storage;
    nivra_test::LogCapture log;
    EXPECT_FALSE(storage.create("ES.011", setup.config, setup.dsp, setup.probes, setup.instrument));
    EXPECT_FALSE(storage.isSessionOpen());
    EXPECT_TRUE(log.contains("Session directory \"ES.011\" already exists and holds recorded data, it is kept."));
    // Two trend tables and one demand table, as before the attempt.
    EXPECT_EQ(fileSize("ES.011", "trend.bin"), 2 * TREND);
    EXPECT_EQ(fileSize("ES.011", "demand.bin"), DEMAND);

    // An empty left-over directory is taken over.
    root.writeFile(nivra::Common::SESSION_DIR + "ES.012/trend.bin", "");
    // The empty trend file holds no record, so here the directory may be overwritten.
    ASSERT_TRUE(storage.create("ES.012", setup.config, setup.dsp, setup.probes, setup.instrument));
    EXPECT_TRUE(log.contains("Session directory \"ES.012\" already exists, it will be overwritten."));
    EXPECT_EQ(fileSize("ES.012", "session-meta.bin"), 280);
}

TEST_F(StorageFixture, CreateReportsFilesThatCouldNotBeWritten)
{
    // A directory where the configuration file belongs cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(sessionPath("ES.013", "configuration.bin")));
    session::FileDataStorage storage;
    nivra_test::LogCapture log;
    // One file that cannot be written makes the whole create fail, even though the others could
    // be.
    EXPECT_FALSE(storage.create("ES.013", setup.config, setup.dsp, setup.probes, setup.instrument));
    EXPECT_TRUE(log.contains("Session \"ES.013\" could not be written completely.")) << log.dump();
}

TEST_F(StorageFixture, ConfigurationMembersChangeOnDisk)
{
    makeSession("ES.014", 0, 0);
    session::FileDataStorage storage;
    ASSERT_TRUE(storage.reopen("ES.014", setup.config, setup.dsp, setup.probes, setup.instrument));
    // The configuration can be changed in a session opened by reopen, while the overview below
    // cannot.
    ASSERT_TRUE(storage.setDescription("Second feeder"));
    ASSERT_TRUE(storage.setEnergyCost(0.25f));
    ASSERT_TRUE(storage.close());

    SessionSetup loaded;
    // Loads into a new setup, so the changed values must come from disk. The name shows that the
    // other members were kept.
    ASSERT_TRUE(storage.reopen("ES.014", loaded.config, loaded.dsp, loaded.probes, loaded.instrument));
    EXPECT_EQ(loaded.config.description, QStringLiteral("Second feeder"));
    EXPECT_FLOAT_EQ(loaded.config.energyCost, 0.25f);
    EXPECT_EQ(loaded.config.name, QStringLiteral("ES Test"));

    session::META_TREND_OVERVIEW overview;
    storage.read(overview);
    overview.buffer.count = 7;
    nivra_test::LogCapture log;
    EXPECT_FALSE(storage.write(overview)); // opened for reading only
    EXPECT_TRUE(log.contains("Unable to write session overview - write error"));
    ASSERT_TRUE(storage.close());
    // Fails as well, but with a message of its own that tells a closed session from a failed
    // write.
    EXPECT_FALSE(storage.write(overview));
    EXPECT_TRUE(log.contains("Unable to write session overview - session is not open"));
}

// A configuration is read whole when it is small and streamed behind a
// damaged tail too large for that; both read the same.
TEST_F(StorageFixture, ConfigurationReadsAlikeWholeOrStreamed)
{
    makeSession("ES.015", 1, 0);
    QFile file(sessionPath("ES.015", "configuration.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    // Long enough that the half used below is a real cut.
    ASSERT_GT(stored.size(), 100);

    // The tail of 300 KiB takes the file past the size that is read whole. The stored part in
    // front of it is intact, so the session must open, whereas half a configuration must not.
    const struct
    {
        const char* what;
        QByteArray content;
        bool opens;
    } cases[] = {
        {"as stored", stored, true},
        {"behind a large damaged tail", stored + QByteArray(300 * 1024, '\xAB'), true},
        {"cut short", stored.left(stored.size() / 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the file for each case, so no bytes of the case before remain.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.content), c.content.size());
        file.close();
        session::FileDataStorage storage;
        SessionSetup loaded;
        // Cleared so that the name found afterwards must have been read from the file.
        loaded.config.name.clear();
        EXPECT_EQ(storage.reopen("ES.015", loaded.config, loaded.dsp, loaded.probes, loaded.instrument), c.opens);
        if (c.opens) {
            EXPECT_EQ(loaded.config.name, QStringLiteral("ES Test"));
            EXPECT_EQ(loaded.dsp.trendInterval, 60u);
            EXPECT_EQ(readAllTrend(storage).size(), 1);
            EXPECT_TRUE(storage.close());
        }
    }
}

// ---------------------------------------------------------------------------
// Full disks and killed writers.

namespace {

// Runs `body` in a child process and returns its exit status.
template <class Body>
int inChild(Body body)
{
    // What the body changes, such as limits, signal handling or open files, stays in the child.
    const pid_t pid = fork();
    if (pid == 0) {
        // 99 is returned when the body throws; the exception must not carry the child back into
        // the test runner.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        // Ends the child without destructors, so its copy of the fixture does not remove the
        // directory the parent still needs.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // This is the raw status from waitpid: check it with WIFEXITED before taking the code out with
    // WEXITSTATUS.
    return status;
}

} // namespace

TEST_F(StorageFixture, FullDiskCutsTheFailedTableBack)
{
    makeSession("ES.020", 2, 0);
    // The size limit lets 17 whole trend tables and a part of the 18th
    // reach "trend.bin"; the 11584-byte overview still fits below it.
    const rlim_t limit = 17 * TREND + 300;
    // Run in a child because a lowered hard limit cannot be raised again by an ordinary process
    // and would hit the tests that follow.
    const int status = inChild([&] {
        session::FileDataStorage storage;
        SessionSetup s;
        if (!storage.create("ES.020", s.config, s.dsp, s.probes, s.instrument))
            return 90;
        // By default the signal for exceeding the size limit kills the process. Ignored, it lets
        // the write fail with an error instead, much like a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        // Records 0 and 1 are stored already, so counting on from 2 makes k the record's place in
        // the file.
        int k = 2;
        // The limit is 17 * 680 + 300 = 11860 bytes. Records up to 16 end at 11560; record 17
        // would need 12240 and fails partway.
        while (k < 100 && storage.append(trendRecord(k)) == session::IDataStorage::APPEND_OK)
            ++k;
        if (k == 100)
            return 91;
        // Later records still land on whole-table boundaries once space is back.
        if (storage.append(trendRecord(k)) != session::IDataStorage::APPEND_WRITE_ERROR)
            return 92;
        // Above 89 the codes mean that the setup or an expectation failed, so a record number
        // cannot be mistaken for one of them.
        return k; // the record that failed
    });
    ASSERT_TRUE(WIFEXITED(status));
    const int failed = WEXITSTATUS(status);
    ASSERT_EQ(failed, 17);
    // The part of record 17 that was written is gone again, after the first failure and after the
    // second.
    EXPECT_EQ(fileSize("ES.020", "trend.bin"), 17 * TREND);

    session::FileDataStorage storage;
    ASSERT_TRUE(storage.create("ES.020", setup.config, setup.dsp, setup.probes, setup.instrument));
    // The parent has no size limit. The record that failed is stored now and must start right
    // behind record 16.
    ASSERT_EQ(storage.append(trendRecord(failed)), session::IDataStorage::APPEND_OK);
    ASSERT_TRUE(storage.close());
    ASSERT_TRUE(storage.reopen("ES.020", setup.config, setup.dsp, setup.probes, setup.instrument));
    const QList<kova::KOVA_TREND_ENERGY> trend = readAllTrend(storage);
    ASSERT_EQ(trend.size(), 18);
    for (int k = 0; k < trend.size(); ++k)
        EXPECT_TRUE(sameBytes(trend[k], trendRecord(k))) << k;
}

TEST_F(StorageFixture, KilledWriterLeavesWholeRecords)
{
    makeSession("ES.021", 0, 0);
    // Forked here and not through inChild, which would wait for a child that never ends by itself.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) {
        session::FileDataStorage storage;
        SessionSetup s;
        if (!storage.create("ES.021", s.config, s.dsp, s.probes, s.instrument))
            _exit(90);
        // Runs until it is killed, so the kill may strike at any point of an append.
        for (int k = 0;; ++k) {
            storage.append(trendRecord(k));
            storage.append(demandRecord(k));
        }
    }
    // 200 tables are 136000 bytes; by then the writer is well under way.
    ASSERT_TRUE(nivra_test::waitFor([&] { return fileSize("ES.021", "trend.bin") >= 200 * TREND; }, 8000));
    ASSERT_TRUE(nivra_test::signalProcess(pid, SIGKILL));
    int status = 0;
    waitpid(pid, &status, 0);
    // Ended by the signal, not by the exit with 90 after a failed create.
    ASSERT_TRUE(WIFSIGNALED(status));

    // A power cut may also leave a table cut short.
    {
        QFile trend(sessionPath("ES.021", "trend.bin"));
        ASSERT_TRUE(trend.open(QIODevice::Append));
        // 300 bytes are less than one table of 680, so they can only be an incomplete one.
        ASSERT_EQ(trend.write(QByteArray(300, '\x55')), 300);
    }
    // The integer division drops the cut table and gives the number of records expected below.
    const qint64 whole = fileSize("ES.021", "trend.bin") / TREND;

    session::FileDataStorage reader;
    ASSERT_TRUE(reader.reopen("ES.021", setup.config, setup.dsp, setup.probes, setup.instrument));
    QList<kova::KOVA_TREND_ENERGY> trend = readAllTrend(reader);
    ASSERT_EQ(trend.size(), whole);
    for (int k = 0; k < trend.size(); ++k)
        ASSERT_TRUE(sameBytes(trend[k], trendRecord(k))) << k;
    CollectingSink sink;
    session::COPY_INFO info{};
    nivra_test::LogCapture log;
    // The incomplete table at the end is passed over with a message and does not make the copy
    // fail.
    EXPECT_TRUE(reader.copy(sink, info));
    EXPECT_TRUE(log.contains("Incomplete table read, ignoring it..."));
    EXPECT_EQ(sink.ids().count(session::TABLE_ID_TREND), whole);
    ASSERT_TRUE(reader.close());

    // The writer that takes the session over trims the cut table first.
    session::FileDataStorage writer;
    // create opens for writing and trims; the reader above had left the file as it was.
    ASSERT_TRUE(writer.create("ES.021", setup.config, setup.dsp, setup.probes, setup.instrument));
    EXPECT_EQ(fileSize("ES.021", "trend.bin"), whole * TREND);
    EXPECT_EQ(fileSize("ES.021", "demand.bin") % DEMAND, 0);
    // Without the trimming this record would start behind the 300 stray bytes, and it and later
    // ones would be read shifted.
    ASSERT_EQ(writer.append(trendRecord(int(whole))), session::IDataStorage::APPEND_OK);
    ASSERT_TRUE(writer.close());
    ASSERT_TRUE(writer.reopen("ES.021", setup.config, setup.dsp, setup.probes, setup.instrument));
    trend = readAllTrend(writer);
    ASSERT_EQ(trend.size(), whole + 1);
    EXPECT_TRUE(sameBytes(trend.last(), trendRecord(int(whole))));
}

TEST_F(StorageFixture, CountsComeFromTheTablesWhenTheLastAppendWasCutOff)
{
    // The meta records are written before the table: a kill (or a full disk)
    // in between leaves them a record ahead. That is the state made here by
    // taking the last table back off a closed session.
    const struct
    {
        const char* name;
        int trends;
        int demands;
        const char* cutFile;
        int cutBytes;
        bool emptyAfter;
    } cases[] = {
        {"ES.030", 3, 2, "trend.bin", TREND, false},
        {"ES.031", 1, 2, "demand.bin", DEMAND, false},
        {"ES.032", 1, 0, "trend.bin", TREND, true},
    };
    for (const auto& c : cases) {
        makeSession(c.name, c.trends, c.demands);
        // Takes away exactly one whole table, so the file itself is sound and only the counts in
        // the meta records are too high.
        ASSERT_TRUE(QFile::resize(sessionPath(c.name, c.cutFile), fileSize(c.name, c.cutFile) - c.cutBytes));
        // The expected counts come from the file sizes: ES.030 has 2 trend and 2 demand tables
        // left, which makes 814 + 1360 + 208 = 2382 stored bytes.
        const uint32_t trend = uint32_t(fileSize(c.name, "trend.bin") / TREND);
        const uint32_t demand = uint32_t(fileSize(c.name, "demand.bin") / DEMAND);

        session::FileDataStorage reader;
        ASSERT_TRUE(reader.reopen(c.name, setup.config, setup.dsp, setup.probes, setup.instrument));
        session::META_TREND_ENERGY trendMeta;
        session::META_DEMAND_ENERGY demandMeta;
        session::META_SESSION_DATA session;
        reader.read(trendMeta);
        reader.read(demandMeta);
        reader.read(session);
        EXPECT_EQ(trend, trendMeta.recordCount) << c.name;
        EXPECT_EQ(demand, demandMeta.recordCount) << c.name;
        EXPECT_EQ(CONFIG_TABLES + trend * TREND + demand * DEMAND, session.storedByteCount) << c.name;
        // ES.032 lost its only record and must count as empty, although its stored meta record
        // still says 1.
        EXPECT_EQ(c.emptyAfter, reader.isEmpty()) << c.name;
        ASSERT_TRUE(reader.close());

        // Resumed for writing, the counts go on from the tables and stay on disk.
        session::FileDataStorage writer;
        ASSERT_TRUE(writer.create(c.name, setup.config, setup.dsp, setup.probes, setup.instrument));
        // The next record after those once written. The one cut off stays missing, and the count
        // rises by one from what the table holds.
        ASSERT_EQ(writer.append(trendRecord(c.trends)), session::IDataStorage::APPEND_OK);
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(reader.reopen(c.name, setup.config, setup.dsp, setup.probes, setup.instrument));
        reader.read(trendMeta);
        EXPECT_EQ(trend + 1, trendMeta.recordCount) << c.name;
        ASSERT_TRUE(reader.close());
        // Read straight from the file, since reopen corrects the counts by the tables and would
        // hide a wrong one on disk.
        session::META_TREND_ENERGY onDisk;
        QFile file(sessionPath(c.name, "trend-meta.bin"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_EQ(file.read(reinterpret_cast<char*>(&onDisk), sizeof(onDisk)), qint64(sizeof(onDisk)));
        EXPECT_EQ(trend + 1, onDisk.recordCount) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Transfer as PC data-transfer tables.

TEST_F(StorageFixture, TransferStreamsConfigurationThenTables)
{
    makeSession("ES.030", 0, 0);
    makeSession("ES.031", 3, 2);
    session::FileDataStorage storage;

    ASSERT_TRUE(storage.reopen("ES.030", setup.config, setup.dsp, setup.probes, setup.instrument));
    CollectingSink empty;
    session::COPY_INFO info{};
    ASSERT_TRUE(storage.copy(empty, info));
    // The three configuration tables go first, in this order, even when there are no records.
    EXPECT_EQ(empty.ids(), (QList<uint16_t>{47, 16, 63}));
    EXPECT_EQ(info.byteCount, CONFIG_TABLES);
    ASSERT_TRUE(storage.close());

    ASSERT_TRUE(storage.reopen("ES.031", setup.config, setup.dsp, setup.probes, setup.instrument));
    CollectingSink sink;
    info = session::COPY_INFO{};
    ASSERT_TRUE(storage.copy(sink, info));
    // All trend tables (0x40) come before the demand tables (0x41); they are not merged by time.
    EXPECT_EQ(sink.ids(), (QList<uint16_t>{47, 16, 63, 0x40, 0x40, 0x40, 0x41, 0x41}));
    // 40 + 34 + 740 for the configuration, 3 * 680 and 2 * 104 for the records.
    EXPECT_EQ(info.byteCount, 3062u);
    EXPECT_EQ(sink.byteCount(), 3062);
    session::META_SESSION_DATA session;
    storage.read(session);
    // The byte count kept with the session must agree with what a transfer really sends.
    EXPECT_EQ(session.storedByteCount, info.byteCount);
    EXPECT_EQ(info.sessionStart, kovaTime(0));
    EXPECT_EQ(info.lastTableBegin, kovaTime(300)); // the second demand record

    // The tables as stored, and the configuration tables byte by byte.
    EXPECT_EQ(sink.tables[3], root.readFile(nivra::Common::SESSION_DIR + "ES.031/trend.bin").left(TREND));
    const QByteArray download = sink.tables[0];
    ASSERT_EQ(download.size(), 40);
    int32_t duration = 0;
    std::memcpy(&duration, download.constData() + 28, 4);
    // The planned duration of a day, not the 600 s that were recorded.
    EXPECT_EQ(duration, 86400);
    const QByteArray unit = sink.tables[1];
    ASSERT_EQ(unit.size(), 34);
    // No length is passed, so the text must end with a zero character. Its 10 characters and the
    // terminator take 22 bytes, from offset 12 to the table's end at 34.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(unit.constData() + 12)),
              QStringLiteral("TARVO 4719"));
    const QByteArray settings = sink.tables[2];
    ASSERT_EQ(settings.size(), 740);
    // Two bytes per character, low byte first: "ES Test" takes 14 bytes, and a zero character
    // follows.
    EXPECT_EQ(settings.mid(544, 16), QByteArray("E\0S\0 \0T\0e\0s\0t\0\0\0", 16));
    // The unused rest of the name field is zero, so no chance memory contents are sent.
    EXPECT_EQ(settings.mid(560, 48), QByteArray(48, '\0'));
    uint32_t trendInterval = 0;
    std::memcpy(&trendInterval, settings.constData() + 16, 4);
    EXPECT_EQ(trendInterval, 60u);
    EXPECT_EQ(settings.mid(288, 22), QByteArray("M\0a\0i\0n\0 \0f\0e\0e\0d\0e\0r\0", 22));
    EXPECT_EQ(settings.mid(612, 8), QByteArray("U\0T\0C\0\0\0", 8));
    EXPECT_EQ(settings.mid(240, 4), QByteArray("V\0\0\0", 4)) << settings.mid(240, 16).toHex().constData();
    session::FILE_TIME start;
    // Copied out, because a position inside a byte array need not be aligned for the structure.
    std::memcpy(&start, settings.constData() + 272, 8);
    EXPECT_EQ(session::fromFileTime(start), kovaTime(0));

    // A sink that refuses its second table ends the copy.
    CollectingSink refusing(1);
    EXPECT_FALSE(storage.copy(refusing, info));
    EXPECT_EQ(refusing.tables.size(), 1);
    // Only the first table of 40 bytes was accepted; the refused one is not counted.
    EXPECT_EQ(info.byteCount, 40u);

    // Each stored session adds 180 bytes to its tables: 3242 for ES.031 and 994 for ES.030. ES.099
    // does not exist and adds nothing.
    EXPECT_EQ(session::FileDataStorage::getSessionTransferSize({"ES.031", "ES.030", "ES.099"}),
              size_t(3062 + 180 + 814 + 180));
    EXPECT_EQ(session::FileDataStorage::getSessionTransferSize({}), size_t(0));
}
