#include "voltisrig.h"

#include "ipc/ipcendpoints.h"
#include "support/testapplication.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace voltis_test {

namespace {

// Ends with a slash because gaugeFile appends the bare file name.
const QString GAUGE = QStringLiteral("/sys/class/power_supply/bq27425-0/");

} // namespace

nivra_system::BATTERY_STATUS batteryOf(const ipc::IpcMessage& message)
{
    nivra_system::BATTERY_STATUS status;
    // Fills the record with 0xff so that bytes the message does not supply cannot pass for
    // plausible zeros.
    std::memset(&status, 0xff, sizeof status);
    message.readRecord(status);
    return status;
}

VoltisRig::VoltisRig(bool meltraStandIn)
    : root(instrument.root()), instrumentConfig(nivra_system::DEFAULT_INSTRUMENT_CONFIG)
{
    nivra_test::ensureApplication();
    ipc::registerMetaTypes();
    // The shutdown stand-in at the place of the real command, with the
    // lines it shares with the other stand-ins beside it.
    QDir().mkpath(root(QStringLiteral("/sbin")));
    // QFile::copy does not overwrite, so a test with its own shutdown script has to remove this
    // one first or write over it.
    for (const QString& file : {QStringLiteral("shutdown"), QStringLiteral("standin.sh")})
        QFile::copy(QStringLiteral(NIVRA_SOURCE_DIR "/sim/bin/") + file, root(QStringLiteral("/sbin/") + file));
    if (!meltraStandIn)
        return;
    meltra.reset(new nivra_test::ServiceStandIn(ipc::IPC_ORIGIN_SERVER_MELTRA));
    // The payload is built at each request, so a change a test makes to instrumentConfig or the
    // session after construction still reaches the next answer.
    meltra->answerWith(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, [this](const ipc::IpcMessage&, QByteArray& payload) {
        payload = bytesOf(instrumentConfig);
        return true;
    });
    meltra->answerWith(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, [this](const ipc::IpcMessage&, QByteArray& payload) {
        payload = sessionImage();
        return true;
    });
}

VoltisRig::~VoltisRig()
{
    stop();
    gui.reset();
    meltra.reset();
}

bool VoltisRig::start(const QStringList& args)
{
    return instrument.start(QStringLiteral("voltis"), args) &&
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
    // The first battery event proves that the subscription works and guarantees that events is not
    // empty on success. A second connectGui keeps the old events, which would then satisfy this
    // wait.
    return waitForEvent(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED);
}

bool VoltisRig::stop()
{
    return instrument.stop(QStringLiteral("voltis"), 5000);
}

void VoltisRig::setSession(int32_t state)
{
    // Changes only the rig's copy; voltis learns of it when it next asks or through
    // publishSession.
    loggingSession.getMetaSessionData().state = state;
}

QByteArray VoltisRig::sessionImage() const
{
    ipc::IpcMessage image;
    image.appendSerialized(loggingSession);
    return image.getPayload();
}

bool VoltisRig::publishSession(int32_t state, const QString& until)
{
    setSession(state);
    // The text is looked for in the whole log, so one logged earlier fulfils the condition from
    // the start.
    return meltra->publishUntil(
        ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, sessionImage(), [&] { return log().contains(until); }, 8000);
}

void VoltisRig::gaugeFile(const char* file, const QByteArray& content) const
{
    root.writeFile(GAUGE + QLatin1String(file), content);
}

void VoltisRig::gauge(const char* status, int capacity, int current) const
{
    // The three files are written one after another, so a running voltis may read a mix of old and
    // new values.
    gaugeFile("status", QByteArray(status) + '\n');
    gaugeFile("capacity", QByteArray::number(capacity) + '\n');
    gaugeFile("current_now", QByteArray::number(current) + '\n');
}

void VoltisRig::press() const
{
    // The button line is active low: 0 is pressed, 1 released.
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
    // Drops that zero so that callers can compare with plain "0".
    if (run.endsWith('\0'))
        run.chop(1);
    return run;
}

QStringList VoltisRig::shutdownCalls() const
{
    // Each non-empty line holds the arguments of one call, such as "-h"; skipping empty parts
    // keeps the final newline from counting as a call.
    return QString::fromUtf8(root.readFile(QStringLiteral("/var/log/shutdown.calls")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString VoltisRig::log()
{
    // Standard output comes first and standard error after it, so positions in the log show order
    // in time only within one stream.
    return QString::fromUtf8(voltis().output() + voltis().errors());
}

bool VoltisRig::waitForLog(const QString& text, int timeoutMs)
{
    return nivra_test::waitFor([&] { return log().contains(text); }, timeoutMs);
}

int VoltisRig::logCount(const QString& text)
{
    // Counts occurrences since the program started, so tests compare with an earlier count to see
    // new ones.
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
    // Events already received count too; clear events first to wait for a fresh one.
    return nivra_test::waitFor([&] { return eventCount(id) >= count; }, timeoutMs);
}

} // namespace voltis_test
