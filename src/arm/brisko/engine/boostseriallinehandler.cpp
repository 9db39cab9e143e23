/*
 * Opens the serial device and lets a PaldoConnection serve it, from start() to a single finish().
 * A failed open, a stop before the start and the connection's end callback all lead to finish(),
 * which tells the callback and then asks the server to delete the handler.
 */
#include "engine/boostseriallinehandler.h"

#include "engine/boostcommunicationserver.h"
#include "engine/icallback.h"
#include "engine/iprotocolfactory.h"
#include "engine/paldoconnection.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace brisko {

namespace {

// Raw 115200 8N1 without flow control. The input the PC sent after the
// header that selected the protocol is kept: it is the next request.
int openLine(const std::string& device)
{
    // O_NOCTTY keeps the line from becoming the controlling terminal, and O_CLOEXEC keeps child
    // processes from inheriting it.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios settings;
    // Zeroed flags are what makes the line raw: no echo, no line editing, no CR or LF translation.
    std::memset(&settings, 0, sizeof(settings));
    settings.c_cflag = B115200 | CS8 | CREAD | CLOCAL;
    // Readiness as soon as one byte is there; the descriptor does not block.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    // TCSANOW leaves unread input in place; TCSAFLUSH would discard it.
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// The factory must not be null, since start() dereferences it. A null device becomes an empty
// path, which open() refuses, so start() goes straight to finish().
BoostSerialLineHandler::BoostSerialLineHandler(BoostCommunicationServer& server, const char* device,
                                               IProtocolFactory* factory, const char* name, ICallback* callback)
    : m_server(server)
    , m_device(device ? device : "")
    , m_factory(factory)
    , m_name(name ? name : "Serial Line")
    , m_callback(callback)
    , m_idleTimeoutMs(PaldoConnection::IDLE_TIMEOUT_MS)
{
}

BoostSerialLineHandler::~BoostSerialLineHandler() = default;

void BoostSerialLineHandler::setIdleTimeout(int milliseconds)
{
    if (milliseconds > 0)
        m_idleTimeoutMs = milliseconds;
}

void BoostSerialLineHandler::start()
{
    const int fd = openLine(m_device);
    if (fd < 0) {
        NLOG_ERROR(nivra::loggers::PALDO_ENGINE, "Cannot open " << m_device << ": " << std::strerror(errno));
        finish();
        return;
    }
    const char* trace = std::getenv("SERIAL_LINE_HEX_DUMP_TRACE");
    // Only the exact value "1" turns the dump on; "true" or "11" does not.
    const bool hexDump = trace && std::strcmp(trace, "1") == 0;
    NLOG_INFO(nivra::loggers::PALDO_ENGINE, "Serving the PC data-transfer protocol on " << m_device << ".");
    m_connection.reset(new PaldoConnection(m_server.context(), fd, false, PaldoConnection::makeId(m_name),
                                           *m_factory, true, hexDump, [this] { finish(); }));
    m_connection->setIdleTimeout(m_idleTimeoutMs);
    m_connection->start();
}

// After a failed start() there is no connection, and finish() returns at once because it has
// already run.
void BoostSerialLineHandler::stop()
{
    if (m_connection)
        m_connection->close();
    else
        finish();
}

void BoostSerialLineHandler::finish()
{
    if (m_finished)
        return;
    // Set before the callback runs, so a call back into stop() cannot report the end twice.
    m_finished = true;
    if (m_callback)
        m_callback->handlerFinished();
    m_server.retire(this);
}

} // namespace brisko
