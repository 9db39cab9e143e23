#include "wlan/wpacontroller.h"

#include "nivra/common.h"
#include "nivra/descriptorwait.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <wpa_ctrl.h>

namespace wlan {

namespace {

const size_t REPLY_BUFFER_SIZE = 1024;
const size_t EVENT_BUFFER_SIZE = 128;
const int LEVEL_PREFIX_LENGTH = 3;

// The client library waits this long for a silent daemon's answer.
const int REQUEST_WAIT_MS = 10000;

// The daemon answers a detach at once. One that is going away (it often
// stops together with us) may take the request and never answer it: the
// client library would then hold the program's end for 10 s.
const int DETACH_WAIT_MS = 1000;
// A program that was asked to stop must end within a second whatever its
// peers do: the daemon is told that we leave, and a running one has
// answered long before this.
const int STOPPING_DETACH_WAIT_MS = 250;

enum RequestResult
{
    ANSWERED = 0,
    FAILED = -1,
    NO_ANSWER = -2,
    // The program was asked to stop: nothing was sent, or the answer was
    // not waited for.
    STOPPED = -3,
};

RequestResult resultOf(nivra::Readiness readiness)
{
    switch (readiness) {
    case nivra::Readiness::Ready:
        return ANSWERED;
    case nivra::Readiness::TimedOut:
        return NO_ANSWER;
    case nivra::Readiness::Stopped:
        return STOPPED;
    case nivra::Readiness::Failed:
        break;
    }
    return FAILED;
}

// Whether `fd` tells that the program was asked to stop.
bool stopping(int stopFd)
{
    return nivra::readableWithin(stopFd, 0);
}

// As wpa_ctrl_request() without an event callback: sends `request`, passes
// over the events that come before the answer, and waits at most
// `timeoutMs` for it, or until `stopFd` (when not -1) turns readable. Once
// the program stops, nothing more is sent: an answer that came after its
// wait had ended would be read as the answer to the leave.
RequestResult requestWithin(wpa_ctrl* ctrl, const QByteArray& request, QByteArray& reply, int timeoutMs,
                            int stopFd)
{
    if (stopping(stopFd))
        return STOPPED;
    const int fd = wpa_ctrl_get_fd(ctrl);
    QElapsedTimer waiting;
    waiting.start();
    // The socket does not block: a daemon that stopped reading fills its
    // queue, and the library would then retry for seconds.
    while (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return FAILED;
        const RequestResult room = resultOf(nivra::readyWithin(fd, POLLOUT, stopFd, waiting, timeoutMs));
        if (room != ANSWERED)
            return room;
    }
    for (;;) {
        const RequestResult answer = resultOf(nivra::readyWithin(fd, POLLIN, stopFd, waiting, timeoutMs));
        if (answer != ANSWERED)
            return answer;
        char buffer[REPLY_BUFFER_SIZE];
        const ssize_t length = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (length < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (length < 0)
            return FAILED;
        // An event is not the answer; the link's own reading gets the
        // events that come after it.
        if (length > 0 && buffer[0] == '<')
            continue;
        reply = QByteArray(buffer, int(length));
        return ANSWERED;
    }
}

} // namespace

const QString WpaController::CONFIG_FILE_NAME = QStringLiteral("rtl_hostapd_2G_nivra.conf");

WpaController::WpaController()
    : QObject(nullptr), m_pCtrl(nullptr), m_pNotifier(nullptr), m_checkInterval(CHECK_INTERVAL_MS)
{
    connect(&m_checkTimer, &QTimer::timeout, this, &WpaController::periodicWpaConnectionCheck);
}

WpaController::~WpaController()
{
    try {
        deinitialize();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

bool WpaController::getInterfaceSocketFileName(const QString& configFileName, const QString& interfaceName,
                                               QString& socketFileName)
{
    const QString path = nivra::sysPath(nivra::Common::CONFIG_DIR + configFileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Can not open " << path << " configuration file.");
        return false;
    }
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.first() != QLatin1String("ctrl_interface"))
            continue;
        QString directory;
        if (parts.size() > 2 && parts.at(1) == QLatin1String("DIR")) {
            directory = parts.at(2).section(QLatin1Char(' '), 0, 0);
        } else if (parts.size() == 2) {
            directory = parts.at(1);
        } else {
            NLOG_ERROR(nivra::loggers::WPA_CONTROLLER,
                       "File " << path << "contains wrong ctrl_interface line: " << line);
            return false;
        }
        socketFileName = directory + QLatin1Char('/') + interfaceName;
        return true;
    }
    return false;
}

bool WpaController::initialize(const QString& interfaceName)
{
    if (m_pCtrl || m_pNotifier) {
        NLOG_ERROR(nivra::loggers::WPA_CONTROLLER,
                   "WpaController was already initialized. Call deinitialize() first if you want to "
                   "reinitialize connection.");
        return false;
    }
    m_interfaceName = interfaceName;

    bool result = false;
    if (m_socketFileName.isNull()
        && !getInterfaceSocketFileName(CONFIG_FILE_NAME, m_interfaceName, m_socketFileName)) {
        NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Failed to retrieve path to control interface socket file.");
    } else {
        // The library binds its own end of the link in the temporary
        // directory, which moves below the root like every other path.
        const QByteArray clientDirectory = nivra::sysPath(QStringLiteral("/tmp")).toUtf8();
        m_pCtrl = wpa_ctrl_open2(nivra::sysPath(m_socketFileName).toUtf8().constData(),
                                 clientDirectory.constData());
        if (m_pCtrl) {
            QByteArray reply;
            int attached = requestWithin(m_pCtrl, QByteArrayLiteral("ATTACH"), reply, REQUEST_WAIT_MS, m_stopFd);
            if (attached == ANSWERED && reply != "OK\n")
                attached = FAILED;
            if (attached != ANSWERED) {
                NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Failed to attach to wpa control interface, "
                                                               << "error: " << attached);
            } else {
                m_pNotifier = new QSocketNotifier(wpa_ctrl_get_fd(m_pCtrl), QSocketNotifier::Read);
                connect(m_pNotifier, &QSocketNotifier::activated, this, &WpaController::activated);
                if (ping()) {
                    emit ServiceConnectionCreated(m_interfaceName);
                    result = true;
                } else {
                    NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Failed to ping wpa supplicant/hostapd");
                }
            }
        }
    }
    m_checkTimer.start(m_checkInterval);
    return result;
}

bool WpaController::deinitialize()
{
    bool result = true;
    if (m_pCtrl) {
        // Never cut short by the stop itself: a running daemon's answer is
        // what tells that it has let us go.
        QByteArray reply;
        int detached = requestWithin(m_pCtrl, QByteArrayLiteral("DETACH"), reply,
                                     stopping(m_stopFd) ? STOPPING_DETACH_WAIT_MS : DETACH_WAIT_MS, -1);
        if (detached == ANSWERED && reply != "OK\n")
            detached = FAILED;
        if (detached == FAILED) {
            result = false;
        } else if (detached == NO_ANSWER) {
            NLOG_ERROR(nivra::loggers::WPA_CONTROLLER,
                       "Timeout occured while trying to detach from wpa ctrl interface.");
            result = false;
        }
        wpa_ctrl_close(m_pCtrl);
        m_pCtrl = nullptr;
        emit ServiceConnectionDestroyed(m_interfaceName);
    }
    delete m_pNotifier;
    m_pNotifier = nullptr;
    m_checkTimer.stop();
    return result;
}

bool WpaController::sendCommand(const QString& command, QString& reply)
{
    if (!m_pCtrl || !m_pNotifier)
        return false;
    m_pNotifier->setEnabled(false);

    QByteArray buffer;
    const int answered = requestWithin(m_pCtrl, command.toUtf8(), buffer, REQUEST_WAIT_MS, m_stopFd);
    bool result = false;
    if (answered == ANSWERED) {
        reply = QString::fromUtf8(buffer.trimmed().constData());
        result = true;
    } else if (answered == NO_ANSWER) {
        NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Command response timed out.");
    }

    m_pNotifier->setEnabled(true);
    return result;
}

bool WpaController::ping()
{
    QString reply;
    return sendCommand(QStringLiteral("PING"), reply) && reply == QLatin1String("PONG");
}

void WpaController::activated(int)
{
    for (;;) {
        const int pending = wpa_ctrl_pending(m_pCtrl);
        if (pending == 0)
            return;
        if (pending != 1) {
            NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "There was an error while checking pending control events.");
            return;
        }
        QByteArray buffer(static_cast<int>(EVENT_BUFFER_SIZE), '\0');
        size_t length = EVENT_BUFFER_SIZE;
        if (wpa_ctrl_recv(m_pCtrl, buffer.data(), &length) != 0) {
            NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Failed to receive message from control interface.");
            NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "There was an error while checking pending control events.");
            return;
        }
        buffer.truncate(static_cast<int>(length));
        handleWpaEvent(buffer);
    }
}

void WpaController::handleWpaEvent(const QByteArray& event)
{
    QString text = QString::fromUtf8(event);
    if (text.size() < LEVEL_PREFIX_LENGTH) {
        NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Failed to skip log level in WPA event.");
        return;
    }
    text.remove(0, LEVEL_PREFIX_LENGTH);
    QTextStream in(&text, QIODevice::ReadOnly);
    QString name;
    in >> name;
    name += QLatin1Char(' ');

    const bool connected = name == QLatin1String("AP-STA-CONNECTED ")
        || name == QLatin1String("CTRL-EVENT-CONNECTED ");
    const bool disconnected = name == QLatin1String("AP-STA-DISCONNECTED ")
        || name == QLatin1String("CTRL-EVENT-DISCONNECTED ");
    if (!connected && !disconnected)
        return;
    QString client;
    in >> client;
    if (connected)
        emit ClientConnected(m_interfaceName, client);
    else
        emit ClientDisconnected(m_interfaceName, client);
}

void WpaController::periodicWpaConnectionCheck()
{
    // A link that failed while the program stops is not made anew.
    if (!ping() && !stopping(m_stopFd)) {
        deinitialize();
        initialize(m_interfaceName);
    }
}

} // namespace wlan
