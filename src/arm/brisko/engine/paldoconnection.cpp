/*
 * Runs one client stream: the bytes read are cut into records, queued in m_pending and handed one
 * by one to the consumer, which answers through transfer() before it returns. The next
 * asynchronous read starts only when the queue is empty; during a download transfer() looks at the
 * input itself. A write that stalls runs the shared io_context from inside the request, so
 * handlers of other connections and this one's idle timer can run nested in it. Failures met while
 * writing or polling only mark the connection broken, and it is closed once the consumer has
 * returned.
 */
#include "engine/paldoconnection.h"

#include "engine/iprotocolfactory.h"
#include "engine/paldoframing.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "paldo/ipaldoconsumer.h"
#include "paldo/paldostructures.h"
#include "shared/repeatedlog.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace brisko {

namespace {

using Clock = std::chrono::steady_clock;

// One counter for all connections of the process, so two ids differ in their number even when the
// prefix is the same.
std::atomic<unsigned> s_connectionCount{0};

// A connect/close flood repeats these for every connection.
shared::RepeatedLog& connectionLog()
{
    static shared::RepeatedLog log(nivra::loggers::PALDO_ENGINE, nivra::LOG_LEVEL_INFO);
    return log;
}

// The record is copied into a real Message because the byte pointer need not be aligned for one.
// The copy lives only for the duration of the call.
template <class Message>
void deliver(paldo::IPALDOConsumer* consumer, const uint8_t* record, session::IDataSink* sink)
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
        : io(io), stream(io, descriptor), idleTimer(io), parser(resynchronise)
    {
    }

    boost::asio::io_context& io;
    boost::asio::posix::stream_descriptor stream;
    boost::asio::steady_timer idleTimer;
    // Set by start(), after each handled request, and when an idle time-out is put off because the
    // client holds the device lock.
    Clock::time_point lastRequest;
    // When the record now due began; meaningless while none is due.
    Clock::time_point partialSince;
    // True while a record, or bytes that a request announced, are incomplete; partialSince is
    // valid only then.
    bool partial = false;
    paldo_framing::RequestParser parser;
    // Used by both the asynchronous read and pollInput(). They never overlap, as no read is
    // pending while a request is handled.
    std::array<char, 4096> readBuffer;
    // Expires with the connection; completions that run later see this and leave the deleted
    // object alone.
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
    // pollInput() reads until nothing is left and transfer() relies on EAGAIN to notice a full
    // peer; on a blocking descriptor either could hold up the whole server thread.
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
    // Cut from the front, so that the unique number at the end survives: an id of 70 bytes loses
    // its first 7.
    if (id.size() > 63)
        id.erase(0, id.size() - 63);
    return id;
}

void PaldoConnection::setIdleTimeout(int milliseconds)
{
    // Negative values become 0, which armIdleTimer() takes as off.
    m_idleTimeoutMs = std::max(0, milliseconds);
}

void PaldoConnection::start()
{
    d->lastRequest = Clock::now();
    m_consumer = m_factory.acquireConsumer();
    // Tells close() that there is a consumer to end and give back. It is set before begin(), so
    // that a close from then on does both.
    m_begun = true;
    m_consumer->begin(this);
    armIdleTimer();
    const std::string initial = m_factory.initialBytes();
    // The initial bytes take the same way through the parser and the queue as bytes from the peer,
    // and are handled before the first read.
    d->parser.append(initial.data(), initial.size());
    if (!takeFramed() || !dispatchPending())
        return;
    readMore();
}

