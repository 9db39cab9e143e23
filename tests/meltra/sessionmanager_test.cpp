// Logging sessions through the real meltra program and the DSP board
// simulator: a client of ours with the GUI's identity starts, changes and
// stops sessions and follows them through the published events; the files
// are checked on disk and read back through the storage.

#include "ipc/defaultresponse.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "meltra/sessionmanager.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/ipcbuffers.h"
#include "nivra/common.h"
#include "nivra/datastreamversion.h"
#include "nivra/loggernames.h"
#include "nivra/syspath.h"
#include "session/filedatastorage.h"
#include "session/kovadatetimearithmetic.h"
#include "session/loggingsession.h"
#include "session/sessionclock.h"
#include "session/sessionstatistics.h"
#include "session/sessionstructures.h"
#include "system/instrumentconfig.h"
#include "thread/lockguard.h"
#include "support/childprocess.h"
#include "support/instrumentrig.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int g_argc = 1;
char g_name[] = "sessionmanager_test";
char* g_argv[] = {g_name, nullptr};

const QString SESSION_NAME = QStringLiteral("ES Test 1");

template <class Data>
bool decode(const QByteArray& payload, Data& data)
{
    QDataStream stream(payload);
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    stream >> data;
    return stream.status() == QDataStream::Ok;
}

QDateTime wholeSecondsFromNow(int seconds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch((now / 1000 + seconds) * 1000, Qt::UTC);
}

// A session request with (unless told) 1 s trend and 2 s demand periods.
void describeSession(session::LoggingSession& session, const QString& name, const QDateTime& start,
                     const QDateTime& end, int demandInterval = 2, int trendInterval = 1)
{
    session::SessionTiming timing;
    timing.setIntervals(trendInterval, demandInterval);
    timing.setStartAndEndTime(start, end);
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    dsp.trendInterval = uint32_t(trendInterval);
    dsp.demandInterval = uint32_t(demandInterval);
    dsp.studyType = 1;
    session.setName(name);
    session.setTiming(timing);
    session.setDspConfig(dsp);
    session.setDescription(QStringLiteral("first"));
}

class SessionManagerProcess : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startSimulator());
        ASSERT_NO_FATAL_FAILURE(startMeltra());
    }

    void startSimulator()
    {
        app.reset(new QCoreApplication(g_argc, g_argv));
        ASSERT_TRUE(rig.startSimulator({QStringLiteral("--live-ms"), QStringLiteral("0")}));
    }

    bool control(const QString& line)
    {
        return rig.controlSimulator(line);
    }

    void TearDown() override
    {
        client.reset();
        rig.stopAll();
        app.reset();
    }

    void startMeltra(const QStringList& environment = {})
    {
        client.reset();
        ASSERT_TRUE(rig.startMeltra(environment)) << meltra->output().constData();
        connectClient();
    }

    void connectClient()
    {
        client.reset(new ipc::IpcClient(true));
        client->connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED,
                                ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED, ipc::IPC_MSG_EVENT_DISK_FULL})
            client->subscribe(id);
        QObject::connect(client.get(), &ipc::IpcClient::eventPublished,
                         [this](const ipc::IpcMessage& event) { events.append(event); });
        QObject::connect(client.get(), &ipc::IpcClient::responseReceived,
                         [this](const ipc::IpcMessage& response) { responses.append(response); });
        // Subscriptions reach meltra's publisher a while after they are
        // made, longer on a busy machine, and what it publishes before then
        // is lost to the client. They arrive in the order they were made:
        // once a live event, subscribed last, comes through, so do the
        // others. The board sends one when it is told to.
        client->subscribe(ipc::IPC_MSG_EVENT_LIVE_DATA);
        bool subscribed = false;
        for (int attempt = 0; attempt < 100 && !subscribed; ++attempt) {
            ASSERT_TRUE(control(QStringLiteral("send live")));
            subscribed = nivra_test::waitFor([&] { return eventCount(ipc::IPC_MSG_EVENT_LIVE_DATA) > 0; }, 200);
        }
        ASSERT_TRUE(subscribed) << meltra->output().constData();
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const ipc::IpcMessage& event) {
                                        return event.getId() == ipc::IPC_MSG_EVENT_LIVE_DATA;
                                    }),
                     events.end());
    }

    // Posts a request with a stream image and returns the session answered.
    template <class Data>
    bool request(ipc::IPC_MSG id, const Data& data, session::LoggingSession& answer)
    {
        ipc::IpcMessage message(id, ipc::IPC_ORIGIN_CLIENT_VANTEL);
        message.appendSerialized(data);
        return post(message, answer);
    }

    bool request(ipc::IPC_MSG id, session::LoggingSession& answer)
    {
        return post(ipc::IpcMessage(id, ipc::IPC_ORIGIN_CLIENT_VANTEL), answer);
    }

    bool post(const ipc::IpcMessage& message, session::LoggingSession& answer)
    {
        responses.clear();
        if (!client->sendRequestAsZmqMessage(message))
            return false;
        // A session's start and end write its files durably: a wait for a
        // hung answer, long enough for a disk busy with other writers.
        if (!nivra_test::waitFor([&] { return !responses.isEmpty(); }, 30000))
            return false;
        return responses.first().getId() == message.getId() && decode(responses.first().getPayload(), answer);
    }

    int eventCount(ipc::IPC_MSG id) const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [id](const ipc::IpcMessage& event) { return event.getId() == id; }));
    }

    // The session of the last event `id`.
    void lastSession(ipc::IPC_MSG id, session::LoggingSession& found) const
    {
        for (const ipc::IpcMessage& event : events)
            if (event.getId() == id)
                decode(event.getPayload(), found);
    }

    bool waitForSessionState(int state, int timeoutMs)
    {
        return nivra_test::waitFor(
            [&] {
                for (const ipc::IpcMessage& event : events) {
                    session::LoggingSession s;
                    if (event.getId() == ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED && decode(event.getPayload(), s) &&
                        s.getState() == state)
                        return true;
                }
                return false;
            },
            timeoutMs);
    }

    // meltra fills its own buffers from the DSP shortly after it starts. A
    // test that silences the DSP or stalls its line waits for that first:
    // unanswered start-up requests count towards a DSP reset, which is not
    // what it tests. The DSP answers in order, and the probe request is the
    // last one it gets.
    void waitForBuffersFilled()
    {
        for (const char* id : {"IPC_MSG_GET_DSP_PROBE_INFO", "IPC_MSG_GET_INSTRUMENT_CONFIG"}) {
            const QByteArray line = QByteArray("Buffered data initialized by response ") + id + '.';
            ASSERT_TRUE(nivra_test::waitFor([&] { return meltra->output().contains(line); }, 10000)) << id;
        }
    }

    // The session's configuration, statistics and trend records as stored,
    // read through the storage as the GUI and a PC read them.
    struct Stored
    {
        session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
        kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
        session::META_TREND_ENERGY trendMeta = session::DEFAULT_META_TREND_ENERGY;
        session::META_DEMAND_ENERGY demandMeta = session::DEFAULT_META_DEMAND_ENERGY;
        QList<kova::KOVA_TREND_ENERGY> records;
        QList<kova::KOVA_DEMAND_ENERGY> demandRecords;
    };
    bool readStored(const session::LoggingSession& wanted, Stored& stored) const
    {
        session::FileDataStorage storage;
        kova::KOVA_DSP_PROBE_CONFIG probes;
        nivra_system::INSTRUMENT_CONFIG instrument;
        const kova::KOVA_DATE_TIME from = session::toKovaDateTime(wanted.getPlannedStartTime());
        const kova::KOVA_DATE_TIME to = session::toKovaDateTime(wanted.getPlannedEndTime());
        bool more = false;
        return storage.reopen(SESSION_NAME, stored.config, stored.dsp, probes, instrument) &&
               storage.read(stored.trendMeta) && storage.read(stored.demandMeta) &&
               storage.readTrendData(from, to, stored.records, more) &&
               storage.readDemandData(from, to, stored.demandRecords, more);
    }

    QString sessionPath(const QString& file = QString()) const
    {
        return root(nivra::Common::SESSION_DIR + SESSION_NAME + (file.isEmpty() ? QString() : QStringLiteral("/") + file));
    }

    nivra_test::InstrumentRig rig;
    const nivra_test::TempRoot& root = rig.root();
    std::unique_ptr<QCoreApplication> app;
    nivra_test::ChildProcess& simulator = rig.simulator();
    nivra_test::ChildProcess* meltra = &rig.program(QStringLiteral("meltra"));
    std::unique_ptr<ipc::IpcClient> client;
    QList<ipc::IpcMessage> events;
    QList<ipc::IpcMessage> responses;
};

TEST_F(SessionManagerProcess, RecordsTheSimulatorsRecordsAndStoresThemWhole)
{
    // The DSP records the period in progress when it takes the configuration:
    // a start at the last whole second would make the first record's begin
    // depend on how long the request took. Starting ahead, the first record
    // is the planned start's.
    session::LoggingSession wanted;
    describeSession(wanted, SESSION_NAME, wholeSecondsFromNow(3), wholeSecondsFromNow(120));
    session::LoggingSession answer;
    ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, wanted, answer));
    EXPECT_EQ(SESSION_NAME, answer.getName());
    EXPECT_EQ(session::SESSION_STATE_PENDING, answer.getState());

    // Records of the 1 s trend and the 2 s demand period, each announced.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            return eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED) >= 2 &&
                   eventCount(ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED) >= 1;
        },
        10000))
        << meltra->output().constData();
    EXPECT_GE(eventCount(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED), 1);
    EXPECT_TRUE(meltra->output().contains("Setting DSP logging configuration - power type: 1 demand interval: 2sec and "
                                          "trend interval: 1sec."));
    session::LoggingSession recording;
    lastSession(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED, recording);
    EXPECT_EQ(session::SESSION_STATE_ACTIVE, recording.getState());
    EXPECT_GE(recording.getTrendRecordCount(), 2u);

    // A change naming a session that does not run leaves the running one be;
    // one naming it reaches its files.
    session::SESSION_MODIFICATION_DATA other = {QStringLiteral("Another"), QStringLiteral("x"), 9.0f};
    ASSERT_TRUE(request(ipc::IPC_MSG_MODIFY_SESSION_FIELDS, other, answer));
    EXPECT_EQ(SESSION_NAME, answer.getName());
    EXPECT_EQ(QStringLiteral("first"), answer.getDescription());
    session::SESSION_MODIFICATION_DATA own = {SESSION_NAME, QStringLiteral("second"), 0.25f};
    ASSERT_TRUE(request(ipc::IPC_MSG_MODIFY_SESSION_FIELDS, own, answer));
    EXPECT_EQ(QStringLiteral("second"), answer.getDescription());
    const int trendBefore = eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED);
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED) > trendBefore; }, 20000));

    ASSERT_TRUE(request(ipc::IPC_MSG_STOP_LOGGING_SESSION, answer));
    ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_DONE, 20000)) << meltra->output().constData();
    EXPECT_TRUE(meltra->output().contains("Closing session with filename \"ES Test 1\", reason to close: requested by "
                                          "IPC client IPC_ORIGIN_CLIENT_VANTEL"));
    EXPECT_TRUE(simulator.output().contains("logging trend 0 demand 0"));
    session::LoggingSession done;
    lastSession(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, done);

    // Every file of a stored session, the tables whole.
    for (const QString& file :
         {session::FileDataStorage::s_trend, session::FileDataStorage::s_trendMeta, session::FileDataStorage::s_demand,
          session::FileDataStorage::s_demandMeta, session::FileDataStorage::s_sessionMeta,
          session::FileDataStorage::s_overviewMeta, session::FileDataStorage::s_config})
        EXPECT_TRUE(QFileInfo::exists(sessionPath(file))) << file.toStdString();
    const qint64 trendBytes = QFileInfo(sessionPath(session::FileDataStorage::s_trend)).size();
    EXPECT_EQ(0, trendBytes % 680);
    EXPECT_EQ(0, QFileInfo(sessionPath(session::FileDataStorage::s_demand)).size() % 104);

    // Read back through the storage: the simulator's mains, and the change.
    Stored stored;
    ASSERT_TRUE(readStored(wanted, stored));
    EXPECT_EQ(QStringLiteral("second"), stored.config.description);
    EXPECT_EQ(1u, stored.dsp.trendInterval);
    EXPECT_EQ(uint32_t(trendBytes / 680), stored.trendMeta.recordCount);
    EXPECT_EQ(done.getTrendRecordCount(), stored.trendMeta.recordCount);
    const QList<kova::KOVA_TREND_ENERGY>& records = stored.records;
    ASSERT_EQ(int(stored.trendMeta.recordCount), records.size());
    EXPECT_EQ(session::toKovaDateTime(wanted.getPlannedStartTime()).seconds, records.first().begin.seconds);
    EXPECT_NEAR(230.0, records.first().voltage[0].avg, 10.0);
    EXPECT_NEAR(10.0, records.last().current[0].avg, 1.0);
}

