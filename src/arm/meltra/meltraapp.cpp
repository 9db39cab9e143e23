#include "meltra/meltraapp.h"

#include "ipc/ipcserver.h"
#include "meltra/dspbridge.h"
#include "meltra/eventmanager.h"
#include "meltra/requestmanager.h"
#include "meltra/sessionmanager.h"
#include "meltra/statusmanager.h"
#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "system/programstartup.h"

#include <QDir>

#include <cstdlib>

namespace meltra {

MeltraApp::MeltraApp(int& argc, char** argv) : QCoreApplication(argc, argv)
{
    QDir().mkpath(nivra::sysPath(nivra::Common::CONFIG_DIR));
}

MeltraApp::~MeltraApp()
{
    nivra_system::releaseService<SessionManager>();
    nivra_system::releaseService<StatusManager>();
    nivra_system::releaseService<RequestManager>();
    nivra_system::releaseService<EventManager>();
    nivra_system::releaseService<ipc::IpcServer>();
    nivra_system::releaseService<DspBridge>();
}

void MeltraApp::initialize()
{
    // The endpoints' locks first: a second meltra beside a running one must
    // stop before it opens the DSP line, whose opening flushes what the
    // board sent to the first.
    ipc::IpcServer::createInstance()->bindServerEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA);

    DspBridge::createInstance();

    EventManager::createInstance(m_probeEmulation)->initialize();
    RequestManager::createInstance(m_probeEmulation)->initialize();
    StatusManager::createInstance()->initialize();
    SessionManager::createInstance()->initialize();
}

void MeltraApp::start()
{
    NLOG_INFO(nivra::loggers::MELTRA_APP, "Meltra application was started.");
    StatusManager::getInstance()->start();
}

} // namespace meltra
