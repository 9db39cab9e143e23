// What the session manager publishes when it starts with the DSP: a
// program that subscribed beforehand and asks nothing learns the session's
// state from that event alone. The DSP is scripted at the messaging level
// and never answers the session's own logging configuration, so no later
// change publishes the state in its place.

#include "ipc/ipcendpoints.h"
#include "meltra/sessionmanager.h"
#include "meltra/statusmanager.h"
#include "meltraharness.h"
#include "nivra/datastreamversion.h"
#include "session/loggingsession.h"
#include "session/sessiontiming.h"
#include "support/logcapture.h"
#include "support/recordimage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QDataStream>
#include <QDateTime>

#include <cstring>

using meltra_test::MeltraHarness;
using nivra_test::imageOf;

namespace {

QDateTime wholeSecondsFromNow(int seconds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch((now / 1000 + seconds) * 1000, Qt::UTC);
}

// A DSP that answers every start-up request and no request of the session
// manager's.
bool answerStartUp(const ipc::IpcMessage& request, QByteArray& payload)
{
    if (request.getOrigin() == ipc::IPC_ORIGIN_CLIENT_SESSION_MANAGER)
        return false;
    switch (request.getId()) {
    case ipc::IPC_MSG_GET_DSP_STATUS: {
        kova::KOVA_DSP_STATUS status;
        std::memset(&status, 0, sizeof(status));
        std::strcpy(status.version, "SCRIPT 2.0");
        payload = imageOf(status);
        return true;
    }
    case ipc::IPC_MSG_GET_DSP_DATE_AND_TIME: {
        const kova::KOVA_DATE_TIME valid = {12u, 500000u};
        payload = imageOf(valid);
        return true;
    }
    case ipc::IPC_MSG_SET_DSP_DATE_AND_TIME:
    case ipc::IPC_MSG_SET_DSP_CONFIG:
        payload = request.getPayload();
        return true;
    case ipc::IPC_MSG_GET_DEVICE_INFO: {
        kova::KOVA_RES_GET_DEVICE_INFO info;
        std::memset(&info, 0, sizeof(info));
        payload = imageOf(info);
        return true;
    }
    default:
        return false;
    }
}

struct StoredSession
{
    const char* name;
    // Whether a state file lies there, and what it holds.
    bool stored;
    meltra::SESSION_MANAGER_STATE state;
    int startIn;
    int endIn;
    int32_t sessionState;
    meltra::SESSION_MANAGER_STATE after;
};

void PrintTo(const StoredSession& stored, std::ostream* out)
{
    *out << stored.name;
}

class SessionStatePublished : public ::testing::TestWithParam<StoredSession>
{
};

TEST_P(SessionStatePublished, ToASubscriberThatAsksNothing)
{
    const StoredSession& c = GetParam();
    MeltraHarness h;
    session::LoggingSession stored;
    if (c.stored) {
        session::SessionTiming timing;
        timing.setIntervals(1, 2);
        timing.setStartAndEndTime(wholeSecondsFromNow(c.startIn), wholeSecondsFromNow(c.endIn));
        kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
        dsp.trendInterval = 1;
        dsp.demandInterval = 2;
        stored.setName(QString::fromLatin1(c.name));
        stored.setTiming(timing);
        stored.setDspConfig(dsp);
        stored.getMetaSessionData().state = c.sessionState;
        QByteArray image;
        QDataStream stream(&image, QIODevice::WriteOnly);
        stream.setVersion(nivra::DATA_STREAM_VERSION);
        stream << meltra::SessionManager::STATE_FILE_MAGIC << meltra::SessionManager::STATE_FILE_FORMAT
               << quint32(nivra::DATA_STREAM_VERSION) << qint32(c.state) << stored;
        h.root.writeFile(meltra::SessionManager::stateFilePath(), image);
    }

    h.scriptDsp(&answerStartUp);
    meltra::StatusManager* status = h.createStatusManager(MeltraHarness::patientTimings());
    meltra::SessionManager* manager = meltra::SessionManager::createInstance();
    manager->initialize();

    // Subscribed, and the subscription through, before anything starts. The
    // probes are told from the session manager's events by their name: one
    // sent before the subscription was through may still come after.
    session::LoggingSession probe;
    probe.setName(QStringLiteral("subscription probe"));
    // The name and state of each session the manager published.
    const auto fromTheManager = [&] {
        std::vector<std::pair<QString, int32_t>> sessions;
        for (const ipc::IpcMessage& event : h.events) {
            if (event.getId() != ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED)
                continue;
            session::LoggingSession session;
            QDataStream in(event.getPayload());
            in.setVersion(nivra::DATA_STREAM_VERSION);
            in >> session;
            if (session.getName() != probe.getName())
                sessions.emplace_back(session.getName(), session.getState());
        }
        return sessions;
    };
    h.observer->subscribe(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    bool through = false;
    for (int attempt = 0; attempt < 250 && !through; ++attempt) {
        ipc::IpcServer::getInstance()->publishEventSerialized(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, probe);
        through = nivra_test::waitFor([&] { return h.eventCount(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED) > 0; }, 20);
    }
    ASSERT_TRUE(through);
    h.events.clear();

    nivra_test::LogCapture log;
    status->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return !fromTheManager().empty(); }, 20000)) << log.dump();
    EXPECT_EQ(c.after, manager->getState()) << log.dump();
    const std::pair<QString, int32_t> published = fromTheManager().back();
    EXPECT_EQ(stored.getName(), published.first);
    EXPECT_EQ(c.stored ? c.sessionState : int32_t(session::SESSION_STATE_IDLE), published.second);
}

const StoredSession STORED_SESSIONS[] = {
    {"NoSession", false, meltra::STATE_NO_SESSION, 0, 0, session::SESSION_STATE_IDLE, meltra::STATE_NO_SESSION},
    {"Recording", true, meltra::STATE_SESSION_ACTIVE, -60, 600, session::SESSION_STATE_ACTIVE,
     meltra::STATE_SESSION_ACTIVE},
    {"Planned", true, meltra::STATE_SESSION_PENDING, 600, 1200, session::SESSION_STATE_PENDING,
     meltra::STATE_SESSION_PENDING},
};

INSTANTIATE_TEST_SUITE_P(AtStart, SessionStatePublished, ::testing::ValuesIn(STORED_SESSIONS),
                         [](const ::testing::TestParamInfo<StoredSession>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