// meltra ended in the middle of a recording, by a kill or by an orderly stop
// (a restart of its service, a reboot), resumes the session as after a
// power cut.
class SessionManagerRestart : public SessionManagerProcess, public ::testing::WithParamInterface<int>
{
public:
    // A client that stays subscribed across the restart, as the GUI and the
    // web page do: their session buffer takes the session from its status
    // events and from its records' events alike. An event published while
    // the client's subscription is still finding the new meltra is lost to
    // it; the records' events that follow are not.
    void watchAcrossTheRestart()
    {
        watcher.reset(new ipc::IpcClient(true));
        watcher->connectToServer(ipc::IPC_ORIGIN_CLIENT_VOLTIS,
                                 ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                 ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA).c_str(),
                                 ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        watcher->subscribe(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
        watcher->subscribe(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED);
        QObject::connect(watcher.get(), &ipc::IpcClient::eventPublished,
                         [this](const ipc::IpcMessage& event) { watched.append(event); });
    }

    bool watchedState(int state) const
    {
        for (const ipc::IpcMessage& event : watched) {
            session::LoggingSession s;
            if (decode(event.getPayload(), s) && s.getName() == SESSION_NAME && s.getState() == state)
                return true;
        }
        return false;
    }

    // A session of 1 s trend periods that starts at `start`, once `records`
    // of them are stored.
    void startRecording(session::LoggingSession& wanted, int records, const QDateTime& start = wholeSecondsFromNow(1))
    {
        describeSession(wanted, SESSION_NAME, start, wholeSecondsFromNow(120));
        session::LoggingSession answer;
        ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, wanted, answer));
        ASSERT_TRUE(nivra_test::waitFor(
            [&] { return eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED) >= records; }, 10000))
            << meltra->output().constData();
    }

    // The configuration meltra answers `message` with.
    void exchangeDspConfig(const ipc::IpcMessage& message, kova::KOVA_DSP_CONFIG& answer)
    {
        responses.clear();
        ASSERT_TRUE(client->sendRequestAsZmqMessage(message));
        ASSERT_TRUE(nivra_test::waitFor([&] { return !responses.isEmpty(); }, 20000));
        ASSERT_EQ(message.getId(), responses.first().getId());
        ASSERT_TRUE(responses.first().readRecord(answer));
    }

    std::unique_ptr<ipc::IpcClient> watcher;
    QList<ipc::IpcMessage> watched;
};

TEST_P(SessionManagerRestart, EndedWhileRecordingResumesTheSameSession)
{
    session::LoggingSession wanted;
    ASSERT_NO_FATAL_FAILURE(startRecording(wanted, 3));
    watchAcrossTheRestart();

    meltra->signal(GetParam());
    ASSERT_TRUE(meltra->waitForExit(10000));
    const qint64 stoppedAt = QDateTime::currentMSecsSinceEpoch();
    const qint64 bytesAtStop = QFileInfo(sessionPath(session::FileDataStorage::s_trend)).size();
    EXPECT_EQ(0, bytesAtStop % 680);
    EXPECT_GE(bytesAtStop, 3 * 680);
    // The board goes on: the records that fall due while meltra is gone are
    // lost with it.
    ASSERT_TRUE(nivra_test::waitFor([&] { return QDateTime::currentMSecsSinceEpoch() > stoppedAt + 2000; }, 5000));

    events.clear();
    watched.clear();
    ASSERT_NO_FATAL_FAILURE(startMeltra());
    EXPECT_TRUE(meltra->output().contains("Starting SESSION MANAGER in state STATE_SESSION_ACTIVE."));
    EXPECT_TRUE(meltra->output().contains("Trying to restart the session with filename \"ES Test 1\"."));
    // A record of each kind after the resume, for the gaps below.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            return eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED) >= 1 &&
                   eventCount(ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED) >= 1;
        },
        15000))
        << meltra->output().constData();
    session::LoggingSession resumed;
    lastSession(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED, resumed);
    EXPECT_EQ(SESSION_NAME, resumed.getName());
    EXPECT_GT(resumed.getTrendRecordCount(), uint32_t(bytesAtStop / 680));
    EXPECT_GT(QFileInfo(sessionPath(session::FileDataStorage::s_trend)).size(), bytesAtStop);
    EXPECT_EQ(0, QFileInfo(sessionPath(session::FileDataStorage::s_trend)).size() % 680);
    EXPECT_TRUE(meltra->output().contains(
        "Actual session state: SESSION_STATE_ACTIVE and session manager state: STATE_SESSION_ACTIVE."));
    // Those that stayed subscribed are told that the session records.
    EXPECT_TRUE(nivra_test::waitFor([&] { return watchedState(session::SESSION_STATE_ACTIVE); }, 20000));
    // One that joins after meltra told it, as the web page or the GUI
    // started now, is given the recording session without waiting for a
    // change.
    {
        ipc::IpcClient late(true);
        late.connectToServer(ipc::IPC_ORIGIN_CLIENT_TOMREL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_TOMREL_TO_MELTRA).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        model::BufferTable buffers;
        buffers.mirror<ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS>();
        buffers.bind(&late);
        EXPECT_TRUE(nivra_test::waitFor(
            [] {
                thread::LockGuard guard(model::LoggingSessionBuffer::getClassLock());
                const model::LoggingSessionBuffer* shown = model::LoggingSessionBuffer::getInstance();
                return shown && shown->isInitialized() && shown->getData().getName() == SESSION_NAME &&
                       shown->getData().getState() == session::SESSION_STATE_ACTIVE;
            },
            5000));
    }

    // The time away is stored as the session's gap time, in the trend and
    // the demand statistics alike: what a PC finds between the records
    // before the stop and those after it. The records before it are still
    // summed, but while the time away is 5 % of the session's time or more
    // the totals are unknown.
    Stored stored;
    ASSERT_TRUE(readStored(wanted, stored));
    const QList<kova::KOVA_TREND_ENERGY>& records = stored.records;
    const session::META_TREND_ENERGY& meta = stored.trendMeta;
    const int beforeStop = int(bytesAtStop / 680);
    ASSERT_GT(int(meta.recordCount), beforeStop);
    ASSERT_GE(records.size(), int(meta.recordCount));
    const kova::KOVA_DATE_TIME away = records[beforeStop].begin - records[beforeStop - 1].end;
    EXPECT_EQ(away, meta.gapDuration) << meta.gapDuration.seconds << "." << meta.gapDuration.microseconds;
    // Gone for 2 s, give or take the record in progress.
    EXPECT_GE(meta.gapDuration.seconds, 1u);
    EXPECT_EQ(meta.gapDuration, resumed.getMetaTrendEnergy().gapDuration);
    kova::KOVA_DATE_TIME demandGaps{0u, 0u};
    for (int k = 1; k < int(stored.demandMeta.recordCount) && k < stored.demandRecords.size(); ++k) {
        const kova::KOVA_DATE_TIME gap = stored.demandRecords[k].begin - stored.demandRecords[k - 1].end;
        if (session::isLaterThan(gap, session::GAP_THRESHOLD))
            demandGaps += gap;
    }
    EXPECT_GT(stored.demandMeta.end.seconds, records[beforeStop].begin.seconds);
    EXPECT_GE(stored.demandMeta.gapDuration.seconds, 1u);
    EXPECT_EQ(demandGaps, stored.demandMeta.gapDuration);
    float active = 0.0f;
    for (int k = 0; k < int(meta.recordCount); ++k)
        active += records[k].energy[3];
    EXPECT_GT(active, 0.0f);
    EXPECT_FLOAT_EQ(active, meta.activeEnergy.acc[3].value);
    const double sessionSeconds = session::secondsBetweenDouble(meta.end, meta.start);
    const double awaySeconds = session::secondsBetweenDouble(meta.gapDuration, kova::KOVA_DATE_TIME{0u, 0u});
    if (awaySeconds >= 0.05 * sessionSeconds)
        EXPECT_TRUE(std::isnan(meta.activeEnergy.value[3])) << awaySeconds << " of " << sessionSeconds;
    else
        EXPECT_FLOAT_EQ(active, meta.activeEnergy.value[3]) << awaySeconds << " of " << sessionSeconds;

    session::LoggingSession status;
    ASSERT_TRUE(request(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, status));
    EXPECT_EQ(session::SESSION_STATE_ACTIVE, status.getState());
    // The state file holds the session as recording, for the next restart.
    QFile stateFile(root(meltra::SessionManager::stateFilePath()));
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    const QByteArray image = stateFile.readAll();
    ASSERT_GT(image.size(), 15);
    EXPECT_EQ(int(meltra::STATE_SESSION_ACTIVE), int(quint8(image.at(15))));
}

// A program that read meltra's configuration before the session resumed,
// as the GUI starting beside it, sends it back once the session records
// again: its logging intervals are 0, its stamp is not the session's start,
// and it changes the nominal voltage.
TEST_P(SessionManagerRestart, AConfigurationReadBeforeTheResumeLeavesTheSessionRecording)
{
    kova::KOVA_DSP_CONFIG held{};
    ASSERT_NO_FATAL_FAILURE(exchangeDspConfig(ipc::IpcMessage(ipc::IPC_MSG_GET_DSP_CONFIG, ipc::IPC_ORIGIN_CLIENT_VANTEL),
                                              held));
    ASSERT_EQ(0u, held.trendInterval);
    ASSERT_EQ(0u, held.demandInterval);

    // The DSP ends its periods on the grid of the stamp it is given. The
    // session starts an odd number of seconds after the held stamp, so that
    // 2 s demand periods counted from that stamp would end a second off the
    // session's. A start too close ahead moves on by a second as it is
    // described: the parity is that of the start the session is given.
    session::LoggingSession wanted;
    describeSession(wanted, SESSION_NAME, wholeSecondsFromNow(1), wholeSecondsFromNow(120));
    QDateTime start = wanted.getPlannedStartTime();
    if ((session::toKovaDateTime(start).seconds - held.timestamp.seconds) % 2 == 0)
        start = start.addSecs(1);
    ASSERT_NO_FATAL_FAILURE(startRecording(wanted, 2, start));
    const kova::KOVA_DATE_TIME started = session::toKovaDateTime(wanted.getPlannedStartTime());
    meltra->signal(GetParam());
    ASSERT_TRUE(meltra->waitForExit(10000));
    events.clear();
    ASSERT_NO_FATAL_FAILURE(startMeltra());
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED) >= 1; }, 15000))
        << meltra->output().constData();

    held.nominalVoltage = 230.0f;
    ipc::IpcMessage set(ipc::IPC_MSG_SET_DSP_CONFIG, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    set.appendData(held);
    kova::KOVA_DSP_CONFIG taken{};
    ASSERT_NO_FATAL_FAILURE(exchangeDspConfig(set, taken));
    EXPECT_EQ(1u, taken.trendInterval);
    EXPECT_EQ(2u, taken.demandInterval);
    EXPECT_EQ(230.0f, taken.nominalVoltage);
    EXPECT_EQ(started, taken.timestamp) << taken.timestamp.seconds << "." << taken.timestamp.microseconds;
    EXPECT_TRUE(meltra->output().contains("DSP configuration from IPC_ORIGIN_CLIENT_VANTEL keeps the logging of "
                                          "session \"ES Test 1\" - demand interval: 2sec and trend interval: 1sec."))
        << meltra->output().constData();

    // The session's tables go on growing.
    const qint64 bytesAtChange = QFileInfo(sessionPath(session::FileDataStorage::s_trend)).size();
    EXPECT_TRUE(nivra_test::waitFor(
        [&] { return QFileInfo(sessionPath(session::FileDataStorage::s_trend)).size() >= bytesAtChange + 3 * 680; },
        15000))
        << simulator.output().right(2000).constData();
    session::LoggingSession status;
    ASSERT_TRUE(request(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, status));
    EXPECT_EQ(session::SESSION_STATE_ACTIVE, status.getState());

    // Every stored period, before the change and after it, ends on the
    // session's grid and begins no earlier than the one before it ended.
    Stored stored;
    ASSERT_TRUE(readStored(wanted, stored));
    ASSERT_GE(stored.demandRecords.size(), 2);
    const auto onTheSessionsGrid = [&](const auto& records, const char* kind) {
        for (int k = 0; k < records.size(); ++k) {
            const kova::KOVA_DATE_TIME sinceStart = records[k].end - started;
            EXPECT_TRUE(sinceStart.microseconds == 0 && sinceStart.seconds % records[k].interval == 0)
                << kind << " record " << k << " ends " << sinceStart.seconds << "." << sinceStart.microseconds
                << " s after the start";
            if (k > 0) {
                EXPECT_FALSE(records[k].begin < records[k - 1].end) << kind << " record " << k << " overlaps";
            }
        }
    };
    onTheSessionsGrid(stored.records, "trend");
    onTheSessionsGrid(stored.demandRecords, "demand");
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionManagerRestart, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Killed" : "Stopped");
                         });

