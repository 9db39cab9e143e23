#include "serial/serialdevice.h"

#include "nivra/descriptorwait.h"
#include "nivra/logging.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

namespace {

// The DSP link's read size; devices reading this much per call keep their
// descriptor on an exception and leave the decision to their owner.
constexpr int SIGNALLING_READ_SIZE = 64;

constexpr int UNTIL_EMPTY_READ_SIZE = 4096;

// How often a device looks for its line again while the line is gone.
constexpr int LINE_RETRY_MS = 1000;

} // namespace

SerialDevice::SerialDevice(const QString& portName, int speed, SerialDeviceClient* client, int readSize,
                           bool readUntilEmpty, int largestWrite, QObject* parent)
    : QObject(parent)
    , m_portName(portName)
    , m_speed(speed)
    , m_client(client)
    , m_readSize(readSize > 0 ? readSize : 1)
    , m_largestWrite(largestWrite)
    , m_writeTimeoutMs(DEFAULT_WRITE_TIMEOUT_MS)
    , m_readUntilEmpty(readUntilEmpty)
    , m_fd(-1)
    , m_readNotifier(nullptr)
    , m_exceptionNotifier(nullptr)
    , m_reopenTimer(nullptr)
    , m_lock(QMutex::Recursive)
    , m_counterFailing(false)
    , m_countersMissing(false)
    , m_syncSupported(true)
    , m_stalled(false)
    , m_sendFailures(nivra::loggers::SERIAL, nivra::LOG_LEVEL_ERROR)
{
}

SerialDevice::~SerialDevice()
{
    dropNotifiers();
    if (m_fd >= 0)
        ::close(m_fd);
}

unsigned int SerialDevice::speedConstant(int speed)
{
    static const struct {
        int rate;
        speed_t constant;
    } table[] = {
        {50, B50},         {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},       {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},     {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},   {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    };
    for (const auto& entry : table)
        if (entry.rate == speed)
            return entry.constant;
    return B0;
}

void SerialDevice::initialize()
{
    m_fd = openPort(m_portName);
    armNotifiers();
    waitForLine();
}

void SerialDevice::waitForLine()
{
    // The USB gadget's line goes with the gadget and comes back with it; a
    // device that reopens its line itself must find it again then. The DSP
    // link leaves that to its owner.
    if (m_fd >= 0 || m_readSize == SIGNALLING_READ_SIZE)
        return;
    if (!m_reopenTimer) {
        m_reopenTimer = new QTimer(this);
        m_reopenTimer->setInterval(LINE_RETRY_MS);
        connect(m_reopenTimer, &QTimer::timeout, this, &SerialDevice::retryOpen);
    }
    m_reopenTimer->start();
}

void SerialDevice::retryOpen()
{
    // Opened only once the node is back: every failed open logs its line.
    if (::access(m_portName.toLatin1().constData(), R_OK | W_OK) != 0)
        return;
    m_fd = openPort(m_portName);
    if (m_fd < 0)
        return;
    m_reopenTimer->stop();
    armNotifiers();
}

void SerialDevice::armNotifiers()
{
    dropNotifiers();
    if (m_fd < 0)
        return; // nothing to watch: such notifiers would never fire
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    m_exceptionNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_readNotifier, SIGNAL(activated(int)), this, SLOT(readSerialData()));
    connect(m_exceptionNotifier, SIGNAL(activated(int)), this, SLOT(handleSerialException()));
}

void SerialDevice::dropNotifiers()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_exceptionNotifier;
    m_exceptionNotifier = nullptr;
}

int SerialDevice::openPort(QString name)
{
    m_countersMissing = false;
    m_syncSupported = true;
    m_stalled = false;
    const int fd = ::open(name.toLatin1().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_SYNC);
    struct termios settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.c_cflag = speedConstant(m_speed) | CS8 | CREAD | CLOCAL;
    settings.c_cc[VTIME] = 1;
    settings.c_cc[VMIN] = 0;
    if (::tcsetattr(fd, TCSAFLUSH, &settings) != 0)
        NLOG_ERROR(nivra::loggers::SERIAL, "tcsetattr() failed on port " << name << " .");
    return fd;
}

bool SerialDevice::send(QByteArray& data)
{
    data.detach();
    const char* position = data.constData();
    int remaining = data.size();
    QElapsedTimer sending;
    sending.start();
    while (remaining > 0) {
        const int piece = (m_largestWrite > 0 && m_largestWrite < remaining) ? m_largestWrite : remaining;
        const ssize_t written = ::write(m_fd, position, size_t(piece));
        const int writeErrno = errno;
        // A terminal has nothing to sync and says so with EINVAL; asking it
        // at every token of the link costs a system call for nothing.
        if (written > 0 && m_syncSupported && ::fsync(m_fd) != 0 && errno == EINVAL)
            m_syncSupported = false;
        if (written < 0 && writeErrno == EINTR)
            continue;
        // A stalled line gets no new wait for a message it took nothing of;
        // one it has begun to take is waited for, or it would go out cut.
        const bool begun = remaining < data.size();
        if (written < 0 && writeErrno == EAGAIN && (begun || !m_stalled) && waitForRoom(sending))
            continue;
        if (written <= 0) {
            if (writeErrno == EAGAIN)
                m_stalled = true;
            // A message cut midway is a kind of its own: it is not folded
            // into the count of those the line took nothing of.
            std::ostringstream text;
            text << "An error occured while sending serial data - "
                 << " left bytes: " << remaining << " error code: " << writeErrno
                 << " port: " << m_portName.toStdString();
            m_sendFailures.write(std::to_string(writeErrno) + (begun ? " cut" : " whole"), text.str());
            m_sendFailing = true;
            return false;
        }
        position += written;
        remaining -= int(written);
    }
    m_stalled = false;
    if (m_sendFailing) {
        m_sendFailing = false;
        m_sendFailures.flush();
    }
    return true;
}

