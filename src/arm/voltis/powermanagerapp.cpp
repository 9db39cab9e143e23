#include "voltis/powermanagerapp.h"

#include "ipc/ipcclientsingleton.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "model/buffers/ipcbuffers.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "system/backlightbutton.h"
#include "system/instrumentconfig.h"
#include "system/programstartup.h"
#include "thread/lockguard.h"
#include "voltis/batterystatus.h"
#include "voltis/eventmanager.h"
#include "voltis/powerbuttontrigger.h"
#include "voltis/powerledtrigger.h"
#include "voltis/requestmanager.h"

#include <QMutexLocker>
#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <ctime>

namespace power_manager {

const char* const PowerManagerApp::SHUTDOWN_COMMAND = "/sbin/shutdown";

namespace {

using model::InstrumentConfigBuffer;

} // namespace

PowerManagerApp::PowerManagerApp(int& argc, char** argv) : PowerManagerApp(argc, argv, new PowerButtonTrigger()) { }

PowerManagerApp::PowerManagerApp(int& argc, char** argv, PowerButtonTrigger* powerButtonTrigger)
    : QCoreApplication(argc, argv)
    , m_batteryTimer(new QTimer(this))
    , m_powerButtonTrigger(powerButtonTrigger)
    , m_shutdownThreshold(thresholdFromArguments(argc, argv))
    , m_shutdownWaitCount(0)
{
    connect(m_batteryTimer, &QTimer::timeout, this, &PowerManagerApp::checkBatteryStatus);
    connect(m_powerButtonTrigger, &PowerButtonTrigger::powerButtonWasPressed, this,
            &PowerManagerApp::processPowerButtonPressed);
    connect(this, &PowerManagerApp::batteryLevelIsLow, this, &PowerManagerApp::processBatteryLow);
    connect(this, &PowerManagerApp::batteryLevelIsVeryLow, this, &PowerManagerApp::processBatteryVeryLow);
    m_buffers.mirror<ipc::IPC_MSG_GET_INSTRUMENT_CONFIG>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
}

PowerManagerApp::~PowerManagerApp()
{
    try {
        m_powerButtonTrigger->stop();
        if (!m_powerButtonTrigger->wait(BUTTON_THREAD_STOP_WAIT_MS)) {
            NLOG_WARN(nivra::loggers::POWER_MANAGER, "Power button trigger thread termination error - will be killed!");
            // Its stop ends every wait of the thread, so it ends soon; left
            // running, it would still use the hardware layer and the logging
            // while the process tears them down.
            m_powerButtonTrigger->wait();
        }
        delete m_powerButtonTrigger;
        m_powerButtonTrigger = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    nivra_system::releaseService<RequestManager>();
    nivra_system::releaseService<EventManager>();
    nivra_system::releaseService<PowerLedTrigger>();
    nivra_system::releaseService<ipc::IpcServer>();
    // The rest goes while the event loop's thread data still exists, which
    // their socket notifiers and timers need.
    try {
        m_buffers.release();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    nivra_system::releaseService<ipc::IpcClientSingleton>();
    nivra_system::releaseService<BatteryStatus>();
    // A shutdown command still under way is left to finish: deleting its
    // QProcess would kill it, and voltis is commonly ended by the very
    // shutdown it started.
    if (m_shutdownProcess && m_shutdownProcess->state() != QProcess::NotRunning)
        (void)m_shutdownProcess.release();
}

int PowerManagerApp::thresholdFromArguments(int argc, char** argv)
{
    if (argc != 2)
        return DEFAULT_SHUTDOWN_THRESHOLD;
    const int level = QString::fromLocal8Bit(argv[1]).toInt(nullptr, 10);
    if (level <= 0 || level >= 100)
        return DEFAULT_SHUTDOWN_THRESHOLD;
    NLOG_INFO(nivra::loggers::POWER_MANAGER, "Auto-shutdown battery threshold level is " << level << "%.");
    return level;
}

void PowerManagerApp::init()
{
    BatteryStatus::createInstance();

    // Requests, events and the response endpoints of the GUI and of the
    // remote-command side of brisko.
    ipc::IpcServer::createInstance()->bindServerEndpoints(ipc::IPC_ORIGIN_SERVER_VOLTIS);

    ipc::IpcClientSingleton* client = ipc::IpcClientSingleton::createInstance();
    client->connectToServer(ipc::IPC_ORIGIN_CLIENT_VOLTIS, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());

    EventManager::createInstance()->init();
    RequestManager::createInstance();
    PowerLedTrigger::createInstance()->init();

    connect(RequestManager::getInstance(), &RequestManager::powerDown, this, &PowerManagerApp::processPowerDownRequest);
    connect(client, &ipc::IpcClient::eventPublished, this, &PowerManagerApp::processIpcEvent);
    client->subscribe(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED);

    m_batteryTimer->setInterval(BATTERY_CHECK_MS);

    m_buffers.bind(client);
}

void PowerManagerApp::start()
{
    m_batteryTimer->start();
    m_powerButtonTrigger->start(QThread::InheritPriority);
}

void PowerManagerApp::processIpcEvent(const ipc::IpcMessage& message)
{
    QMutexLocker locker(&m_mutex);
    // meltra has set a new time zone for the system; local times follow it.
    if (message.getId() == ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED)
        ::tzset();
}

void PowerManagerApp::checkBatteryStatus()
{
    try {
        const nivra_system::BATTERY_STATUS status = BatteryStatus::getInstance()->getBatteryStatus();
        const bool onBattery = status.present == 1 && status.onExternalPower == 0 &&
                               status.chargeState != BatteryStatus::CHARGE_STATE_CHARGING &&
                               status.chargeState != BatteryStatus::CHARGE_STATE_FULL;
        if (!onBattery)
            return;
        if (status.capacityPercent < m_shutdownThreshold) {
            NLOG_WARN(nivra::loggers::POWER_MANAGER,
                      "Battery level is very low, below shutdown threshold (" << m_shutdownThreshold << "%)!");
            emit batteryLevelIsVeryLow();
        } else if (status.capacityPercent <= LOW_BATTERY_PERCENT) {
            NLOG_WARN(nivra::loggers::POWER_MANAGER, "Battery level is low! (below " << LOW_BATTERY_PERCENT << "%)");
            emit batteryLevelIsLow();
        }
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void PowerManagerApp::processBatteryLow()
{
    try {
        ipc::IpcServer::getInstance()->publishSimpleEvent(ipc::IPC_MSG_EVENT_BATTERY_LOW);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void PowerManagerApp::processBatteryVeryLow()
{
    shutDownInstrument();
}

bool PowerManagerApp::isConfigurationReceived()
{
    thread::LockGuard guard(InstrumentConfigBuffer::getClassLock());
    const InstrumentConfigBuffer* config = InstrumentConfigBuffer::getInstance();
    return config && config->isInitialized();
}

void PowerManagerApp::processPowerButtonPressed()
{
    try {
        NLOG_INFO(nivra::loggers::POWER_MANAGER, "Power button was pressed!");
        if (PowerLedTrigger::isSessionPendingOrActive()) {
            NLOG_INFO(nivra::loggers::POWER_MANAGER,
                      "Sending power down request to vantel because there is an active session.");
            ipc::IpcServer::getInstance()->publishSimpleEvent(ipc::IPC_MSG_EVENT_WANT_POWER_DOWN);
            return;
        }
        if (isConfigurationReceived()) {
            nivra_system::INSTRUMENT_CONFIG flagged = model::BufferTable::snapshot<InstrumentConfigBuffer>();
            flagged.resetPhaseMapping = 1;
            ipc::IpcClientSingleton::getInstance()->postRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, flagged);
        } else {
            // Only the defaults are at hand: sending them would replace the
            // user's settings.
            NLOG_WARN(nivra::loggers::POWER_MANAGER,
                      "The instrument configuration was not received from meltra; the power-off flag is not set.");
        }
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
    shutDownInstrument();
}

void PowerManagerApp::processPowerDownRequest()
{
    // The GUI's power-off: it has asked meltra to stop the session and sent
    // it the power-off flag just before this request, but the flag comes
    // back here only with meltra's next configuration event, commonly after
    // the request. The request itself says that the session is stopping.
    m_sessionStopAsked = true;
    shutDownInstrument();
}

void PowerManagerApp::shutDownInstrument()
{
    try {
        if (m_shutdownWaitCount == 0) {
            NLOG_INFO(nivra::loggers::POWER_MANAGER, "Switching off the backlight ...");
            nivra_system::BacklightButton::getInstance()->displayBacklightOff();
        }
        // Whether the session is stopping: the power-off flag as meltra has
        // it, or the GUI's request. The wait lasts as long as meltra reports
        // the session pending or recording, within its cycles.
        const bool sessionStopsFirst =
            m_sessionStopAsked || model::BufferTable::snapshot<InstrumentConfigBuffer>().resetPhaseMapping == 1;
        if (PowerLedTrigger::isSessionPendingOrActive() && sessionStopsFirst &&
            m_shutdownWaitCount < SESSION_STOP_WAIT_CYCLES) {
            ++m_shutdownWaitCount;
            NLOG_INFO(nivra::loggers::POWER_MANAGER, "Waiting for the session to stop, #" << m_shutdownWaitCount);
            QTimer::singleShot(SESSION_STOP_WAIT_MS, this, &PowerManagerApp::shutDownInstrument);
            return;
        }
        NLOG_INFO(nivra::loggers::POWER_MANAGER, "Shuting down the system ...");
        ipc::IpcServer::getInstance()->publishSimpleEvent(ipc::IPC_MSG_EVENT_POWER_DOWN);
        runShutdownCommand();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void PowerManagerApp::runShutdownCommand()
{
    const QString program = nivra::sysPath(QString::fromLatin1(SHUTDOWN_COMMAND));
    // A build not made for the instrument always runs the stand-in below
    // its root (sysPath), never the host's command.
    // The outcome is not awaited (QProcess reaps the command when it ends):
    // a shutdown that did not happen is tried again by the next call (the
    // next very-low battery check). One still running is not started again.
    if (!m_shutdownProcess) {
        m_shutdownProcess.reset(new QProcess);
        m_shutdownProcess->setProcessChannelMode(QProcess::ForwardedChannels);
        m_shutdownProcess->setStandardInputFile(QProcess::nullDevice());
        connect(m_shutdownProcess.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                NLOG_WARN(nivra::loggers::POWER_MANAGER,
                          "Could not start " << m_shutdownProcess->program() << " -h");
        });
    }
    if (m_shutdownProcess->state() != QProcess::NotRunning)
        return;
    m_shutdownProcess->start(program, {QStringLiteral("-h")});
}

} // namespace power_manager