TEST_F(SessionManagerProcess, PlannedSessionsWaitForTheirStart)
{
    // A start further ahead than a timer's 32-bit count: pending, no wrap.
    session::LoggingSession far;
    describeSession(far, SESSION_NAME, wholeSecondsFromNow(30 * 86400), wholeSecondsFromNow(30 * 86400 + 60));
    session::LoggingSession answer;
    ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, far, answer));
    ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_PENDING, 20000)) << meltra->output().constData();
    EXPECT_TRUE(meltra->output().contains("Real measurement will start in 2591"));
    ASSERT_TRUE(request(ipc::IPC_MSG_STOP_LOGGING_SESSION, answer));
    ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_DONE, 20000));
    // It recorded nothing and is gone.
    EXPECT_FALSE(QFileInfo::exists(sessionPath()));

    // A start 2 s ahead: pending until then, active at its time. Not
    // before it; and its timer is set for its time, not later: how late a
    // busy machine delivers the change says nothing of that.
    events.clear();
    session::LoggingSession soon;
    describeSession(soon, SESSION_NAME, wholeSecondsFromNow(3), wholeSecondsFromNow(60));
    const qint64 askedAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, soon, answer));
    ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_ACTIVE, 20000));
    const qint64 activeAt = QDateTime::currentMSecsSinceEpoch();
    const qint64 plannedAt = soon.getPlannedStartTime().toMSecsSinceEpoch();
    EXPECT_GE(activeAt, plannedAt - 100);
    QList<qint64> waits;
    QRegularExpressionMatchIterator armed =
        QRegularExpression(QStringLiteral("Real measurement will start in (\\d+) msec\\."))
            .globalMatch(QString::fromUtf8(meltra->output()));
    while (armed.hasNext())
        waits << armed.next().captured(1).toLongLong();
    ASSERT_EQ(2, waits.size()) << meltra->output().constData();
    EXPECT_LE(waits.last(), plannedAt - askedAt);
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED) >= 1; }, 20000));
    session::LoggingSession first;
    lastSession(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED, first);
    EXPECT_EQ(session::toKovaDateTime(soon.getPlannedStartTime()).seconds, first.getMetaTrendEnergy().start.seconds);
}

TEST_F(SessionManagerProcess, AFullDiskEndsTheSessionAndIsAnnounced)
{
    meltra->signal(SIGTERM);
    ASSERT_TRUE(meltra->waitForExit(10000));
    // Room for the session's files, none for a record beside the reserve.
    ASSERT_NO_FATAL_FAILURE(startMeltra({QStringLiteral("NIVRA_DATA_FREE_BYTES=2100000")}));
    session::LoggingSession wanted;
    describeSession(wanted, SESSION_NAME, wholeSecondsFromNow(0), wholeSecondsFromNow(120));
    session::LoggingSession answer;
    ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, wanted, answer));
    ASSERT_TRUE(nivra_test::waitFor([&] { return eventCount(ipc::IPC_MSG_EVENT_DISK_FULL) == 1; }, 15000))
        << meltra->output().constData();
    EXPECT_TRUE(meltra->output().contains("Could not append TREND data for session ES Test 1 because there's not "
                                          "enough space on flash disk."));
    EXPECT_TRUE(meltra->output().contains("reason to close: no free space to add trend data"));
    // The close was announced before the full disk.
    session::LoggingSession beforeFull;
    for (const ipc::IpcMessage& event : events) {
        if (event.getId() == ipc::IPC_MSG_EVENT_DISK_FULL)
            break;
        if (event.getId() == ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED)
            decode(event.getPayload(), beforeFull);
    }
    EXPECT_EQ(SESSION_NAME, beforeFull.getName());
    ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_DONE, 15000));
    EXPECT_EQ(0, eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED));
    // It holds no record and is removed.
    EXPECT_FALSE(QFileInfo::exists(sessionPath()));
}

// With both periods 1 s long the DSP sends a trend and a demand record at
// every second's end, one right after the other: the second finds the
// session already closing for the full disk.
TEST_F(SessionManagerProcess, RecordsOfOnePeriodOnAFullDiskCloseTheSessionAndAnnounceItOnce)
{
    meltra->signal(SIGTERM);
    ASSERT_TRUE(meltra->waitForExit(10000));
    ASSERT_NO_FATAL_FAILURE(startMeltra({QStringLiteral("NIVRA_DATA_FREE_BYTES=2100000")}));
    session::LoggingSession wanted;
    describeSession(wanted, SESSION_NAME, wholeSecondsFromNow(0), wholeSecondsFromNow(120), 1);
    session::LoggingSession answer;
    ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, wanted, answer));
    ASSERT_TRUE(nivra_test::waitFor([&] { return eventCount(ipc::IPC_MSG_EVENT_DISK_FULL) >= 1; }, 15000))
        << meltra->output().constData();
    ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_DONE, 15000)) << meltra->output().constData();
    // Past the finish, a second close would have been announced by now.
    EXPECT_FALSE(nivra_test::waitFor([&] { return eventCount(ipc::IPC_MSG_EVENT_DISK_FULL) > 1; }, 1500));
    EXPECT_EQ(1, eventCount(ipc::IPC_MSG_EVENT_DISK_FULL));
    const QByteArray output = meltra->output();
    EXPECT_TRUE(output.contains("Could not append TREND data for session ES Test 1 because there's not enough "
                                "space on flash disk."))
        << output.constData();
    EXPECT_TRUE(output.contains("Could not append DEMAND data for session ES Test 1 because flash disk is full."))
        << output.constData();
    EXPECT_EQ(1, output.count("Closing session with filename \"ES Test 1\"")) << output.constData();
    // The DSP was told once to stop logging for the session.
    const QByteArray dsp = simulator.output();
    EXPECT_EQ(1, dsp.mid(dsp.indexOf("logging trend 1 demand 1")).count("logging trend 0 demand 0")) << dsp.constData();
    EXPECT_FALSE(QFileInfo::exists(sessionPath()));
}

// A session that ends for another reason, whose last records find the disk
// full: the DSP's line stalls with the records of the first period in it and
// lets them go once the session is ending. The lost records are announced,
// once for both of them, and the session is not closed again.
TEST_F(SessionManagerProcess, RecordsLostToAFullDiskWhileTheSessionEndsAreAnnouncedOnce)
{
    meltra->signal(SIGTERM);
    ASSERT_TRUE(meltra->waitForExit(10000));
    ASSERT_NO_FATAL_FAILURE(startMeltra({QStringLiteral("NIVRA_DATA_FREE_BYTES=2100000")}));
    ASSERT_NO_FATAL_FAILURE(waitForBuffersFilled());
    struct Case
    {
        const char* what;
        int seconds; // from the planned start to the planned end
        bool stopped; // by the user
        const char* close;
    };
    const Case cases[] = {
        // The session timer runs out a second before the end, a second
        // after the first period.
        {"at its planned end", 3, false, "reason to close: reached session timeout during active session"},
        {"stopped by the user", 120, true, "reason to close: requested by IPC client IPC_ORIGIN_CLIENT_VANTEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        const int closes = meltra->output().count("Closing session with filename");
        const int heldRecords = simulator.output().count("held demand");
        session::LoggingSession wanted;
        const QDateTime start = wholeSecondsFromNow(2);
        describeSession(wanted, SESSION_NAME, start, start.addSecs(c.seconds), 1);
        session::LoggingSession answer;
        ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, wanted, answer));
        ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_PENDING, 20000)) << meltra->output().constData();
        ASSERT_TRUE(control(QStringLiteral("hold 1")));
        ASSERT_TRUE(nivra_test::waitFor([&] { return simulator.output().count("held demand") > heldRecords; }, 20000))
            << simulator.output().constData();
        if (c.stopped) {
            ASSERT_TRUE(request(ipc::IPC_MSG_STOP_LOGGING_SESSION, answer));
        }
        ASSERT_TRUE(nivra_test::waitFor([&] { return meltra->output().contains(c.close); }, 20000))
            << meltra->output().constData();
        ASSERT_TRUE(control(QStringLiteral("hold 0")));

        ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_DONE, 15000)) << meltra->output().constData();
        // Past the finish, a second announcement would have come by now.
        EXPECT_FALSE(nivra_test::waitFor([&] { return eventCount(ipc::IPC_MSG_EVENT_DISK_FULL) > 1; }, 1500));
        EXPECT_EQ(1, eventCount(ipc::IPC_MSG_EVENT_DISK_FULL)) << meltra->output().constData();
        const QByteArray output = meltra->output();
        EXPECT_TRUE(output.contains("Could not append DEMAND data for session ES Test 1 because flash disk is full."))
            << output.constData();
        EXPECT_EQ(closes + 1, output.count("Closing session with filename")) << output.constData();
        EXPECT_EQ(0, eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED));
    }
}

