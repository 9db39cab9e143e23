#include "engine/paldoconnection.h"

#include "engine/iprotocolfactory.h"
#include "engine/paldoframing.h"
#include "paldo/ipaldoconsumer.h"
#include "paldo/paldostructures.h"
#include "shared/loggernames.h"
#include "shared/logging.h"
#include "shared/repeatedlog.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> s_connectionCount{0};

// A connect/close flood repeats these for every connection.
shared::RepeatedLog& connectionLog()
{
    static shared::RepeatedLog log(nivra::loggers::PALDO_ENGINE, nivra::LOG_LEVEL_INFO);
    return log;
}

template <class Message>
void deliver(IPALDOConsumer* consumer, const uint8_t* record, IDataSink* sink)
{
    Message message;
    static_assert(sizeof(Message) == paldo_framing::RECORD_SIZE, "a message record");
    std::memcpy(&message, record, sizeof(message));
    consumer->message(&message, sink);
}

} // namespace

struct PaldoConnection::Private
{
    Private(boost::asio::io_context& io, int descriptor, bool resynchronise)
        : stream(io, descriptor)
        , parser(resynchronise)
    {
    }

    boost::asio::posix::stream_descriptor stream;
    paldo_framing::RequestParser parser;
    std::array<char, 4096> readBuffer;
    std::shared_ptr<char> alive = std::make_shared<char>(0);
};

PaldoConnection::PaldoConnection(boost::asio::io_context& io, int descriptor, bool socket, const std::string& id,
                                 IProtocolFactory& factory, bool resynchronise, bool hexDump,
                                 std::function<void()> onClosed)
    : d(new Private(io, descriptor, resynchronise))
    , m_id(id)
    , m_factory(factory)
    , m_socket(socket)
    , m_hexDump(hexDump)
    , m_onClosed(std::move(onClosed))
{
    boost::system::error_code ignored;
    d->stream.non_blocking(true, ignored);
}

PaldoConnection::~PaldoConnection()
{
    boost::system::error_code ignored;
    d->stream.close(ignored);
}

std::string PaldoConnection::makeId(const std::string& prefix)
{
    std::string id = prefix + " #" + std::to_string(++s_connectionCount);
    if (id.size() > 63)
        id.erase(0, id.size() - 63);
    return id;
}

void PaldoConnection::start()
{
    m_consumer = m_factory.acquireConsumer();
    m_begun = true;
    m_consumer->begin(this);
    const std::string initial = m_factory.initialBytes();
    d->parser.append(initial.data(), initial.size());
    if (!takeFramed() || !dispatchPending())
        return;
    readMore();
}

void PaldoConnection::readMore()
{
    std::weak_ptr<char> alive = d->alive;
    d->stream.async_read_some(boost::asio::buffer(d->readBuffer),
                              [this, alive](const boost::system::error_code& error, size_t size) {
                                  if (alive.expired() || m_closed)
                                      return;
                                  if (error) {
                                      if (error != boost::asio::error::eof)
                                          connectionLog().write("failed",
                                                                "Connection " + m_id + ": " + error.message());
                                      close();
                                      return;
                                  }
                                  d->parser.append(d->readBuffer.data(), size);
                                  if (!takeFramed()) {
                                      close();
                                      return;
                                  }
                                  if (dispatchPending())
                                      readMore();
                              });
}

bool PaldoConnection::takeFramed()
{
    uint8_t record[paldo_framing::RECORD_SIZE];
    for (;;) {
        switch (d->parser.next(record)) {
        case paldo_framing::RequestParser::NEED_MORE:
            return true;
        case paldo_framing::RequestParser::REQUEST:
            m_pending.emplace_back(reinterpret_cast<const char*>(record), sizeof(record));
            break;
        case paldo_framing::RequestParser::FRAMING_ERROR:
            NLOG_WARN(nivra::loggers::PALDO_ENGINE,
                      "Connection " << m_id << " sent no PC data-transfer message record; closing it.");
            m_broken = true;
            return false;
        }
    }
}

bool PaldoConnection::dispatchPending()
{
    while (!m_pending.empty() && !m_broken) {
        const std::string record = m_pending.front();
        m_pending.pop_front();
        dispatch(reinterpret_cast<const uint8_t*>(record.data()));
    }
    if (m_broken) {
        close();
        return false;
    }
    return true;
}

