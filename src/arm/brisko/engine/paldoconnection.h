#pragma once

#include "session/idatasink.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace boost {
namespace asio {
class io_context;
}
} // namespace boost

namespace paldo {
class IPALDOConsumer;
}

namespace brisko {
class IProtocolFactory;

// One client stream of the engine (an accepted TCP socket or the serial
// line): reads and frames the requests, hands them to the consumer in
// order and is the sink of the consumer's answers.
//
// Requests are handled on the server's thread one at a time, and a handler
// writes its answer before it returns, so a long download holds every other
// request and connection up. Only a CANCEL of this very connection gets
// through meanwhile: the sink reads the connection between the writes of a
// download, after every POLL_INPUT_EVERY_BYTES sent, and runs a CANCEL it
// finds at once; other requests that arrive then wait for their turn.
//
// A write waits for the peer at most WRITE_STALL_TIMEOUT_MS; a peer that
// takes nothing for that long fails the transfer and is closed. While it
// waits, the server serves the other connections, so a peer that stops
// reading holds up only itself.
// When the server stops, a running transfer fails at its next write.
//
// With an idle time-out set, a connection that has sent no request for
// that long is closed unless its client holds the device lock, and a
// record that is not complete that long after its first byte is dropped.
// Both handlers set IDLE_TIMEOUT_MS, so that a PC silent on the serial line
// gives it back as one silent on TCP gives back its connection.
class PaldoConnection : public session::IDataSink
{
public:
    static constexpr int IDLE_TIMEOUT_MS = 60000;
    static constexpr int WRITE_STALL_TIMEOUT_MS = 30000;
    static constexpr size_t POLL_INPUT_EVERY_BYTES = 64 * 1024;

    // Takes the descriptor. `onClosed` runs once, on the server's thread,
    // after the consumer's end(); the connection may be deleted from it.
    PaldoConnection(boost::asio::io_context& io, int descriptor, bool socket, const std::string& id,
                    IProtocolFactory& factory, bool resynchronise, bool hexDump, std::function<void()> onClosed);
    ~PaldoConnection() override;

    PaldoConnection(const PaldoConnection&) = delete;
    PaldoConnection& operator=(const PaldoConnection&) = delete;

    // Before start(); 0 (the default) turns the idle time-out off.
    void setIdleTimeout(int milliseconds);

    // begin(), the initial bytes, then reading.
    void start();
    // Ends the consumer and closes the descriptor; idempotent.
    void close();

    bool transfer(const void* data, size_t size) override;
    void setTransferState(session::ETransferState state) override { m_state = state; }
    session::ETransferState getTransferState() const override { return m_state; }
    const char* getSinkId() const override { return m_id.c_str(); }

    // A unique id for a connection's sink: `prefix` and " #n", cut to 63
    // bytes.
    static std::string makeId(const std::string& prefix);

private:
    struct Private;

    void readMore();
    // Dispatches what is framed and waiting; false once the connection closed.
    bool dispatchPending();
    void dispatch(const uint8_t* record);
    // Takes what the peer has sent meanwhile, without waiting.
    void pollInput();
    bool takeFramed();
    // Serves the other connections until the peer can take bytes again;
    // false when the time-out passed or the server stops first.
    bool waitWritable();
    void armIdleTimer();
    void idleTimerExpired();
    void dump(const char* direction, const uint8_t* data, size_t size) const;

    std::unique_ptr<Private> d;
    std::string m_id;
    IProtocolFactory& m_factory;
    paldo::IPALDOConsumer* m_consumer = nullptr;
    session::ETransferState m_state = session::TRANSFER_OK;
    bool m_socket;
    bool m_hexDump;
    bool m_inDownload = false;
    bool m_dispatching = false;
    int m_idleTimeoutMs = 0;
    size_t m_sentSincePoll = 0;
    bool m_broken = false;
    bool m_closed = false;
    bool m_begun = false;
    std::deque<std::string> m_pending;
    std::function<void()> m_onClosed;
};

} // namespace brisko