// meltra on a data partition of its own that really fills up: a small
// tmpfs over the root's data directory, in a private mount namespace held by
// a process of the test, so that nothing is mounted on this computer and
// the partition outlives a restart of meltra. The test reaches its files
// through the holder's view of them.
class SessionManagerFullDisk : public SessionManagerProcess
{
public:
    // The reserve kept beside sessions (2 MiB and ten log files) and room
    // for a session's records.
    static constexpr const char* PARTITION_SIZE = "16m";

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a data partition of its own takes root";
        ASSERT_NO_FATAL_FAILURE(startSimulator());
        const QString data = root(QStringLiteral("/var/lib/nivra"));
        const QString script = QStringLiteral(
            "set -e; cp -a \"$1\" \"$1.seed\"; mount -t tmpfs -o size=$2 nivra-data \"$1\"; "
            "cp -a \"$1.seed/.\" \"$1/\"; rm -rf \"$1.seed\"; echo mounted; exec sleep 100000");
        if (!rig.start(QStringLiteral("/usr/bin/unshare"),
                       {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), data,
                        QLatin1String(PARTITION_SIZE)}) ||
            !holder().waitForOutput(QStringLiteral("mounted"), 10000))
            GTEST_SKIP() << "no private mount namespace: " << holder().errors().constData();
        holderPid = holder().pid();
        ASSERT_NO_FATAL_FAILURE(startMeltraOnPartition());
    }

    nivra_test::ChildProcess& holder() { return rig.program(QStringLiteral("/usr/bin/unshare")); }

    void startMeltraOnPartition()
    {
        client.reset();
        const QString name = QStringLiteral("/usr/bin/nsenter");
        meltra = &rig.program(name);
        ASSERT_TRUE(rig.start(name, {QStringLiteral("--mount=/proc/%1/ns/mnt").arg(holderPid), QStringLiteral("--"),
                                     nivra_test::ChildProcess::buildPath(QStringLiteral("src/arm/meltra/meltra"))}) &&
                    meltra->waitForOutput(QStringLiteral("Starting SESSION MANAGER in state"), 10000))
            << meltra->output().constData();
        connectClient();
    }

    void restartMeltraOnPartition(int signalNumber)
    {
        client.reset();
        meltra->signal(signalNumber);
        ASSERT_TRUE(meltra->waitForExit(10000));
        events.clear();
        ASSERT_NO_FATAL_FAILURE(startMeltraOnPartition());
    }

    // A path below the root as meltra sees it.
    QString onPartition(const QString& devicePath) const
    {
        return QStringLiteral("/proc/%1/root%2").arg(holderPid).arg(root(devicePath));
    }

    int stateWordOnPartition() const
    {
        QFile file(onPartition(meltra::SessionManager::stateFilePath()));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray image = file.readAll();
        return image.size() > 15 ? int(quint8(image.at(15))) : -1;
    }

    qint64 trendBytes() const
    {
        return QFileInfo(onPartition(nivra::Common::SESSION_DIR + SESSION_NAME + QStringLiteral("/") +
                                     session::FileDataStorage::s_trend))
            .size();
    }

    // A session records until a stored session of the test, "Filler", takes
    // the partition's last byte; meltra closes the session for the full disk.
    void recordUntilTheDiskIsFull()
    {
        session::LoggingSession wanted;
        describeSession(wanted, SESSION_NAME, wholeSecondsFromNow(0), wholeSecondsFromNow(300));
        session::LoggingSession answer;
        ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, wanted, answer));
        ASSERT_TRUE(nivra_test::waitFor(
            [&] { return eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED) >= 2; }, 15000))
            << meltra->output().constData();

        const QString filler = onPartition(nivra::Common::SESSION_DIR + QStringLiteral("Filler"));
        ASSERT_TRUE(QDir().mkpath(filler));
        const int fd = ::open(QFile::encodeName(filler + QStringLiteral("/trend.bin")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        static const char chunk[4096] = {};
        while (::write(fd, chunk, sizeof(chunk)) > 0) {
        }
        ::close(fd);

        ASSERT_TRUE(nivra_test::waitFor([&] { return eventCount(ipc::IPC_MSG_EVENT_DISK_FULL) >= 1; }, 15000))
            << meltra->output().constData();
        ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_DONE, 15000)) << meltra->output().constData();
        EXPECT_TRUE(nivra_test::waitFor(
            [&] { return meltra->output().contains("reason to close: no free space to add trend data"); }, 20000));
        EXPECT_GT(trendBytes(), 0);
        // The full disk took the state file's last writes; the end reached
        // its state word, rewritten in place. The line comes after the
        // word, and either may come after the state's event.
        EXPECT_TRUE(nivra_test::waitFor(
            [&] { return stateWordOnPartition() == int(meltra::STATE_SESSION_ENDING); }, 20000))
            << stateWordOnPartition();
        EXPECT_TRUE(nivra_test::waitFor(
            [&] {
                return meltra->output().contains(
                    "Session with filename \"ES Test 1\" is marked ending in the state file.");
            },
            20000))
            << meltra->output().constData();
    }

    // What a user does on the memory screen: the stored session goes.
    void removeFiller()
    {
        ipc::IpcMessage message(ipc::IPC_MSG_REMOVE_SESSIONS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
        message.appendSerialized(QStringList{QStringLiteral("Filler")});
        responses.clear();
        ASSERT_TRUE(client->sendRequestAsZmqMessage(message));
        ASSERT_TRUE(nivra_test::waitFor([&] { return !responses.isEmpty(); }, 20000));
        ASSERT_EQ(int(sizeof(ipc::DEFAULT_RESPONSE)), responses.first().getPayload().size());
        ipc::DEFAULT_RESPONSE answer;
        std::memcpy(&answer, responses.first().getPayload().constData(), sizeof(answer));
        EXPECT_EQ(1, answer.status);
    }

    // Started again, meltra leaves the session closed and records nothing.
    void expectStaysClosed(qint64 bytesAtClose)
    {
        EXPECT_FALSE(meltra->output().contains("Trying to restart the session")) << meltra->output().constData();
        // A close that the restart finishes ends once the DSP has answered.
        session::LoggingSession status;
        EXPECT_TRUE(nivra_test::waitFor(
            [&] {
                return request(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, status) &&
                       status.getState() == session::SESSION_STATE_DONE;
            },
            5000))
            << meltra->output().constData();
        // Two trend periods in which a resumed session would have grown.
        EXPECT_FALSE(nivra_test::waitFor([&] { return trendBytes() > bytesAtClose; }, 2500));
        EXPECT_EQ(bytesAtClose, trendBytes());
    }

    qint64 holderPid = 0;
};

TEST_F(SessionManagerFullDisk, StateThatCouldNotBeWrittenIsWrittenOnceSpaceIsFreed)
{
    ASSERT_NO_FATAL_FAILURE(recordUntilTheDiskIsFull());
    const qint64 bytesAtClose = trendBytes();

    ASSERT_NO_FATAL_FAILURE(removeFiller());
    EXPECT_TRUE(nivra_test::waitFor([&] { return stateWordOnPartition() == int(meltra::STATE_NO_SESSION); }, 20000))
        << meltra->output().constData();
    // The status configuration (the DSP's stopped logging) got there too.
    EXPECT_TRUE(nivra_test::waitFor(
        [&] { return meltra->output().contains("for the status manager was written again."); }, 20000))
        << meltra->output().constData();

    ASSERT_NO_FATAL_FAILURE(restartMeltraOnPartition(SIGTERM));
    EXPECT_TRUE(meltra->output().contains("Starting SESSION MANAGER in state STATE_NO_SESSION."))
        << meltra->output().constData();
    ASSERT_NO_FATAL_FAILURE(expectStaysClosed(bytesAtClose));
}

// Stopped or killed before any space came back, meltra finds the session
// that it had closed still recording in the state file's session, with its
// end in the state word: it finishes the close instead of resuming.
class SessionManagerFullDiskRestart : public SessionManagerFullDisk, public ::testing::WithParamInterface<int>
{
};

TEST_P(SessionManagerFullDiskRestart, SessionClosedWhileItsStateFileWasFullIsNotResumed)
{
    ASSERT_NO_FATAL_FAILURE(recordUntilTheDiskIsFull());
    const qint64 bytesAtClose = trendBytes();

    ASSERT_NO_FATAL_FAILURE(restartMeltraOnPartition(GetParam()));
    EXPECT_TRUE(meltra->output().contains("Starting SESSION MANAGER in state STATE_SESSION_ENDING."))
        << meltra->output().constData();
    ASSERT_NO_FATAL_FAILURE(expectStaysClosed(bytesAtClose));

    ASSERT_NO_FATAL_FAILURE(removeFiller());
    EXPECT_TRUE(nivra_test::waitFor([&] { return stateWordOnPartition() == int(meltra::STATE_NO_SESSION); }, 20000))
        << meltra->output().constData();
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionManagerFullDiskRestart, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Killed" : "Stopped");
                         });

TEST_F(SessionManagerProcess, SessionConfirmedWithUnderASecondLeftEnds)
{
    session::LoggingSession late;
    const QDateTime start = wholeSecondsFromNow(-10);
    describeSession(late, SESSION_NAME, start, QDateTime::currentDateTimeUtc().addMSecs(600));
    session::LoggingSession answer;
    ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, late, answer));
    ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_DONE, 20000)) << meltra->output().constData();
    EXPECT_TRUE(meltra->output().contains("reason to close: reached session timeout during active session"));
    EXPECT_TRUE(meltra->output().contains("Scheduling session finish with a delay of 2000msec."));
}

// The GUI and the web page show a recording session from their mirror of
// the session's status: while it records, only the record events tell it
// what was recorded. Each kind of record is watched alone, the other's
// period too long to come within the test.
TEST_F(SessionManagerProcess, TheSessionMirrorFollowsTheRecordEvents)
{
    const struct
    {
        const char* kind;
        int trendInterval;
        int demandInterval;
        ipc::IPC_MSG event;
        uint32_t (session::LoggingSession::*count)() const;
    } cases[] = {
        {"trend", 1, 900, ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED, &session::LoggingSession::getTrendRecordCount},
        {"demand", 900, 1, ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED,
         &session::LoggingSession::getDemandRecordCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        events.clear();
        session::LoggingSession wanted;
        describeSession(wanted, SESSION_NAME + QLatin1Char(' ') + QLatin1String(c.kind), wholeSecondsFromNow(0),
                        wholeSecondsFromNow(1800), c.demandInterval, c.trendInterval);
        session::LoggingSession answer;
        ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, wanted, answer));
        ASSERT_TRUE(nivra_test::waitFor([&] { return eventCount(c.event) >= 1; }, 20000)) << meltra->output().constData();

        // Mirrored as the GUI and the web page do, once it records: its
        // first value is the answer, and nothing changes the session's
        // state from then on.
        model::BufferTable mirror;
        mirror.mirror<ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS>();
        mirror.bind(client.get());
        ASSERT_TRUE(nivra_test::waitFor([] { return model::BufferTable::hasArrived<model::LoggingSessionBuffer>(); },
                                        20000));
        const auto mirrored = [&c] {
            thread::LockGuard guard(model::LoggingSessionBuffer::getClassLock());
            return (model::LoggingSessionBuffer::getInstance()->getData().*c.count)();
        };
        const uint32_t asked = mirrored();
        const int statusEvents = eventCount(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
        EXPECT_TRUE(nivra_test::waitFor([&] { return mirrored() >= asked + 2; }, 20000))
            << "held " << mirrored() << " after " << asked;
        EXPECT_EQ(statusEvents, eventCount(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED));
        mirror.release();

        ASSERT_TRUE(request(ipc::IPC_MSG_STOP_LOGGING_SESSION, answer));
        ASSERT_TRUE(waitForSessionState(session::SESSION_STATE_DONE, 20000)) << meltra->output().constData();
    }
}

} // namespace

