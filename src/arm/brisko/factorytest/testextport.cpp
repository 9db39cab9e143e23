#include "brisko/factorytest/testextport.h"

#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace brisko {

TestExtPort::TestExtPort() : m_port(-1), m_notifier(nullptr)
{
    // Not checked: a port that did not open lets the test's commands fail
    // at the port, each with its own log line.
    m_port = ::open(nivra::sysPath(PORT_NAME).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_SYNC);
    if (::tcflush(m_port, TCIOFLUSH) != 0)
        NLOG_ERROR(nivra::loggers::BRISKO, "tcflush() failed set on port " << PORT_NAME << " .");
    termios settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.c_cflag = B115200 | CS8 | CREAD | CLOCAL;
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    if (::tcsetattr(m_port, TCSANOW, &settings) != 0)
        NLOG_ERROR(nivra::loggers::BRISKO, "tcsetattr() failed set on port " << PORT_NAME << " .");
}

TestExtPort::~TestExtPort()
{
    try {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_port >= 0)
            ::close(m_port);
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

void TestExtPort::armReceiver()
{
    // A port that never opened has nothing to watch.
    if (m_notifier || m_port < 0)
        return;
    m_notifier = new QSocketNotifier(m_port, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TestExtPort::testRxTxExtPort);
}

void TestExtPort::testRxTxExtPort()
{
    // With the port's settings a read returns at once, 0 when nothing is
    // there; a port that woke the loop and gives nothing may have lost its
    // other side.
    bool gotAny = false;
    for (;;) {
        char byte;
        const ssize_t n = ::read(m_port, &byte, 1);
        if (n == 1) {
            m_received.append(byte);
            gotAny = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if ((n < 0 && errno != EAGAIN) || (n == 0 && !gotAny && isHungUp()))
            giveUpReading(n < 0 ? std::strerror(errno) : "hang-up");
        break;
    }
    if (!m_received.contains(QUESTION))
        return;
    const ssize_t length = ssize_t(std::strlen(ANSWER));
    if (::write(m_port, ANSWER, size_t(length)) != length)
        NLOG_ERROR(nivra::loggers::BRISKO, "Could not send data to External Port.");
    m_received.clear();
}

bool TestExtPort::isHungUp() const
{
    pollfd watch = {m_port, POLLIN, 0};
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLHUP | POLLERR)) != 0;
}

void TestExtPort::giveUpReading(const char* reason)
{
    // A port at its end stays readable: watching it further would wake this
    // slot for ever.
    NLOG_ERROR(nivra::loggers::BRISKO, "Extension port closed or failed: " << reason);
    m_notifier->setEnabled(false);
}

short TestExtPort::getCTSfromExtPort()
{
    int lines = 0;
    if (::ioctl(m_port, TIOCMGET, &lines) != 0) {
        NLOG_ERROR(nivra::loggers::BRISKO, "ioctl() failed get STATUS of port! ");
        return 0;
    }
    return (lines & TIOCM_CTS) ? 1 : 0;
}

void TestExtPort::setRTStoExtPort(short state)
{
    int lines = 0;
    if (::ioctl(m_port, TIOCMGET, &lines) != 0) {
        NLOG_ERROR(nivra::loggers::BRISKO, "ioctl() failed get Attributes from port! ");
        lines = 0;
    }
    if (raisesRts(state))
        lines |= TIOCM_RTS;
    else
        lines &= ~TIOCM_RTS;
    if (::ioctl(m_port, TIOCMSET, &lines) != 0)
        NLOG_ERROR(nivra::loggers::BRISKO, "ioctl() failed set RTS on port! ");
}

bool TestExtPort::raisesRts(int state)
{
    return static_cast<int16_t>(state & 0xFFFF) > 0;
}

} // namespace brisko