// At most one read is pending. Since the next one starts only after the queued requests are
// handled, later input waits in the kernel unless pollInput() fetches it.
void PaldoConnection::readMore()
{
    std::weak_ptr<char> alive = d->alive;
    d->stream.async_read_some(boost::asio::buffer(d->readBuffer),
                              [this, alive](const boost::system::error_code& error, size_t size) {
                                  // The token must be tested first: m_closed is a member of an
                                  // object that may already be deleted.
                                  if (alive.expired() || m_closed)
                                      return;
                                  if (error) {
                                      // End of file is a peer hanging up in the ordinary way, so
                                      // only other errors are logged as failures.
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

// Moves every whole record from the parser to m_pending and notes whether a part is left over.
// With 40 bytes buffered and no announced bytes, one record is queued and the remaining 8 start a
// partial one. False means a framing error, with m_broken set.
bool PaldoConnection::takeFramed()
{
    uint8_t record[paldo_framing::RECORD_SIZE];
    for (;;) {
        switch (d->parser.next(record)) {
        case paldo_framing::RequestParser::NEED_MORE:
            if (!d->parser.midRecord())
                d->partial = false;
            else if (!d->partial) {
                // The time is taken only when the part begins, so a peer that sends single bytes
                // slowly cannot push the deadline back.
                d->partial = true;
                d->partialSince = Clock::now();
            }
            return true;
        case paldo_framing::RequestParser::REQUEST:
            // A whole record ends the earlier wait; whatever follows it gets a start time of its
            // own.
            d->partial = false;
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
        // Copied and removed before it is handled, because pollInput() may add to and erase from
        // the queue during a download.
        const std::string record = m_pending.front();
        m_pending.pop_front();
        {
            // Cleared also when a consumer throws, so that the idle timer
            // may still free the slot of a connection left unread then.
            struct Dispatching
            {
                bool& flag;
                ~Dispatching() { flag = false; }
            } dispatching{m_dispatching = true};
            dispatch(reinterpret_cast<const uint8_t*>(record.data()));
        }
        // Taken after the handling, so that the time a long download needs does not count as
        // silence.
        d->lastRequest = Clock::now();
    }
    if (m_broken) {
        // Done here because no consumer call of this connection is on the stack any more. The
        // close callback may lead to deletion, so callers must stop at false.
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
    if (m_state == session::TRANSFER_CANCELED)
        m_state = session::TRANSFER_OK;
    // The type is in bytes 2 and 3, low byte first: 14 00 in hex is 20, a download.
    uint16_t type = 0;
    std::memcpy(&type, record + 2, sizeof(type));
    using namespace paldo_framing;
    switch (type) {
    case REQUEST_HELLO:
        deliver<paldo::ALDO_MSG_HELLO>(m_consumer, record, this);
        break;
    case REQUEST_LOCK:
        deliver<paldo::ALDO_MSG_LOCK>(m_consumer, record, this);
        break;
    case REQUEST_CANCEL:
        deliver<paldo::ALDO_MSG_CANCEL>(m_consumer, record, this);
        break;
    case REQUEST_WHOAMI:
        deliver<paldo::ALDO_MSG_WHOAMI>(m_consumer, record, this);
        break;
    case REQUEST_CAMPAIGN_DIRECTORY:
        deliver<paldo::ALDO_MSG_CAMPAIGN_DIRECTORY>(m_consumer, record, this);
        break;
    case REQUEST_VERSIONS:
        deliver<paldo::ALDO_MSG_VERSIONS>(m_consumer, record, this);
        break;
    case REQUEST_DOWNLOAD:
        m_inDownload = true;
        // Each download counts from zero, so its first look at the input comes after its own first
        // POLL_INPUT_EVERY_BYTES.
        m_sentSincePoll = 0;
        deliver<paldo::ALDO_MSG_DOWNLOAD>(m_consumer, record, this);
        m_inDownload = false;
        break;
    case REQUEST_DATE_TIME:
        deliver<paldo::ALDO_MSG_DATE_TIME>(m_consumer, record, this);
        break;
    case REQUEST_ERASE_ALL:
        deliver<paldo::ALDO_MSG_ERASE_ALL>(m_consumer, record, this);
        break;
    default:
        NLOG_WARN(nivra::loggers::PALDO_ENGINE,
                  "Connection " << m_id << " sent a message of unknown type " << type << "; skipped.");
        break;
    }
}

// Called from transfer() while the consumer is still busy with a download. It drains the
// descriptor, frames what came and runs at most one CANCEL ahead of its turn.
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
        // Zero bytes mean that the peer has closed its side. EAGAIN only says that nothing more is
        // there now; any other error breaks the connection, and the next transfer() then fails.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_broken = true;
        break;
    }
    if (!takeFramed())
        return;
    // Only the first CANCEL is pulled forward; the rest keep their order. With LOCK, CANCEL,
    // VERSIONS queued, CANCEL runs now, and LOCK and VERSIONS wait for the download to end.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        uint16_t type = 0;
        std::memcpy(&type, it->data() + 2, sizeof(type));
        if (type != paldo_framing::REQUEST_CANCEL)
            continue;
        // Copied first, as erasing the entry frees its bytes.
        const std::string record = *it;
        m_pending.erase(it);
        if (m_hexDump)
            dump("received", reinterpret_cast<const uint8_t*>(record.data()), record.size());
        // Delivered directly, since dispatch() would first turn a canceled state back to OK.
        deliver<paldo::ALDO_MSG_CANCEL>(m_consumer, reinterpret_cast<const uint8_t*>(record.data()), this);
        break;
    }
}

// Returns true only when every byte has been handed to the system. After a cancel or a failure it
// refuses at once; dispatch() clears a cancel before the next request, but a failure stays.
bool PaldoConnection::transfer(const void* data, size_t size)
{
    if (m_state != session::TRANSFER_OK || m_broken || m_closed)
        return false;
    // A stopping server ends a running download here, not after its last
    // table.
    if (d->io.stopped()) {
        m_state = session::TRANSFER_FAILED;
        m_broken = true;
        return false;
    }
    if (m_hexDump)
        dump("sent", static_cast<const uint8_t*>(data), size);
    const int fd = d->stream.native_handle();
    const char* next = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        // On a socket MSG_NOSIGNAL turns a broken connection into an error return instead of
        // SIGPIPE. send() works on sockets only, so the serial line takes write().
        const ssize_t n = m_socket ? ::send(fd, next, left, MSG_NOSIGNAL) : ::write(fd, next, left);
        if (n > 0) {
            // The system may take less than offered: if 600 of 1000 bytes go, the loop comes back
            // with the other 400.
            next += n;
            left -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Writable or broken: the next write tells which.
            if (waitWritable())
                continue;
            // waitWritable() also gives up when the server stops, and then the peer is not to
            // blame.
            if (!d->io.stopped())
                NLOG_WARN(nivra::loggers::PALDO_ENGINE, "Connection " << m_id << " took nothing for "
                                                                      << WRITE_STALL_TIMEOUT_MS << " ms; closing it.");
        } else {
            NLOG_INFO(nivra::loggers::PALDO_ENGINE,
                      "Connection " << m_id << ": writing failed: " << std::strerror(errno));
        }
        // Only marked here, since the consumer is still running; dispatchPending() closes the
        // connection after it returns.
        m_state = session::TRANSFER_FAILED;
        m_broken = true;
        return false;
    }
    // Between two writes of a download a CANCEL gets through; the next
    // write then fails and the download ends. A session comes in tables of
    // a few hundred bytes, so looking after every one of them would cost
    // a read per table: look once per POLL_INPUT_EVERY_BYTES instead.
    if (m_inDownload) {
        m_sentSincePoll += size;
        // Counted in whole writes: tables of 300 bytes lead to a look after the 219th, at 65700
        // bytes, and one larger than the limit to a look right after it.
        if (m_sentSincePoll >= POLL_INPUT_EVERY_BYTES) {
            m_sentSincePoll = 0;
            pollInput();
        }
    }
    return true;
}

bool PaldoConnection::waitWritable()
{
    // Run the server's other work meanwhile. This connection has no read
    // pending while one of its requests is handled and its idle timer
    // leaves it alone, so only the other connections are served; each of
    // them may in turn wait here for its own peer, at most once.
    auto ready = std::make_shared<bool>(false);
    // The flag is shared because the completion may run after this function has given up, when a
    // local variable would be gone. It is set on errors too.
    d->stream.async_wait(boost::asio::posix::stream_descriptor::wait_write,
                         [ready](const boost::system::error_code&) { *ready = true; });
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(WRITE_STALL_TIMEOUT_MS);
    while (!*ready && !d->io.stopped()) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        try {
            // Runs at most one handler, then the loop tests the flag and the remaining time again,
            // so handlers of other connections do not extend the deadline.
            d->io.run_one_for(deadline - now);
        } catch (const std::exception& e) {
            // The exception comes from some other handler run here; it must not unwind through
            // this connection's unfinished write.
            NLOG_ERROR(nivra::loggers::PALDO_ENGINE, "Unexpected exception in the engine: " << e.what());
        }
    }
    return *ready && !d->io.stopped();
}

// Requests do not reset the timer, they only move lastRequest. An expiry that finds nothing due
// arms it again for the new time.
void PaldoConnection::armIdleTimer()
{
    if (m_idleTimeoutMs <= 0 || m_closed)
        return;
    const auto timeout = std::chrono::milliseconds(m_idleTimeoutMs);
    // The earlier deadline counts. With 60 s, a part begun at 20 s during a download that ended at
    // 50 s is due at 80 s, before the silence limit at 110 s.
    Clock::time_point due = d->lastRequest + timeout;
    if (d->partial)
        due = std::min(due, d->partialSince + timeout);
    // Never sooner than needed while a request is handled: its end counts
    // as the latest request.
    if (m_dispatching)
        due = Clock::now() + timeout;
    d->idleTimer.expires_at(due);
    std::weak_ptr<char> alive = d->alive;
    d->idleTimer.async_wait([this, alive](const boost::system::error_code& error) {
        if (alive.expired() || error || m_closed)
            return;
        idleTimerExpired();
    });
}

void PaldoConnection::idleTimerExpired()
{
    const auto timeout = std::chrono::milliseconds(m_idleTimeoutMs);
    // A request can be in progress here, because waitWritable() runs the event loop from inside
    // it; nothing is judged then and the timer is only armed again.
    if (!m_dispatching) {
        const Clock::time_point now = Clock::now();
        if (d->partial && now >= d->partialSince + timeout) {
            NLOG_INFO(nivra::loggers::PALDO_ENGINE, "Connection " << m_id << " left a record incomplete for "
                                                                  << m_idleTimeoutMs << " ms; dropped it.");
            // The connection stays open, and the next byte is taken as the start of a new record.
            d->parser.dropPartial();
            d->partial = false;
        }
        if (now >= d->lastRequest + timeout) {
            // The consumer is valid here: the timer is first armed after it was acquired, and
            // close() stops the timer before giving it back.
            if (!m_factory.holdsDeviceLock(m_consumer, this)) {
                NLOG_INFO(nivra::loggers::PALDO_ENGINE,
                          "Connection " << m_id << " sent no request for " << m_idleTimeoutMs << " ms; closing it.");
                close();
                return;
            }
            // Asked again after another time-out.
            d->lastRequest = Clock::now();
        }
    }
    armIdleTimer();
}

void PaldoConnection::close()
{
    if (m_closed)
        return;
    // Set before anything else, so that a nested close() returns at once and a transfer() from the
    // consumer's end() is refused.
    m_closed = true;
    boost::system::error_code ignored;
    d->stream.cancel(ignored);
    d->idleTimer.cancel(ignored);
    // A connection that was never started has no consumer to end or release.
    if (m_begun) {
        m_consumer->end(this);
        m_factory.releaseConsumer(m_consumer);
        m_consumer = nullptr;
    }
    d->stream.close(ignored);
    connectionLog().write("closed", "Connection " + m_id + " closed.");
    // Must stay the last step: the callback may delete this object, so no member may be touched
    // after it.
    if (m_onClosed)
        m_onClosed();
}

void PaldoConnection::dump(const char* direction, const uint8_t* data, size_t size) const
{
    // Longer data is cut to this many bytes in the log, while the size printed is the full one.
    constexpr size_t SHOWN = 256;
    uint16_t type = 0;
    // Shorter data has no type field, and the type stays 0.
    if (size >= 4)
        std::memcpy(&type, data + 2, sizeof(type));
    // The password of a HELLO never reaches the log.
    const bool hello = std::strcmp(direction, "received") == 0 && size == paldo_framing::RECORD_SIZE &&
                       type == paldo_framing::REQUEST_HELLO;
    std::string text;
    char hex[4];
    for (size_t i = 0; i < std::min(size, SHOWN); ++i) {
        // Covers bytes 8 to 27 of the record; they are printed as stars, so positions in the dump
        // still match.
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

} // namespace brisko