namespace {

// The course of sessions through the session manager's states, one row per
// course: what lies on disk before meltra starts, what is done to it (and to
// the simulated DSP), and the states that meltra's log shows it passing
// through, across restarts of meltra.
class SessionManagerCourse;

struct Course
{
    const char* name;
    std::function<void(SessionManagerCourse&)> prepare;
    std::function<void(SessionManagerCourse&)> run;
    QStringList states;
};

void PrintTo(const Course& course, std::ostream* out)
{
    *out << course.name;
}

class SessionManagerCourse : public SessionManagerProcess, public ::testing::WithParamInterface<Course>
{
public:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startSimulator());
        if (GetParam().prepare) {
            ASSERT_NO_FATAL_FAILURE(GetParam().prepare(*this));
        }
        ASSERT_NO_FATAL_FAILURE(startMeltra(ENVIRONMENT));
    }

    // A DSP reset is waited out briefly.
    const QStringList ENVIRONMENT{QStringLiteral("MELTRA_DSP_REBOOT_WAIT_MSEC=100")};

    // meltra ended by `signalNumber` and started again on the same root.
    void restartMeltra(int signalNumber)
    {
        meltra->signal(signalNumber);
        ASSERT_TRUE(meltra->waitForExit(5000));
        earlierOutput += meltra->output();
        events.clear();
        ASSERT_NO_FATAL_FAILURE(startMeltra(ENVIRONMENT));
    }

    QByteArray wholeOutput() { return earlierOutput + meltra->output(); }

    // meltra stopped in order (a restart of its service): `whileStopped`
    // runs before it is started again.
    void stopAndStartMeltra(const std::function<void()>& whileStopped)
    {
        meltra->signal(SIGTERM);
        ASSERT_TRUE(meltra->waitForExit(5000));
        earlierOutput += meltra->output();
        events.clear();
        whileStopped();
        ASSERT_NO_FATAL_FAILURE(startMeltra(ENVIRONMENT));
        ASSERT_TRUE(nivra_test::waitFor([&] { return meltra->output().contains("Session re-start alignment is"); },
                                        20000))
            << wholeOutput().constData();
    }

    // The session's own record says `state`, as an earlier run's close that
    // marked it done left it.
    void overwriteRecordState(const QString& name, int32_t state)
    {
        QFile file(root(nivra::Common::SESSION_DIR + name + QLatin1Char('/') + session::FileDataStorage::s_sessionMeta));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(qint64(offsetof(session::META_SESSION_DATA, state))));
        ASSERT_EQ(qint64(sizeof(state)), file.write(reinterpret_cast<const char*>(&state), sizeof(state)));
    }

    // The states entered, in order, as the session manager logs each change.
    QStringList states()
    {
        static const QRegularExpression change(QStringLiteral("Session manager state changes from \\w+ to (\\w+)\\."));
        QStringList found;
        auto it = change.globalMatch(QString::fromUtf8(wholeOutput()));
        while (it.hasNext())
            found << it.next().captured(1).mid(int(qstrlen("STATE_")));
        return found;
    }

    bool waitForState(const QString& state, int timeoutMs, int times = 1)
    {
        return nivra_test::waitFor([&] { return states().count(state) >= times; }, timeoutMs);
    }

    void startSession(const QString& name, int startIn, int endIn)
    {
        session::LoggingSession wanted;
        describeSession(wanted, name, wholeSecondsFromNow(startIn), wholeSecondsFromNow(endIn));
        session::LoggingSession answer;
        ASSERT_TRUE(request(ipc::IPC_MSG_START_LOGGING_SESSION, wanted, answer));
        ASSERT_EQ(name, answer.getName());
    }

    void waitForRecords(int trendEvents)
    {
        ASSERT_TRUE(nivra_test::waitFor(
            [&] { return eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED) >= trendEvents; }, 20000))
            << meltra->output().constData();
    }

    // A session that records its first table and is stopped and closed.
    void recordAndStop(const QString& name)
    {
        ASSERT_NO_FATAL_FAILURE(startSession(name, 0, 120));
        ASSERT_NO_FATAL_FAILURE(waitForRecords(1));
        session::LoggingSession answer;
        ASSERT_TRUE(request(ipc::IPC_MSG_STOP_LOGGING_SESSION, answer));
        ASSERT_TRUE(waitForState(QStringLiteral("NO_SESSION"), 5000, 2));
    }

    // A stopped session's overview sent back, as the GUI does: meltra holds
    // the session open for review.
    void sendOverviewBack(const QString& name, session::SESSION_OVERVIEW_MODIFICATION_DATA& overview,
                          session::LoggingSession& answer)
    {
        overview.name = name;
        std::memset(&overview.overview, 0x5A, sizeof(overview.overview));
        ASSERT_TRUE(request(ipc::IPC_MSG_MODIFY_SESSION_OVERVIEW, overview, answer));
    }

    // A session recorded, stopped and taken for review, then removed with a
    // DSP that answers `lateMs` late from then on.
    void removeReviewedSessionAnsweredLate(int lateMs)
    {
        ASSERT_NO_FATAL_FAILURE(recordAndStop(SESSION_NAME));
        session::SESSION_OVERVIEW_MODIFICATION_DATA overview;
        session::LoggingSession answer;
        ASSERT_NO_FATAL_FAILURE(sendOverviewBack(SESSION_NAME, overview, answer));
        ASSERT_TRUE(waitForState(QStringLiteral("SESSION_REVIEW"), 20000));
        ASSERT_TRUE(control(QStringLiteral("delay %1").arg(lateMs)));
        ASSERT_EQ(1, statusOf(ipc::IPC_MSG_REMOVE_SESSIONS, {SESSION_NAME}));
    }

    // The status of a request that only reports how it went.
    int statusOf(ipc::IPC_MSG id, const QStringList& names)
    {
        ipc::IpcMessage message(id, ipc::IPC_ORIGIN_CLIENT_VANTEL);
        message.appendSerialized(names);
        responses.clear();
        if (!client->sendRequestAsZmqMessage(message) ||
            !nivra_test::waitFor([&] { return !responses.isEmpty(); }, 3000) ||
            responses.first().getPayload().size() != int(sizeof(ipc::DEFAULT_RESPONSE)))
            return -1;
        ipc::DEFAULT_RESPONSE response;
        std::memcpy(&response, responses.first().getPayload().constData(), sizeof(response));
        return response.status;
    }

    void writeStateFile(meltra::SESSION_MANAGER_STATE state, const session::LoggingSession& stored)
    {
        QByteArray image;
        QDataStream stream(&image, QIODevice::WriteOnly);
        stream.setVersion(nivra::DATA_STREAM_VERSION);
        stream << quint32(0xBABE) << quint32(21) << quint32(12) << qint32(state) << stored;
        root.writeFile(meltra::SessionManager::stateFilePath(), image);
    }

    int storedStateWord()
    {
        const QByteArray file = root.readFile(meltra::SessionManager::stateFilePath());
        return file.size() > 15 ? int(quint8(file.at(15))) : -1;
    }

    session::META_SESSION_DATA storedSessionMeta(const QString& name)
    {
        session::FileDataStorage storage;
        session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
        kova::KOVA_DSP_CONFIG dsp;
        kova::KOVA_DSP_PROBE_CONFIG probes;
        nivra_system::INSTRUMENT_CONFIG instrument;
        session::META_SESSION_DATA meta = session::DEFAULT_META_SESSION_DATA;
        if (storage.reopen(name, config, dsp, probes, instrument)) {
            storage.read(meta);
            storage.close();
        }
        return meta;
    }

    // `name`, removed at the request just answered, stays removed: for
    // `settleMs` no file of it comes back and neither the session manager
    // nor the storage logs an error (a silent DSP's is the request
    // manager's), and meltra holds it, done, with no session, in the state
    // file as published.
    void expectRemovedForGood(const QString& name, int settleMs)
    {
        const QString directory = root(nivra::Common::SESSION_DIR + name);
        EXPECT_FALSE(QFileInfo::exists(directory));
        const auto faulted = [&] {
            const std::string output = meltra->output().toStdString();
            return nivra_test::hasLine(output, "FATAL", "") ||
                   nivra_test::hasLine(output, "ERROR", nivra::loggers::SESSION_MANAGER) ||
                   nivra_test::hasLine(output, "ERROR", nivra::loggers::FILE_DATA_STORAGE);
        };
        EXPECT_FALSE(nivra_test::waitFor([&] { return QFileInfo::exists(directory) || faulted(); }, settleMs))
            << meltra->output().constData();
        EXPECT_EQ(int(meltra::STATE_NO_SESSION), storedStateWord());
        session::LoggingSession published;
        lastSession(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, published);
        EXPECT_EQ(name, published.getName());
        EXPECT_EQ(session::SESSION_STATE_DONE, published.getState());
    }

    // Seconds between the first log line holding `from` and the first later
    // line holding `to`, by the log's own clock.
    double secondsBetween(const QByteArray& from, const QByteArray& to)
    {
        static const QRegularExpression stamp(QStringLiteral("\\[([0-9.]+) sec\\]"));
        const QList<QByteArray> lines = meltra->output().split('\n');
        double start = -1;
        for (const QByteArray& line : lines) {
            const double at = stamp.match(QString::fromUtf8(line)).captured(1).toDouble();
            if (start < 0 && line.contains(from))
                start = at;
            else if (start >= 0 && line.contains(to))
                return at - start;
        }
        return -1;
    }

    QByteArray earlierOutput;
};

TEST_P(SessionManagerCourse, PassesThroughItsStates)
{
    ASSERT_NO_FATAL_FAILURE(GetParam().run(*this));
    EXPECT_EQ(GetParam().states, states()) << wholeOutput().constData();
}

const QString STORED = QStringLiteral("Stored");

// A closed session with one trend record, as a finished session lies on disk.
void storeSession(const QString& name)
{
    session::FileDataStorage storage;
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    config.name = name;
    config.timing.setStartAndEndTime(wholeSecondsFromNow(-600), wholeSecondsFromNow(-300));
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    ASSERT_TRUE(storage.create(name, config, dsp, probes, instrument));
    kova::KOVA_TREND_ENERGY record;
    std::memset(&record, 0, sizeof(record));
    record.begin = session::toKovaDateTime(wholeSecondsFromNow(-600));
    record.end = session::toKovaDateTime(wholeSecondsFromNow(-599));
    record.interval = 1;
    ASSERT_EQ(session::IDataStorage::APPEND_OK, storage.append(record));
    ASSERT_TRUE(storage.close());
}

// A session recorded, stopped, taken for review and removed, and the next
// one recording.
const QStringList REVIEWED_REMOVED_NEXT_RECORDS{"NO_SESSION",     "SESSION_STARTING", "SESSION_ACTIVE",
                                                "SESSION_ENDING", "NO_SESSION",       "SESSION_REVIEW",
                                                "SESSION_ENDING", "NO_SESSION",       "SESSION_STARTING",
                                                "SESSION_ACTIVE"};

