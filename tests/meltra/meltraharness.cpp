/*
 * Sets up meltra's messaging server, an observing client and, on request, a DSP side within one
 * test process. A request reaches the server and is answered either by the simulator, through the
 * request manager and the bridge, or by a test's own function; both ways record it in `requests`.
 * Published events come back through the observer into `events`, and the count helpers search
 * these two lists. The managers and the server are process-wide instances, so the destructor has
 * to reset them before another harness is built.
 */
#include "meltraharness.h"

#include "ipc/ipcendpoints.h"
#include "meltra/dspbridge.h"
#include "meltra/eventmanager.h"
#include "meltra/requestmanager.h"
#include "meltra/sessionmanager.h"
#include "nivra/common.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace meltra_test {

namespace {
// Qt needs argc and argv for the whole life of the application object, so they are globals that
// outlast every harness.
int g_argc = 1;
char g_name[] = "meltra_test";
char* g_argv[] = {g_name, nullptr};
}

MeltraHarness::MeltraHarness()
{
    // The variable has to name the file before anything in the application can look it up.
    flashFile.set(root(QStringLiteral("/flash.bin")).toLocal8Bit().constData());
    app.reset(new meltra::MeltraApp(g_argc, g_argv));
    ipc::registerMetaTypes();

    ipc::IpcServer* server = ipc::IpcServer::createInstance();
    server->bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                          ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    // Responses are routed by the origin of the request, so each identity that is to be answered
    // needs its endpoint here. The second one is the identity the observer uses below.
    server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER,
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STATUS_MANAGER).c_str());
    server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_VANTEL,
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str());

    observer.reset(new ipc::IpcClient(true));
    observer->connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                              ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                              ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    // Subscribed for every test; waitForObserver() depends on the invalid date and time event
    // being among them. Other events, such as live data, a test subscribes to itself.
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING, ipc::IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID,
                            ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED})
        observer->subscribe(id);
    QObject::connect(observer.get(), &ipc::IpcClient::eventPublished,
                     [this](const ipc::IpcMessage& event) { events.append(event); });
}

MeltraHarness::~MeltraHarness()
{
    // Users go before what they use: the managers before the bridge, the bridge and the server
    // before the simulator stops, and the application object last. The resets run whether or not
    // the test created the instance.
    meltra::SessionManager::reset();
    meltra::StatusManager::reset();
    meltra::RequestManager::reset();
    meltra::EventManager::reset();
    meltra::DspBridge::reset();
    observer.reset();
    ipc::IpcServer::reset();
    rig.stopAll();
    app.reset();
}

bool MeltraHarness::startSimulator(const QStringList& options)
{
    if (!rig.startSimulator(QStringList{QStringLiteral("--live-ms"), QStringLiteral("0")} + options))
        return false;
    bridge = meltra::DspBridge::createInstance();
    requestManager = meltra::RequestManager::createInstance(app->probeEmulation());
    // 60 ms against the 300 ms of shortTimings(): the request manager gives up on a silent DSP
    // well before the status manager stops waiting.
    requestManager->setAnswerTimeout(60);
    QObject::connect(ipc::IpcServer::getInstance(), &ipc::IpcServer::requestReceived,
                     [this](const ipc::IpcMessage& request) { requests.append(request); });
    return true;
}

bool MeltraHarness::control(const QString& line)
{
    return rig.controlSimulator(line);
}

bool MeltraHarness::waitForSimulator(const QString& text, int timeoutMs)
{
    // Searches the output as a whole, so text printed before this call matches too.
    return nivra_test::waitFor([&] { return simulator.output().contains(text.toUtf8()); }, timeoutMs);
}

// The function is copied into the handler because it is used long after this call returns. Use
// this instead of startSimulator(), not with it: both connect a recorder, and each request would
// be counted twice.
void MeltraHarness::scriptDsp(std::function<bool(const ipc::IpcMessage&, QByteArray&)> answer)
{
    QObject::connect(ipc::IpcServer::getInstance(), &ipc::IpcServer::requestReceived,
                     [this, answer](const ipc::IpcMessage& request) {
                         // Recorded before the script decides, so requests left without an answer
                         // are counted as well. A script that returns true and leaves the payload
                         // alone sends an empty response.
                         requests.append(request);
                         QByteArray payload;
                         if (!answer(request, payload))
                             return;
                         ipc::IpcMessage response(request.getId(), ipc::IPC_ORIGIN_SERVER_MELTRA);
                         response.payload() = payload;
                         ipc::IpcServer::getInstance()->sendResponseMessage(request.getOrigin(), response);
                     });
}

