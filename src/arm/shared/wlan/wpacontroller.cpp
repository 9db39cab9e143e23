#include "wlan/wpacontroller.h"

#include "nivra/common.h"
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

// The daemon answers a detach at once. One that is going away (it often
// stops together with us) may take the request and never answer it: the
// client library would then hold the program's end for 10 s.
const int DETACH_WAIT_MS = 1000;

// As wpa_ctrl_detach(), waiting at most `timeoutMs` for the answer: 0 when
// detached, -1 on a failure or a refusal, -2 when no answer came in time.
int detachWithin(wpa_ctrl* ctrl, int timeoutMs)
{
    static const char REQUEST[] = "DETACH";
    const int fd = wpa_ctrl_get_fd(ctrl);
    if (::send(fd, REQUEST, sizeof(REQUEST) - 1, MSG_NOSIGNAL) < 0)
        return -1;
    QElapsedTimer waiting;
    waiting.start();
    for (;;) {
        const qint64 left = timeoutMs - waiting.elapsed();
        if (left <= 0)
            return -2;
        pollfd watched = {fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return -2;
        if (ready < 0)
            return -1;
        char reply[REPLY_BUFFER_SIZE];
        const ssize_t length = ::recv(fd, reply, sizeof(reply), MSG_DONTWAIT);
        if (length < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (length < 0)
            return -1;
        // Events sent before the answer are of no use to a closing link.
        if (length > 0 && reply[0] == '<')
            continue;
        return length == 3 && std::memcmp(reply, "OK\n", 3) == 0 ? 0 : -1;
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
            const int attached = wpa_ctrl_attach(m_pCtrl);
            if (attached != 0) {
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
        const int detached = detachWithin(m_pCtrl, DETACH_WAIT_MS);
        if (detached == -1) {
            result = false;
        } else if (detached == -2) {
            NLOG_ERROR(nivra::loggers::WPA_CONTROLLER,
                       "Timeout occured while trying to detach from wpa ctrl interface.");
            result = false;
        } else if (detached != 0) {
            NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Unknown response " << detached << " from wpa ctrl interface.");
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

    const QByteArray request = command.toUtf8();
    QByteArray buffer(static_cast<int>(REPLY_BUFFER_SIZE), '\0');
    size_t length = REPLY_BUFFER_SIZE;
    const int answered = wpa_ctrl_request(m_pCtrl, request.constData(), static_cast<size_t>(request.size()),
                                          buffer.data(), &length, nullptr);
    bool result = false;
    if (answered == 0) {
        buffer.truncate(static_cast<int>(length));
        reply = QString::fromUtf8(buffer.trimmed().constData());
        result = true;
    } else if (answered == -2) {
        NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Command response timed out.");
    } else if (answered != -1) {
        NLOG_ERROR(nivra::loggers::WPA_CONTROLLER, "Unknown response to wpa_ctrl_request()");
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
    if (!ping()) {
        deinitialize();
        initialize(m_interfaceName);
    }
}

} // namespace wlan