const Course COURSES[] = {
    {"NoStateFileAndAConfiguration",
     nullptr,
     [](SessionManagerCourse& t) {
         session::LoggingSession prepared;
         describeSession(prepared, QStringLiteral("Next"), wholeSecondsFromNow(60), wholeSecondsFromNow(600));
         session::LoggingSession answer;
         ASSERT_TRUE(t.request(ipc::IPC_MSG_SET_SESSION_CONFIG, prepared, answer));
         EXPECT_EQ(QStringLiteral("Next"), answer.getName());
         EXPECT_EQ(7, t.storedStateWord());
         // A change of a session that is not stored: the reopen fails.
         session::SESSION_MODIFICATION_DATA missing = {QStringLiteral("Missing"), QStringLiteral("x"), 1.0f};
         ASSERT_TRUE(t.request(ipc::IPC_MSG_MODIFY_SESSION_FIELDS, missing, answer));
         EXPECT_TRUE(t.wholeOutput().contains("Session with filename \"Missing\" could not be reopen."));
         EXPECT_TRUE(t.wholeOutput().contains("Modifying session with filename \"Missing\" in wrong state: "
                                              "STATE_NO_SESSION."));
     },
     {"NO_SESSION"}},

    {"ReviewedSessionGivesWayToAConfigurationAndAStart",
     [](SessionManagerCourse&) { storeSession(STORED); },
     [](SessionManagerCourse& t) {
         session::SESSION_MODIFICATION_DATA change = {STORED, QStringLiteral("changed"), 0.5f};
         session::LoggingSession answer;
         ASSERT_TRUE(t.request(ipc::IPC_MSG_MODIFY_SESSION_FIELDS, change, answer));
         EXPECT_EQ(QStringLiteral("changed"), answer.getDescription());
         session::LoggingSession prepared;
         describeSession(prepared, QStringLiteral("Next"), wholeSecondsFromNow(60), wholeSecondsFromNow(600));
         ASSERT_TRUE(t.request(ipc::IPC_MSG_SET_SESSION_CONFIG, prepared, answer));
         ASSERT_TRUE(t.request(ipc::IPC_MSG_MODIFY_SESSION_FIELDS, change, answer));
         ASSERT_NO_FATAL_FAILURE(t.startSession(SESSION_NAME, 0, 120));
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_ACTIVE"), 20000));
     },
     {"NO_SESSION", "SESSION_REVIEW", "NO_SESSION", "SESSION_REVIEW", "SESSION_STARTING", "SESSION_ACTIVE"}},

    {"SessionWhoseFilesCannotBeCreatedIsNotStarted",
     [](SessionManagerCourse& t) {
         // A directory of that name with records and a damaged configuration.
         t.root.writeFile(nivra::Common::SESSION_DIR + SESSION_NAME + QStringLiteral("/configuration.bin"), "damaged");
         t.root.writeFile(nivra::Common::SESSION_DIR + SESSION_NAME + QStringLiteral("/trend.bin"), QByteArray(680, 'x'));
     },
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.startSession(SESSION_NAME, 0, 120));
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 5000, 2));
         EXPECT_TRUE(t.wholeOutput().contains("Could not create a session with filename \"ES Test 1\"."));
         EXPECT_EQ(QByteArray(680, 'x'), t.root.readFile(nivra::Common::SESSION_DIR + SESSION_NAME + QStringLiteral("/trend.bin")));
     },
     {"NO_SESSION", "SESSION_STARTING", "NO_SESSION"}},

    {"StartedNowRecordsUntilStopped",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.recordAndStop(SESSION_NAME));
         EXPECT_EQ(3, t.storedSessionMeta(SESSION_NAME).state);
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_ACTIVE", "SESSION_ENDING", "NO_SESSION"}},

    {"PendingThenActiveUntilItsPlannedEnd",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.startSession(SESSION_NAME, 3, 6));
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 15000, 2)) << t.wholeOutput().constData();
         EXPECT_TRUE(t.wholeOutput().contains("reason to close: reached session timeout during active session"));
         EXPECT_TRUE(t.wholeOutput().contains("Scheduling session finish with a delay of 2000msec."));
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_PENDING", "SESSION_ACTIVE", "SESSION_ENDING", "NO_SESSION"}},

    // The requests that went unanswered are not owed any more: the DSP's
    // answer to the next start is taken for that start.
    {"DspSilentThroughStartCloseAndFinishThenAnsweringTheNextStart",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.waitForBuffersFilled());
         ASSERT_TRUE(t.control(QStringLiteral("silent 1")));
         ASSERT_NO_FATAL_FAILURE(t.startSession(SESSION_NAME, 0, 120));
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 15000, 2)) << t.wholeOutput().constData();
         EXPECT_TRUE(t.wholeOutput().contains("Stopping the session initialization and start."));
         EXPECT_TRUE(t.wholeOutput().contains("Stopping the session ending process."));
         // Neither wait ends before its 3 s.
         EXPECT_GE(t.secondsBetween("trend interval: 1sec.", "Stopping the session initialization"), 3.0);
         EXPECT_GE(t.secondsBetween("trend interval: 0sec.", "Stopping the session ending process"), 3.0);
         // It recorded nothing and is gone.
         EXPECT_FALSE(QFileInfo::exists(t.sessionPath()));

         ASSERT_TRUE(t.control(QStringLiteral("silent 0")));
         ASSERT_NO_FATAL_FAILURE(t.startSession(QStringLiteral("Next"), 0, 120));
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_ACTIVE"), 20000)) << t.wholeOutput().constData();
         ASSERT_NO_FATAL_FAILURE(t.waitForRecords(1));
         EXPECT_FALSE(t.wholeOutput().contains("Passing over the DSP's answer")) << t.wholeOutput().constData();
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_ENDING", "NO_SESSION", "SESSION_STARTING", "SESSION_ACTIVE"}},

    {"RemovingTheRecordingSessionEndsItThroughItsCloseAndKeepsIt",
     [](SessionManagerCourse&) { storeSession(STORED); },
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.startSession(SESSION_NAME, 0, 120));
         ASSERT_NO_FATAL_FAILURE(t.waitForRecords(1));
         // Recording and then ending: the storage keeps the open session,
         // so nothing of the list goes.
         EXPECT_EQ(0, t.statusOf(ipc::IPC_MSG_REMOVE_SESSIONS, {SESSION_NAME, STORED}));
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_ENDING"), 20000));
         EXPECT_EQ(0, t.statusOf(ipc::IPC_MSG_REMOVE_SESSIONS, {SESSION_NAME}));
         EXPECT_TRUE(QFileInfo::exists(t.root(nivra::Common::SESSION_DIR + STORED)));
         // It ends as any closed session does: the DSP's answer, then the finish.
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 5000, 2)) << t.wholeOutput().constData();
         EXPECT_TRUE(t.wholeOutput().contains("Scheduling session finish with a delay of 1000msec."));
         EXPECT_FALSE(t.wholeOutput().contains("for its removal"));
         ASSERT_TRUE(t.waitForSessionState(session::SESSION_STATE_DONE, 20000));
         session::LoggingSession done;
         t.lastSession(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, done);
         EXPECT_EQ(session::SESSION_STATE_DONE, done.getState());
         EXPECT_GE(done.getTrendRecordCount(), 1u);
         EXPECT_EQ(3, t.storedSessionMeta(SESSION_NAME).state);
         EXPECT_GE(QFileInfo(t.sessionPath(session::FileDataStorage::s_trend)).size(), 680);
         // Ended, it is removed like any stored session.
         EXPECT_EQ(1, t.statusOf(ipc::IPC_MSG_REMOVE_SESSIONS, {SESSION_NAME, STORED}));
         EXPECT_FALSE(QFileInfo::exists(t.sessionPath()));
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_ACTIVE", "SESSION_ENDING", "NO_SESSION"}},

    {"RemovingTheSessionUnderReviewAfterItsStopRemovesItAtOnce",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.recordAndStop(SESSION_NAME));
         session::SESSION_OVERVIEW_MODIFICATION_DATA overview;
         session::LoggingSession answer;
         ASSERT_NO_FATAL_FAILURE(t.sendOverviewBack(SESSION_NAME, overview, answer));
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_REVIEW"), 20000));
         EXPECT_EQ(1, t.statusOf(ipc::IPC_MSG_REMOVE_SESSIONS, {SESSION_NAME}));
         // Past the DSP's answer to the close and a finish after it.
         ASSERT_NO_FATAL_FAILURE(t.expectRemovedForGood(SESSION_NAME, 2500));
         // Nothing is held any more: the next session starts.
         ASSERT_NO_FATAL_FAILURE(t.startSession(QStringLiteral("Next"), 0, 120));
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_ACTIVE"), 5000, 2));
     },
     REVIEWED_REMOVED_NEXT_RECORDS},

    // The DSP answers the close of the removed session late, after meltra
    // has taken the next start: that start waits for its own answer.
    {"AStartAfterRemovingTheReviewedSessionWaitsForItsOwnAnswer",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.removeReviewedSessionAnsweredLate(300));
         ASSERT_NO_FATAL_FAILURE(t.startSession(QStringLiteral("Next"), 0, 120));
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_ACTIVE"), 5000, 2)) << t.wholeOutput().constData();
         EXPECT_GE(t.secondsBetween("Storage was created for session with file/name: Next",
                                    "to STATE_SESSION_ACTIVE."),
                   0.3)
             << t.wholeOutput().constData();
     },
     REVIEWED_REMOVED_NEXT_RECORDS},

    // Its own answer never comes: the time-out ends that start.
    {"AStartAfterRemovingTheReviewedSessionEndsWhenItsOwnAnswerIsLost",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.removeReviewedSessionAnsweredLate(400));
         // The DSP has the close's request; it answers nothing after it.
         ASSERT_TRUE(nivra_test::waitFor(
             [&] { return t.simulator.output().count("logging trend 0 demand 0") >= 2; }, 20000));
         ASSERT_TRUE(t.control(QStringLiteral("silent 1")));
         ASSERT_NO_FATAL_FAILURE(t.startSession(QStringLiteral("Next"), 0, 120));
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 10000, 4)) << t.wholeOutput().constData();
         EXPECT_TRUE(t.wholeOutput().contains("Stopping the session initialization and start."));
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_ACTIVE", "SESSION_ENDING", "NO_SESSION", "SESSION_REVIEW",
      "SESSION_ENDING", "NO_SESSION", "SESSION_STARTING", "SESSION_ENDING", "NO_SESSION"}},

    {"KilledWhileEndingIsFinishedAtTheNextStart",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.startSession(SESSION_NAME, 0, 120));
         ASSERT_NO_FATAL_FAILURE(t.waitForRecords(1));
         ASSERT_NO_FATAL_FAILURE(t.waitForBuffersFilled());
         ASSERT_TRUE(t.control(QStringLiteral("silent 1")));
         session::LoggingSession answer;
         ASSERT_TRUE(t.request(ipc::IPC_MSG_STOP_LOGGING_SESSION, answer));
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_ENDING"), 20000));
         ASSERT_TRUE(t.control(QStringLiteral("silent 0")));
         ASSERT_NO_FATAL_FAILURE(t.restartMeltra(SIGKILL));
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 8000, 2)) << t.wholeOutput().constData();
         // Finished on disk and in the state file, and the instrument records again.
         EXPECT_EQ(3, t.storedSessionMeta(SESSION_NAME).state);
         EXPECT_TRUE(nivra_test::waitFor([&] { return t.storedStateWord() == 7; }, 20000));
         ASSERT_NO_FATAL_FAILURE(t.startSession(QStringLiteral("Next"), 0, 120));
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_ACTIVE"), 5000, 2));
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_ACTIVE", "SESSION_ENDING", "SESSION_ENDING", "NO_SESSION",
      "SESSION_STARTING", "SESSION_ACTIVE"}},

    {"ReviewedSessionGetsItsOverviewAndIsLeftAtRestart",
     [](SessionManagerCourse&) { storeSession(STORED); },
     [](SessionManagerCourse& t) {
         session::SESSION_OVERVIEW_MODIFICATION_DATA overview;
         session::LoggingSession answer;
         ASSERT_NO_FATAL_FAILURE(t.sendOverviewBack(STORED, overview, answer));
         EXPECT_EQ(STORED, answer.getName());
         EXPECT_TRUE(t.wholeOutput().contains("Session overview was updated for session Stored"));
         const QByteArray written = t.root.readFile(nivra::Common::SESSION_DIR + STORED + QLatin1Char('/') +
                                                    session::FileDataStorage::s_overviewMeta);
         EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&overview.overview), sizeof(overview.overview)), written);
         ASSERT_NO_FATAL_FAILURE(t.restartMeltra(SIGTERM));
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 5000, 2));
         EXPECT_TRUE(QFileInfo::exists(t.root(nivra::Common::SESSION_DIR + STORED)));
     },
     {"NO_SESSION", "SESSION_REVIEW", "SESSION_REVIEW", "NO_SESSION"}},

    {"DspRestartWhileRecordingGoesOnInTheSameSession",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.startSession(SESSION_NAME, 0, 120));
         ASSERT_NO_FATAL_FAILURE(t.waitForRecords(1));
         ASSERT_TRUE(t.control(QStringLiteral("mute-until-reset 1")));
         for (int i = 0; i < 4; ++i)
             ASSERT_TRUE(t.client->postRequest(ipc::IPC_MSG_GET_DSP_STATUS));
         ASSERT_TRUE(nivra_test::waitFor(
             [&] { return t.meltra->output().count("Starting SESSION MANAGER in state") == 2; }, 10000))
             << t.wholeOutput().constData();
         const int before = t.eventCount(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED);
         ASSERT_NO_FATAL_FAILURE(t.waitForRecords(before + 2));
         EXPECT_FALSE(t.wholeOutput().contains("Could not restart a session"));
         session::LoggingSession answer;
         ASSERT_TRUE(t.request(ipc::IPC_MSG_STOP_LOGGING_SESSION, answer));
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 5000, 2));
         session::LoggingSession done;
         t.lastSession(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, done);
         EXPECT_EQ(uint32_t(QFileInfo(t.sessionPath(session::FileDataStorage::s_trend)).size() / 680),
                   done.getTrendRecordCount());
         EXPECT_GE(done.getTrendRecordCount(), uint32_t(before + 2));
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_ACTIVE", "SESSION_ENDING", "NO_SESSION"}},

    {"StoredActiveWithItsEndPassedIsClosed",
     [](SessionManagerCourse& t) {
         session::LoggingSession stored;
         describeSession(stored, SESSION_NAME, wholeSecondsFromNow(-60), wholeSecondsFromNow(0));
         t.writeStateFile(meltra::STATE_SESSION_ACTIVE, stored);
     },
     [](SessionManagerCourse& t) {
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 20000)) << t.wholeOutput().constData();
         EXPECT_TRUE(t.wholeOutput().contains("reason to close: no remaining session time after power on"));
     },
     {"SESSION_ACTIVE", "SESSION_ENDING", "NO_SESSION"}},

    {"StoredPendingWaitsForItsStart",
     [](SessionManagerCourse& t) {
         session::LoggingSession stored;
         describeSession(stored, SESSION_NAME, wholeSecondsFromNow(4), wholeSecondsFromNow(60));
         t.writeStateFile(meltra::STATE_SESSION_PENDING, stored);
     },
     [](SessionManagerCourse& t) {
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_ACTIVE"), 10000)) << t.wholeOutput().constData();
         ASSERT_NO_FATAL_FAILURE(t.waitForRecords(1));
     },
     {"SESSION_PENDING", "SESSION_ACTIVE"}},

    // Left by a power cut while the session was being taken up again: it is
    // taken up again, recording as before.
    {"StoredRestartingIsResumed",
     [](SessionManagerCourse& t) {
         session::LoggingSession stored;
         describeSession(stored, SESSION_NAME, wholeSecondsFromNow(-60), wholeSecondsFromNow(120));
         t.writeStateFile(meltra::STATE_SESSION_RESTARTING, stored);
     },
     [](SessionManagerCourse& t) {
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_ACTIVE"), 20000)) << t.wholeOutput().constData();
         ASSERT_NO_FATAL_FAILURE(t.waitForRecords(1));
         EXPECT_EQ(session::SESSION_STATE_ACTIVE, t.storedSessionMeta(SESSION_NAME).state);
         EXPECT_FALSE(t.wholeOutput().contains("in wrong state")) << t.wholeOutput().constData();
     },
     {"SESSION_RESTARTING", "SESSION_ACTIVE"}},
};