void PaldoConnection::dispatch(const uint8_t* record)
{
    if (m_hexDump)
        dump("received", record, paldo_framing::RECORD_SIZE);
    // A cancel ends the download it was sent for, not the connection.
    if (m_state == TRANSFER_CANCELED)
        m_state = TRANSFER_OK;
    uint16_t type = 0;
    std::memcpy(&type, record + 2, sizeof(type));
    using namespace paldo_framing;
    switch (type) {
    case REQUEST_HELLO:
        deliver<ALDO_MSG_HELLO>(m_consumer, record, this);
        break;
    case REQUEST_LOCK:
        deliver<ALDO_MSG_LOCK>(m_consumer, record, this);
        break;
    case REQUEST_CANCEL:
        deliver<ALDO_MSG_CANCEL>(m_consumer, record, this);
        break;
    case REQUEST_WHOAMI:
        deliver<ALDO_MSG_WHOAMI>(m_consumer, record, this);
        break;
    case REQUEST_CAMPAIGN_DIRECTORY:
        deliver<ALDO_MSG_CAMPAIGN_DIRECTORY>(m_consumer, record, this);
        break;
    case REQUEST_VERSIONS:
        deliver<ALDO_MSG_VERSIONS>(m_consumer, record, this);
        break;
    case REQUEST_DOWNLOAD:
        m_inDownload = true;
        m_sentSincePoll = 0;
        deliver<ALDO_MSG_DOWNLOAD>(m_consumer, record, this);
        m_inDownload = false;
        break;
    case REQUEST_DATE_TIME:
        deliver<ALDO_MSG_DATE_TIME>(m_consumer, record, this);
        break;
    case REQUEST_ERASE_ALL:
        deliver<ALDO_MSG_ERASE_ALL>(m_consumer, record, this);
        break;
    default:
        NLOG_WARN(nivra::loggers::PALDO_ENGINE,
                  "Connection " << m_id << " sent a message of unknown type " << type << "; skipped.");
        break;
    }
}

void PaldoConnection::pollInput()
{
    const int fd = d->stream.native_handle();
    for (;;) {
        const ssize_t n = ::read(fd, d->readBuffer.data(), d->readBuffer.size());
        if (n > 0) {
            d->parser.append(d->readBuffer.data(), size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_broken = true;
        break;
    }
    if (!takeFramed())
        return;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        uint16_t type = 0;
        std::memcpy(&type, it->data() + 2, sizeof(type));
        if (type != paldo_framing::REQUEST_CANCEL)
            continue;
        const std::string record = *it;
        m_pending.erase(it);
        if (m_hexDump)
            dump("received", reinterpret_cast<const uint8_t*>(record.data()), record.size());
        deliver<ALDO_MSG_CANCEL>(m_consumer, reinterpret_cast<const uint8_t*>(record.data()), this);
        break;
    }
}

bool PaldoConnection::transfer(const void* data, size_t size)
{
    if (m_state != TRANSFER_OK || m_broken || m_closed)
        return false;
    if (m_hexDump)
        dump("sent", static_cast<const uint8_t*>(data), size);
    const int fd = d->stream.native_handle();
    const char* next = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = m_socket ? ::send(fd, next, left, MSG_NOSIGNAL) : ::write(fd, next, left);
        if (n > 0) {
            next += n;
            left -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting = {fd, POLLOUT, 0};
            const int ready = ::poll(&waiting, 1, WRITE_STALL_TIMEOUT_MS);
            // Writable or broken: the next write tells which.
            if (ready > 0 && !(waiting.revents & POLLNVAL))
                continue;
            if (ready < 0 && errno == EINTR)
                continue;
            NLOG_WARN(nivra::loggers::PALDO_ENGINE, "Connection " << m_id << " took nothing for "
                                                                   << WRITE_STALL_TIMEOUT_MS << " ms; closing it.");
        } else {
            NLOG_INFO(nivra::loggers::PALDO_ENGINE,
                      "Connection " << m_id << ": writing failed: " << std::strerror(errno));
        }
        m_state = TRANSFER_FAILED;
        m_broken = true;
        return false;
    }
    // Between two writes of a download a CANCEL gets through; the next
    // write then fails and the download ends. A session comes in tables of
    // a few hundred bytes, so looking after every one of them would cost
    // a read per table: look once per POLL_INPUT_EVERY_BYTES instead.
    if (m_inDownload) {
        m_sentSincePoll += size;
        if (m_sentSincePoll >= POLL_INPUT_EVERY_BYTES) {
            m_sentSincePoll = 0;
            pollInput();
        }
    }
    return true;
}

void PaldoConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    boost::system::error_code ignored;
    d->stream.cancel(ignored);
    if (m_begun) {
        m_consumer->end(this);
        m_factory.releaseConsumer(m_consumer);
        m_consumer = nullptr;
    }
    d->stream.close(ignored);
    connectionLog().write("closed", "Connection " + m_id + " closed.");
    if (m_onClosed)
        m_onClosed();
}

void PaldoConnection::dump(const char* direction, const uint8_t* data, size_t size) const
{
    constexpr size_t SHOWN = 256;
    uint16_t type = 0;
    if (size >= 4)
        std::memcpy(&type, data + 2, sizeof(type));
    // The password of a HELLO never reaches the log.
    const bool hello = std::strcmp(direction, "received") == 0 && size == paldo_framing::RECORD_SIZE &&
                       type == paldo_framing::REQUEST_HELLO;
    std::string text;
    char hex[4];
    for (size_t i = 0; i < std::min(size, SHOWN); ++i) {
        const bool masked = hello && i >= paldo_framing::PASSWORD_OFFSET &&
                            i < paldo_framing::PASSWORD_OFFSET + paldo_framing::PASSWORD_SIZE;
        if (masked) {
            text += "** ";
            continue;
        }
        std::snprintf(hex, sizeof(hex), "%02x ", data[i]);
        text += hex;
    }
    if (size > SHOWN)
        text += "...";
    NLOG_INFO(nivra::loggers::PALDO_ENGINE, m_id << " " << direction << " " << size << " bytes: " << text);
}
