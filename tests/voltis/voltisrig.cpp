#include "voltisrig.h"

#include "ipc/ipcendpoints.h"
#include "setup-root/fakesysfs.h"
#include "support/testapplication.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <signal.h>

namespace voltis_test {

namespace {

const QString GAUGE = QStringLiteral("/sys/class/power_supply/bq27425-0/");

} // namespace

nivra_system::BATTERY_STATUS batteryOf(const ipc::IpcMessage& message)
{
    nivra_system::BATTERY_STATUS status;
    std::memset(&status, 0xff, sizeof status);
    message.readRecord(status);
    return status;
}

MeltraStandIn::MeltraStandIn()
    : instrumentConfig(nivra_system::DEFAULT_INSTRUMENT_CONFIG), m_server(new ipc::IpcServer())
{
    ipc::registerMetaTypes();
    m_server->bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    m_server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_VOLTIS,
                                  ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA).c_str());
    connect(m_server.get(), &ipc::IpcServer::requestReceived, this, &MeltraStandIn::answer);
}

MeltraStandIn::~MeltraStandIn() = default;

QByteArray MeltraStandIn::sessionImage() const
{
    ipc::IpcMessage image;
    image.appendSerialized(loggingSession);
    return image.getPayload();
}

void MeltraStandIn::answer(const ipc::IpcMessage& request)
{
    requests.append(request);
    if (silent.contains(request.getId()))
        return;
    ipc::IpcMessage response(request.getId(), ipc::IPC_ORIGIN_SERVER_MELTRA);
    switch (request.getId()) {
    case ipc::IPC_MSG_GET_INSTRUMENT_CONFIG:
        response.appendData(instrumentConfig);
        break;
    case ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS:
        response.appendSerialized(loggingSession);
        break;
    default:
        return;
    }
    m_server->sendResponseMessage(request.getOrigin(), response);
}

bool MeltraStandIn::publishUntil(ipc::IPC_MSG id, const QByteArray& payload, const std::function<bool()>& done,
                                 int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        ipc::IpcMessage event(id, ipc::IPC_ORIGIN_SERVER_MELTRA);
        event.payload() = payload;
        m_server->publishMessage(event);
        nivra_test::waitFor(done, 200);
    }
    return true;
}

QList<ipc::IpcMessage> MeltraStandIn::requestsOf(ipc::IPC_MSG id) const
{
    QList<ipc::IpcMessage> found;
    for (const ipc::IpcMessage& request : requests)
        if (request.getId() == id)
            found.append(request);
    return found;
}

VoltisRig::VoltisRig(bool meltraStandIn)
{
    nivra_test::ensureApplication();
    nivra_sim::setUpFakeRoot(root.path());
    // The shutdown stand-in at the place of the real command.
    const QString target = root(QStringLiteral("/sbin/shutdown"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::copy(QStringLiteral(NIVRA_SOURCE_DIR "/sim/bin/shutdown"), target);
    if (meltraStandIn)
        meltra.reset(new MeltraStandIn());
}

VoltisRig::~VoltisRig()
{
    stop();
    gui.reset();
    meltra.reset();
}

bool VoltisRig::start(const QStringList& args)
{
    return voltis.start(QStringLiteral("src/arm/voltis/voltis"), args,
                        {QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")}) &&
           waitForLog(QStringLiteral("Sending buffer initialization request"));
}

bool VoltisRig::connectGui()
{
    gui.reset(new ipc::IpcClient(true));
    gui->connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VOLTIS).c_str(),
                         ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_VOLTIS).c_str(),
                         ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VOLTIS).c_str());
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_BATTERY_LOW, ipc::IPC_MSG_EVENT_POWER_DOWN,
                            ipc::IPC_MSG_EVENT_WANT_POWER_DOWN, ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED})
        gui->subscribe(id);
    QObject::connect(gui.get(), &ipc::IpcClient::eventPublished,
                     [this](const ipc::IpcMessage& event) { events.append(event); });
    QObject::connect(gui.get(), &ipc::IpcClient::responseReceived,
                     [this](const ipc::IpcMessage& response) { responses.append(response); });
    return waitForEvent(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED);
}

bool VoltisRig::stop()
{
    if (voltis.pid() <= 0)
        return true;
    voltis.signal(SIGTERM);
    return voltis.waitForExit(5000);
}

void VoltisRig::gaugeFile(const char* file, const QByteArray& content) const
{
    root.writeFile(GAUGE + QLatin1String(file), content);
}

void VoltisRig::gauge(const char* status, int capacity, int current) const
{
    gaugeFile("status", QByteArray(status) + '\n');
    gaugeFile("capacity", QByteArray::number(capacity) + '\n');
    gaugeFile("current_now", QByteArray::number(current) + '\n');
}

void VoltisRig::press() const
{
    root.writeFile(QStringLiteral("/sys/class/gpio/gpio2/value"), "0");
}

void VoltisRig::release() const
{
    root.writeFile(QStringLiteral("/sys/class/gpio/gpio2/value"), "1");
}

QByteArray VoltisRig::led(int line) const
{
    return root.readFile(QStringLiteral("/sys/class/gpio/gpio%1/value").arg(line)).trimmed();
}

QByteArray VoltisRig::backlightRun() const
{
    // Switch values are written with their terminating zero.
    QByteArray run = root.readFile(QStringLiteral("/sys/class/pwm/tmpa9xx-pwm:1/run"));
    if (run.endsWith('\0'))
        run.chop(1);
    return run;
}

QStringList VoltisRig::shutdownCalls() const
{
    return QString::fromUtf8(root.readFile(QStringLiteral("/var/log/shutdown.calls")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString VoltisRig::log()
{
    m_log = voltis.output() + voltis.errors();
    return QString::fromUtf8(m_log);
}

bool VoltisRig::waitForLog(const QString& text, int timeoutMs)
{
    return nivra_test::waitFor([&] { return log().contains(text); }, timeoutMs);
}

int VoltisRig::logCount(const QString& text)
{
    return log().count(text);
}

bool VoltisRig::waitForBuffers(int count, int timeoutMs)
{
    return nivra_test::waitFor([&] { return logCount(QStringLiteral("Buffered data initialized by")) >= count; },
                               timeoutMs);
}

int VoltisRig::eventCount(ipc::IPC_MSG id) const
{
    int count = 0;
    for (const ipc::IpcMessage& event : events)
        count += event.getId() == id ? 1 : 0;
    return count;
}

bool VoltisRig::waitForEvent(ipc::IPC_MSG id, int count, int timeoutMs)
{
    return nivra_test::waitFor([&] { return eventCount(id) >= count; }, timeoutMs);
}

} // namespace voltis_test