bool SerialDevice::waitForRoom(const QElapsedTimer& sending)
{
    return nivra::readyWithin(m_fd, POLLOUT, m_stopFd, sending, m_writeTimeoutMs) == nivra::Readiness::Ready;
}

void SerialDevice::readSerialData()
{
    QMutexLocker locker(&m_lock);
    // Reading until empty hands the client everything at once, so the size
    // of each read only decides how many calls that takes: a frame in one
    // call, and a short read means the line is empty for now (the notifier
    // fires again for what comes later).
    char chunk[UNTIL_EMPTY_READ_SIZE];
    const size_t chunkSize = m_readUntilEmpty ? sizeof(chunk) : size_t(std::min<int>(m_readSize, sizeof(chunk)));
    bool gotData = false;
    bool closed = false;
    for (;;) {
        const ssize_t count = ::read(m_fd, chunk, chunkSize);
        if (count < 0) {
            const int readErrno = errno;
            if (readErrno == EAGAIN)
                break;
            if (readErrno == EIO)
                closed = true;
            NLOG_WARN(nivra::loggers::SERIAL, "Got error code: " << std::strerror(readErrno) << "(" << readErrno
                                                                 << ") on port " << m_portName << " .");
            break;
        }
        if (count == 0) {
            closed = true;
            break;
        }
        gotData = true;
        m_receiveBuffer.append(chunk, int(count));
        if (!m_readUntilEmpty || size_t(count) < chunkSize)
            break;
    }
    if (m_client)
        m_client->processIncomingData(m_receiveBuffer);

    // A readable line that gives end of file or EIO before any byte has lost
    // its other side; it would stay readable forever.
    if (closed && !gotData)
        handleLineClosed();
}

void SerialDevice::handleLineClosed()
{
    NLOG_WARN(nivra::loggers::SERIAL, "Line closed on port " << m_portName << " .");
    if (m_readSize == SIGNALLING_READ_SIZE) {
        if (m_readNotifier)
            m_readNotifier->setEnabled(false);
        if (m_exceptionNotifier && m_exceptionNotifier->isEnabled()) {
            m_exceptionNotifier->setEnabled(false);
            emit eventSerialException();
        }
        return;
    }
    reopenPort();
}

void SerialDevice::handleSerialException()
{
    NLOG_INFO(nivra::loggers::SERIAL, "Got exception on port " << m_portName << " .");
    if (m_readSize == SIGNALLING_READ_SIZE) {
        if (m_exceptionNotifier) {
            m_exceptionNotifier->setEnabled(false);
            emit eventSerialException();
        }
        return;
    }
    reopenPort();
}

void SerialDevice::reopenPort()
{
    const int previous = m_fd;
    if (m_fd >= 0)
        ::close(m_fd);
    ::sleep(1);
    m_fd = openPort(m_portName);
    // The notifiers must watch the descriptor that is open now.
    if (m_fd < 0) {
        dropNotifiers();
        waitForLine();
    } else if (m_fd != previous || !m_readNotifier)
        armNotifiers();
}

int SerialDevice::getOverrunCounter()
{
    QMutexLocker locker(&m_lock);
    // A line that is no UART (a pty) will never have them: asked at every
    // delivery, that answer costs a system call each time.
    if (m_countersMissing)
        return OVERRUN_COUNTER_UNKNOWN;
    struct serial_icounter_struct counters;
    std::memset(&counters, 0, sizeof(counters));
    if (::ioctl(m_fd, TIOCGICOUNT, &counters) < 0) {
        const int ioctlErrno = errno;
        // A line whose driver keeps no counters (a pty, as the DSP simulator
        // offers) is not failing: there is simply nothing to count.
        m_countersMissing = ioctlErrno == ENOTTY || ioctlErrno == EINVAL;
        if (!m_countersMissing) {
            // Said once, not at every delivery.
            if (!m_counterFailing)
                NLOG_ERROR(nivra::loggers::SERIAL, "Error in IOCTL read!!!! ");
            m_counterFailing = true;
        }
        return OVERRUN_COUNTER_UNKNOWN;
    }
    m_counterFailing = false;
    return counters.overrun;
}

void SerialDevice::injectData(const QByteArray& bytes)
{
    m_receiveBuffer = bytes;
    if (m_client)
        m_client->processIncomingData(m_receiveBuffer);
}

} // namespace serial