meltra::StatusManager* MeltraHarness::createStatusManager(const meltra::StatusManager::Timings& timings)
{
    meltra::StatusManager* manager = meltra::StatusManager::createInstance();
    // The timings and the signal handler are in place before initialize(), so the startup runs
    // with the test's waits and no dspWasInitialized is missed.
    manager->setTimings(timings);
    QObject::connect(manager, &meltra::StatusManager::dspWasInitialized, [this] { ++initializedSignals; });
    manager->initialize();
    return manager;
}

meltra::StatusManager::Timings MeltraHarness::shortTimings()
{
    meltra::StatusManager::Timings timings;
    // Short, yet long enough that a loaded machine does not make a
    // prompt answer look late.
    timings.responseTimeoutMsec = 300;
    timings.rebootWaitMsec = 50;
    timings.invalidTimeNotificationDelayMsec = 300;
    return timings;
}

meltra::StatusManager::Timings MeltraHarness::patientTimings(meltra::StatusManager::Timings timings)
{
    // 2000 + 1000 = 3000 ms, which keeps the request manager's 2000 ms the shorter wait. The other
    // timings stay as passed in.
    timings.responseTimeoutMsec = PATIENT_ANSWER_TIMEOUT_MSEC + 1000;
    return timings;
}

void MeltraHarness::bePatient()
{
    // Needs a successful startSimulator() first; until then requestManager is null.
    requestManager->setAnswerTimeout(PATIENT_ANSWER_TIMEOUT_MSEC);
}

bool MeltraHarness::waitForObserver()
{
    // An event published before the subscription has taken effect is lost, so it is published
    // again until one arrives: 250 rounds of 20 ms, about 5 s at most.
    for (int i = 0; i < 250; ++i) {
        ipc::IpcServer::getInstance()->publishSimpleEvent(ipc::IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID);
        if (nivra_test::waitFor([&] { return !events.isEmpty(); }, 20)) {
            // More of these events may still be on their way when the first is seen. The 50 ms let
            // them arrive and be cleared, or the test would count them as its own.
            nivra_test::waitFor([] { return false; }, 50);
            events.clear();
            return true;
        }
    }
    return false;
}

// Counts what has arrived so far without waiting, so a test that expects an event calls this
// inside waitFor().
int MeltraHarness::eventCount(ipc::IPC_MSG id) const
{
    int count = 0;
    for (const ipc::IpcMessage& event : events)
        count += event.getId() == id;
    return count;
}

int MeltraHarness::requestCount(ipc::IPC_MSG id) const
{
    int count = 0;
    for (const ipc::IpcMessage& request : requests)
        count += request.getId() == id;
    return count;
}

QByteArray MeltraHarness::addFirmwareImage(const QString& name, int size, char seed)
{
    QByteArray image(size, '\0');
    // With seed 1 the bytes run 1, 8, 15 and wrap at 256, the pattern repeating every 256 bytes.
    // Images whose seeds differ differ in every byte, so a mix-up shows wherever they are
    // compared.
    for (int i = 0; i < size; ++i)
        image[i] = char(seed + i * 7);
    root.writeFile(QStringLiteral("/usr/share/priven/") + name, image);
    return image;
}

QByteArray MeltraHarness::flashContent(int size) const
{
    QFile flash(root(QStringLiteral("/flash.bin")));
    // A flash file that cannot be opened gives an empty array and a short one gives fewer than
    // `size` bytes, so neither equals a full image.
    if (!flash.open(QIODevice::ReadOnly))
        return QByteArray();
    return flash.read(size);
}

void MeltraHarness::writeConfiguration(const nivra_system::CONFIGURATION& configuration)
{
    // mkpath() also succeeds when the directory exists, so this can be called at any point of a
    // test.
    QDir().mkpath(root(nivra::Common::CONFIG_DIR));
    nivra_system::ConfigurationHandler::saveConfiguration(meltra::StatusManager::statusConfigPath(), configuration);
}

bool MeltraHarness::readConfiguration(nivra_system::CONFIGURATION& configuration) const
{
    return nivra_system::ConfigurationHandler::loadConfiguration(meltra::StatusManager::statusConfigPath(),
                                                                 configuration);
}

} // namespace meltra_test
