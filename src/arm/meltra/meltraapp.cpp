#include "meltra/meltraapp.h"

#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "meltra/dspbridge.h"
#include "meltra/eventmanager.h"
#include "meltra/requestmanager.h"
#include "meltra/sessionmanager.h"
#include "meltra/statusmanager.h"
#include "shared/common.h"
#include "shared/logging.h"
#include "shared/syspath.h"

#include <QDir>

#include <cstdlib>

namespace meltra {

namespace {

// The clients meltra answers, each on its own response endpoint. A request
// from any other identity is dropped by the server.
const struct
{
    ipc::IPC_ORIGIN origin;
    ipc::IPC_ENDPOINT endpoint;
} CLIENTS[] = {
    {ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA},
    {ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER, ipc::ENDPOINT_RESPONSES_STATUS_MANAGER},
    {ipc::IPC_ORIGIN_CLIENT_SESSION_MANAGER, ipc::ENDPOINT_RESPONSES_SESSION_MANAGER},
    {ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_MELTRA},
    {ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO, ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_MELTRA},
    {ipc::IPC_ORIGIN_CLIENT_VOLTIS, ipc::ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA},
    {ipc::IPC_ORIGIN_CLIENT_STOVIK, ipc::ENDPOINT_RESPONSES_STOVIK_TO_MELTRA},
    {ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY, ipc::ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_MELTRA},
    {ipc::IPC_ORIGIN_CLIENT_TOMREL, ipc::ENDPOINT_RESPONSES_TOMREL_TO_MELTRA},
};

template <class Singleton>
void release()
{
    try {
        Singleton::reset();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

} // namespace

MeltraApp::MeltraApp(int& argc, char** argv) : QCoreApplication(argc, argv), m_probeEmulationActive(false)
{
    QDir().mkpath(nivra::sysPath(nivra::Common::CONFIG_DIR));
}

MeltraApp::~MeltraApp()
{
    release<SessionManager>();
    release<StatusManager>();
    release<RequestManager>();
    release<EventManager>();
    release<ipc::IpcServer>();
    release<DspBridge>();
}

void MeltraApp::initialize()
{
    DspBridge::createInstance();

    ipc::IpcServer* server = ipc::IpcServer::createInstance();
    server->bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                          ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    for (const auto& client : CLIENTS)
        server->addResponseEndpoint(client.origin, ipc::localEndpoint(client.endpoint).c_str());

    EventManager::createInstance()->initialize();
    RequestManager::createInstance()->initialize();
    StatusManager::createInstance()->initialize();
    SessionManager::createInstance()->initialize();
}

void MeltraApp::start()
{
    NLOG_INFO(nivra::loggers::MELTRA_APP, "Meltra application was started.");
    StatusManager::getInstance()->start();
}

MeltraApp* MeltraApp::instance()
{
    return qobject_cast<MeltraApp*>(QCoreApplication::instance());
}

} // namespace meltra