// What a PC's session directory shows of the session is its own record.
const Course STORED_RECORD_COURSES[] = {
    {"StoppedMeltraLeavesAPendingSessionPendingInItsRecord",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.startSession(SESSION_NAME, 2700, 5400));
         ASSERT_TRUE(t.waitForState(QStringLiteral("SESSION_PENDING"), 20000)) << t.wholeOutput().constData();
         EXPECT_EQ(session::SESSION_STATE_PENDING, t.storedSessionMeta(SESSION_NAME).state);
         ASSERT_NO_FATAL_FAILURE(t.stopAndStartMeltra([&] {
             EXPECT_EQ(session::SESSION_STATE_PENDING, t.storedSessionMeta(SESSION_NAME).state);
         }));
         EXPECT_EQ(session::SESSION_STATE_PENDING, t.storedSessionMeta(SESSION_NAME).state);
         // Marked done by the stop of an earlier run: the resume puts it right.
         ASSERT_NO_FATAL_FAILURE(t.stopAndStartMeltra([&] {
             ASSERT_NO_FATAL_FAILURE(t.overwriteRecordState(SESSION_NAME, session::SESSION_STATE_DONE));
         }));
         EXPECT_EQ(session::SESSION_STATE_PENDING, t.storedSessionMeta(SESSION_NAME).state);
         session::LoggingSession status;
         ASSERT_TRUE(t.request(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, status));
         EXPECT_EQ(session::SESSION_STATE_PENDING, status.getState());
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_PENDING", "SESSION_PENDING", "SESSION_PENDING"}},

    {"StoppedMeltraLeavesARecordingSessionRecordingInItsRecord",
     nullptr,
     [](SessionManagerCourse& t) {
         ASSERT_NO_FATAL_FAILURE(t.startSession(SESSION_NAME, 0, 120));
         ASSERT_NO_FATAL_FAILURE(t.waitForRecords(1));
         ASSERT_NO_FATAL_FAILURE(t.stopAndStartMeltra([&] {
             EXPECT_EQ(session::SESSION_STATE_ACTIVE, t.storedSessionMeta(SESSION_NAME).state);
             ASSERT_NO_FATAL_FAILURE(t.overwriteRecordState(SESSION_NAME, session::SESSION_STATE_DONE));
         }));
         EXPECT_EQ(session::SESSION_STATE_ACTIVE, t.storedSessionMeta(SESSION_NAME).state);
         // Stopped by the user, it is done.
         session::LoggingSession answer;
         ASSERT_TRUE(t.request(ipc::IPC_MSG_STOP_LOGGING_SESSION, answer));
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 20000, 2)) << t.wholeOutput().constData();
         EXPECT_EQ(session::SESSION_STATE_DONE, t.storedSessionMeta(SESSION_NAME).state);
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_ACTIVE", "SESSION_ACTIVE", "SESSION_ENDING", "NO_SESSION"}},

    // Started before a study was chosen: study type 0, whose name prefix is
    // empty.
    {"ASessionOfNoStudyIsListedAndRemovedAsAnyOther",
     nullptr,
     [](SessionManagerCourse& t) {
         QString name;
         ASSERT_TRUE(session::FileDataStorage::generateSessionName(nivra_system::studyTypeShortText(0), name));
         ASSERT_EQ(QStringLiteral(".001"), name);
         session::LoggingSession wanted;
         describeSession(wanted, name, wholeSecondsFromNow(0), wholeSecondsFromNow(120));
         kova::KOVA_DSP_CONFIG dsp = wanted.getDspConfig();
         dsp.studyType = 0;
         wanted.setDspConfig(dsp);
         session::LoggingSession answer;
         ASSERT_TRUE(t.request(ipc::IPC_MSG_START_LOGGING_SESSION, wanted, answer));
         ASSERT_NO_FATAL_FAILURE(t.waitForRecords(1));
         ASSERT_TRUE(t.request(ipc::IPC_MSG_STOP_LOGGING_SESSION, answer));
         ASSERT_TRUE(t.waitForState(QStringLiteral("NO_SESSION"), 20000, 2)) << t.wholeOutput().constData();

         session::FileDataStorage storage;
         QList<QString> names;
         ASSERT_TRUE(storage.getSessionNames(names));
         EXPECT_EQ(QList<QString>{name}, names);
         EXPECT_EQ(session::SESSION_STATE_DONE, t.storedSessionMeta(name).state);
         EXPECT_EQ(1, t.statusOf(ipc::IPC_MSG_REMOVE_SESSIONS, {name}));
         EXPECT_FALSE(QFileInfo::exists(t.root(nivra::Common::SESSION_DIR + name)));
         // The names that are no session stay refused.
         for (const QString& refused : {QStringLiteral("."), QStringLiteral("..")})
             EXPECT_EQ(0, t.statusOf(ipc::IPC_MSG_REMOVE_SESSIONS, {refused})) << refused.toStdString();
         EXPECT_TRUE(QFileInfo::exists(t.root(nivra::Common::SESSION_DIR)));
     },
     {"NO_SESSION", "SESSION_STARTING", "SESSION_ACTIVE", "SESSION_ENDING", "NO_SESSION"}},
};

INSTANTIATE_TEST_SUITE_P(Records, SessionManagerCourse, ::testing::ValuesIn(STORED_RECORD_COURSES),
                         [](const ::testing::TestParamInfo<Course>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Courses, SessionManagerCourse, ::testing::ValuesIn(COURSES),
                         [](const ::testing::TestParamInfo<Course>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The session manager alone in the test process, with no server, no DSP and
// no status manager: the paths that touch neither.
class SessionManagerAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.reset(new QCoreApplication(g_argc, g_argv));
        manager = meltra::SessionManager::createInstance();
    }

    void TearDown() override
    {
        meltra::SessionManager::reset();
        app.reset();
    }

    QByteArray stateFile() const { return root.readFile(meltra::SessionManager::stateFilePath()); }

    nivra_test::TempRoot root;
    std::unique_ptr<QCoreApplication> app;
    meltra::SessionManager* manager = nullptr;
};

TEST_F(SessionManagerAlone, RequestsBeforeTheStateFileWasReadLeaveItAsItIs)
{
    // A recording session as a power-off left it.
    session::LoggingSession kept;
    describeSession(kept, QStringLiteral("Kept"), wholeSecondsFromNow(-60), wholeSecondsFromNow(600));
    QByteArray image;
    {
        QDataStream stream(&image, QIODevice::WriteOnly);
        stream.setVersion(nivra::DATA_STREAM_VERSION);
        stream << quint32(0xBABE) << quint32(21) << quint32(12) << qint32(meltra::STATE_SESSION_ACTIVE) << kept;
    }
    root.writeFile(meltra::SessionManager::stateFilePath(), image);
    root.writeFile(nivra::Common::SESSION_DIR + QStringLiteral("Kept/configuration.bin"), "x");

    nivra_test::LogCapture log;
    session::LoggingSession other;
    describeSession(other, QStringLiteral("Other"), wholeSecondsFromNow(10), wholeSecondsFromNow(600));
    manager->closeSession(QStringLiteral("reset state requested by IPC client IPC_ORIGIN_CLIENT_VANTEL"), false, false);
    manager->setNewSessionConfig(other);
    manager->startNewSession(other);
    manager->modifyLoggingSession({QStringLiteral("Kept"), QStringLiteral("changed"), 1.0f});
    session::SESSION_OVERVIEW_MODIFICATION_DATA overview;
    overview.name = QStringLiteral("Kept");
    manager->modifyLoggingSessionOverview(overview);
    EXPECT_EQ(image, stateFile());
    EXPECT_EQ(meltra::STATE_START, manager->getState());
    EXPECT_TRUE(log.contains("Modifying session with filename \"\" in wrong state: STATE_START."));
    EXPECT_TRUE(log.contains("Request to start a session with filename \"\" in wrong state: STATE_START."));

    // Read back as written, and written again byte for byte.
    manager->loadFromStateFile(meltra::SessionManager::stateFilePath());
    EXPECT_EQ(meltra::STATE_SESSION_ACTIVE, manager->getState());
    EXPECT_EQ(QStringLiteral("Kept"), manager->getLoggingSession().getName());
    manager->saveToStateFile(meltra::SessionManager::stateFilePath());
    EXPECT_EQ(image, stateFile());
}

TEST_F(SessionManagerAlone, OnlyTheConfigurationAnswerStopsTheResponseTimer)
{
    // The configuration buffers share the client: their answers arrive
    // while the session manager waits for its own.
    nivra_test::LogCapture log;
    manager->startResponseTimer();
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_GET_DSP_CONFIG, ipc::IPC_MSG_GET_DSP_PROBE_INFO,
                            ipc::IPC_MSG_GET_INSTRUMENT_CONFIG})
        manager->processIpcResponse(ipc::IpcMessage(id, ipc::IPC_ORIGIN_SERVER_MELTRA));
    EXPECT_TRUE(
        nivra_test::waitFor([&] { return log.contains("An unexpected IPC response timeout was received."); }, 8000));

    log.clear();
    manager->startResponseTimer();
    manager->processIpcResponse(ipc::IpcMessage(ipc::IPC_MSG_SET_DSP_CONFIG, ipc::IPC_ORIGIN_SERVER_MELTRA));
    nivra_test::waitFor([] { return false; }, meltra::SessionManager::RESPONSE_TIMEOUT_MSEC + 500);
    EXPECT_FALSE(log.contains("An unexpected IPC response timeout was received."));
}

// A close can schedule more than one finish (a stop that came twice, an
// answer and a time-out); the first ends the close. One still waiting must
// not end a later session that is ending when it comes: here the stored
// session, once finished, is taken for review and removed, and the next
// session is started and stopped before the leftover finish runs.
TEST_F(SessionManagerAlone, AFinishLeftFromAnEndedCloseLeavesTheNextSessionAlone)
{
    storeSession(STORED);
    // Its requests wait for a server that never comes.
    manager->initialize();
    manager->loadFromStateFile(meltra::SessionManager::stateFilePath());
    session::SESSION_OVERVIEW_MODIFICATION_DATA overview;
    overview.name = STORED;
    std::memset(&overview.overview, 0x5A, sizeof(overview.overview));
    manager->modifyLoggingSessionOverview(overview);
    ASSERT_EQ(meltra::STATE_SESSION_REVIEW, manager->getState());

    manager->closeSession(QStringLiteral("requested by IPC client IPC_ORIGIN_CLIENT_VANTEL"), false, false);
    ipc::IpcMessage answer(ipc::IPC_MSG_SET_DSP_CONFIG, ipc::IPC_ORIGIN_SERVER_MELTRA);
    answer.appendData(kova::DEFAULT_DSP_CONFIG);
    manager->processIpcResponse(answer);
    manager->finishSessionClosing();
    ASSERT_EQ(meltra::STATE_NO_SESSION, manager->getState());

    manager->modifyLoggingSessionOverview(overview);
    ASSERT_EQ(meltra::STATE_SESSION_REVIEW, manager->getState());
    EXPECT_TRUE(manager->removeSessions({STORED}));
    session::LoggingSession next;
    describeSession(next, QStringLiteral("Next"), wholeSecondsFromNow(0), wholeSecondsFromNow(120));
    manager->startNewSession(next);
    manager->closeSession(QStringLiteral("requested by IPC client IPC_ORIGIN_CLIENT_VANTEL"), false, false);
    ASSERT_EQ(meltra::STATE_SESSION_ENDING, manager->getState());

    // Past the leftover finish, short of the close's own response time-out.
    EXPECT_FALSE(nivra_test::waitFor([&] { return manager->getState() != meltra::STATE_SESSION_ENDING; },
                                     meltra::SessionManager::RESPONSE_TIMEOUT_MSEC - 1000));
    EXPECT_EQ(QStringLiteral("Next"), manager->getLoggingSession().getName());
    EXPECT_NE(session::SESSION_STATE_DONE, manager->getLoggingSession().getState());
}

// The clock the session manager reads, held where a test puts it.
QDateTime g_heldNow;
QDateTime heldNow()
{
    return g_heldNow;
}

// A session recording when the power went off is resumed only with more
// than a second of it left; with a second or less it is closed at once.
TEST_F(SessionManagerAlone, AResumedSessionNeedsMoreThanASecondLeft)
{
    const QDateTime end = wholeSecondsFromNow(600);
    const struct
    {
        const char* name;
        int msecsLeft;
        meltra::SESSION_MANAGER_STATE after;
    } cases[] = {
        {"One second left", 1000, meltra::STATE_SESSION_ENDING},
        {"Just over a second left", 1001, meltra::STATE_SESSION_ACTIVE},
    };
    session::setNowFunction(&heldNow);
    struct GivenBack
    {
        ~GivenBack() { session::setNowFunction(nullptr); }
    } clock;
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        session::LoggingSession stored;
        describeSession(stored, name, end.addSecs(-60), end);
        QByteArray image;
        {
            QDataStream stream(&image, QIODevice::WriteOnly);
            stream.setVersion(nivra::DATA_STREAM_VERSION);
            stream << quint32(0xBABE) << quint32(21) << quint32(12) << qint32(meltra::STATE_SESSION_ACTIVE) << stored;
        }
        root.writeFile(meltra::SessionManager::stateFilePath(), image);
        g_heldNow = end.addMSecs(-c.msecsLeft);
        meltra::SessionManager::reset();
        manager = meltra::SessionManager::createInstance();
        // Its requests wait for a server that never comes.
        manager->initialize();
        manager->loadFromStateFile(meltra::SessionManager::stateFilePath());
        nivra_test::LogCapture log;
        manager->restartSessionAfterPowerOff();
        EXPECT_EQ(c.after, manager->getState()) << c.name << '\n' << log.dump();
        EXPECT_EQ(c.after == meltra::STATE_SESSION_ENDING,
                  log.contains("reason to close: no remaining session time after power on"))
            << c.name << '\n' << log.dump();
    }
    meltra::SessionManager::reset();
    manager = meltra::SessionManager::createInstance();
}

TEST_F(SessionManagerAlone, StateFilesThatCannotBeUsedGiveDefaults)
{
    const struct
    {
        const char* what;
        quint32 magic;
        quint32 format;
        qint32 state;
        bool wholeHeader;
        meltra::SESSION_MANAGER_STATE loaded;
    } cases[] = {
        {"status file's format", 0xBABE, 16, 4, true, meltra::STATE_NO_SESSION},
        {"state out of range", 0xBABE, 21, 9, true, meltra::STATE_START},
        {"negative state", 0xBABE, 21, -1, true, meltra::STATE_START},
        {"cut after the header", 0xBABE, 21, 0, false, meltra::STATE_START},
    };
    for (const auto& c : cases) {
        QByteArray image;
        {
            QDataStream stream(&image, QIODevice::WriteOnly);
            stream.setVersion(nivra::DATA_STREAM_VERSION);
            stream << c.magic << c.format << quint32(12);
            if (c.wholeHeader)
                stream << c.state;
        }
        root.writeFile(meltra::SessionManager::stateFilePath(), image);
        meltra::SessionManager::reset();
        manager = meltra::SessionManager::createInstance();
        manager->loadFromStateFile(meltra::SessionManager::stateFilePath());
        EXPECT_EQ(c.loaded, manager->getState()) << c.what;
    }
    // A missing file: defaults, stored at once.
    QFile::remove(root(meltra::SessionManager::stateFilePath()));
    meltra::SessionManager::reset();
    manager = meltra::SessionManager::createInstance();
    nivra_test::LogCapture log;
    manager->loadFromStateFile(meltra::SessionManager::stateFilePath());
    EXPECT_TRUE(log.contains("Setting default session manager state values."));
    EXPECT_EQ(meltra::STATE_NO_SESSION, manager->getState());
    EXPECT_EQ(7, int(quint8(stateFile().at(15))));
}

TEST_F(SessionManagerAlone, AStoredSessionThatCannotBeReadIsNotRewritten)
{
    manager->loadFromStateFile(meltra::SessionManager::stateFilePath());
    const QString directory = nivra::Common::SESSION_DIR + QStringLiteral("Broken");
    root.writeFile(directory + QStringLiteral("/configuration.bin"), "damaged");

    nivra_test::LogCapture log;
    manager->modifyLoggingSession({QStringLiteral("Broken"), QStringLiteral("new"), 2.0f});
    EXPECT_TRUE(log.contains("Session with filename \"Broken\" could not be reopen."));
    EXPECT_EQ(meltra::STATE_NO_SESSION, manager->getState());
    EXPECT_EQ(QByteArray("damaged"), root.readFile(directory + QStringLiteral("/configuration.bin")));
    EXPECT_EQ(QStringList{QStringLiteral("configuration.bin")}, QDir(root(directory)).entryList(QDir::Files));
}

TEST_F(SessionManagerAlone, NamesFromRequestsNeverBecomePathsOutsideTheSessions)
{
    manager->loadFromStateFile(meltra::SessionManager::stateFilePath());
    session::LoggingSession prepared;
    describeSession(prepared, QStringLiteral("Prepared"), wholeSecondsFromNow(10), wholeSecondsFromNow(600));
    manager->setNewSessionConfig(prepared);
    for (const QString& name : {QStringLiteral("../escape"), QStringLiteral(".."), QStringLiteral("a/../../escape"),
                                QStringLiteral("/tmp")}) {
        session::LoggingSession request;
        describeSession(request, name, wholeSecondsFromNow(10), wholeSecondsFromNow(600));
        manager->startNewSession(request);
        manager->setNewSessionConfig(request);
        manager->modifyLoggingSession({name, QStringLiteral("x"), 1.0f});
        EXPECT_EQ(meltra::STATE_NO_SESSION, manager->getState()) << name.toStdString();
        EXPECT_EQ(QStringLiteral("Prepared"), manager->getLoggingSession().getName()) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/escape"))));
    EXPECT_TRUE(QDir(root(nivra::Common::SESSION_DIR)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(SessionManagerAlone, RefusedRequestsKeepTheHeldSessionAndSayWhy)
{
    manager->loadFromStateFile(meltra::SessionManager::stateFilePath());
    session::LoggingSession prepared;
    describeSession(prepared, QStringLiteral("Prepared"), wholeSecondsFromNow(10), wholeSecondsFromNow(600));
    manager->setNewSessionConfig(prepared);

    const struct
    {
        const char* name;
        int durationSeconds;
        const char* startRefusal;
        const char* configRefusal;
    } cases[] = {
        {"", 600, "Request to start a session with empty filename.",
         "Request to set a session config with empty filename."},
        {"Short", 0, "Request to start a session with filename \"Short\" with invalid duration: 0 sec.",
         "Request to set a session config with filename \"Short\" with invalid duration: 0 sec."},
        {"a:b", 600, "Request to start a session with invalid filename \"a:b\".",
         "Request to set a session config with invalid filename \"a:b\"."},
    };
    for (const auto& c : cases) {
        session::LoggingSession request;
        describeSession(request, QString::fromUtf8(c.name), wholeSecondsFromNow(10),
                        wholeSecondsFromNow(10 + c.durationSeconds));
        nivra_test::LogCapture log;
        manager->startNewSession(request);
        manager->setNewSessionConfig(request);
        EXPECT_TRUE(log.contains(c.startRefusal)) << c.name << log.dump();
        EXPECT_TRUE(log.contains(c.configRefusal)) << c.name << log.dump();
        EXPECT_EQ(meltra::STATE_NO_SESSION, manager->getState()) << c.name;
        EXPECT_EQ(QStringLiteral("Prepared"), manager->getLoggingSession().getName()) << c.name;
    }

    // A stored session that is there but cannot be one is refused for what
    // it is, not reported missing: a link, a plain file, a name that is no
    // session name.
    const QString sessions = root(nivra::Common::SESSION_DIR);
    QDir().mkpath(root(QStringLiteral("/elsewhere")));
    ASSERT_TRUE(QFile::link(root(QStringLiteral("/elsewhere")), sessions + QStringLiteral("Linked")));
    root.writeFile(nivra::Common::SESSION_DIR + QStringLiteral("Plain"), "x");
    for (const char* name : {"Linked", "Plain"}) {
        nivra_test::LogCapture log;
        manager->modifyLoggingSession({QString::fromUtf8(name), QStringLiteral("x"), 1.0f});
        EXPECT_TRUE(log.contains(QStringLiteral("Session \"%1\" is not a session directory, it is not opened.")
                                     .arg(QString::fromUtf8(name))))
            << log.dump();
        EXPECT_FALSE(log.contains("does not exist")) << log.dump();
    }
    nivra_test::LogCapture log;
    session::FileDataStorage storage;
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dsp;
    kova::KOVA_DSP_PROBE_CONFIG probes;
    nivra_system::INSTRUMENT_CONFIG instrument;
    EXPECT_FALSE(storage.reopen(QStringLiteral(".."), config, dsp, probes, instrument));
    EXPECT_TRUE(log.contains("Session name \"..\" is not valid, it is not opened.")) << log.dump();
    EXPECT_FALSE(log.contains("does not exist")) << log.dump();
}

} // namespace
