/*
 * Listens on a TCP port and keeps each accepted PC as a PaldoConnection in a list until that
 * connection reports its end. The constructor binds and listens, and start() begins a chain of
 * asynchronous accepts in which each completion asks for the next. A connection gets a duplicate
 * of the accepted descriptor and a callback that posts the removal of its own list entry.
 * Completions and posted removals can run after the handler is gone, so they test a shared token
 * before they touch any state.
 */
#include "engine/boosttcphandler.h"

#include "engine/boostcommunicationserver.h"
#include "engine/iprotocolfactory.h"
#include "engine/paldoconnection.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "shared/repeatedlog.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <unistd.h>

namespace brisko {

using boost::asio::ip::tcp;

namespace {

// A connect/close flood repeats these for every connection: the refusals
// and a failing accept warn, the accepted ones inform.
shared::RepeatedLog& connectionWarnings()
{
    static shared::RepeatedLog log(nivra::loggers::PALDO_ENGINE, nivra::LOG_LEVEL_WARN);
    return log;
}

shared::RepeatedLog& connectionNotes()
{
    static shared::RepeatedLog log(nivra::loggers::PALDO_ENGINE, nivra::LOG_LEVEL_INFO);
    return log;
}

} // namespace

struct BoostTcpHandler::Private
{
    Private(BoostCommunicationServer& server, IProtocolFactory* factory, unsigned short maxConnections)
        : server(server)
        , acceptor(server.context())
        , factory(factory)
        , maxConnections(std::max<unsigned short>(1, maxConnections))
    {
    }

    BoostCommunicationServer& server;
    tcp::acceptor acceptor;
    std::unique_ptr<IProtocolFactory> factory;
    unsigned short maxConnections;
    unsigned short port = 0;
    bool hexDump = false;
    int idleTimeoutMs = PaldoConnection::IDLE_TIMEOUT_MS;
    std::list<std::unique_ptr<PaldoConnection>> connections;
    // Owned here alone. Callbacks hold weak references, which expire with this object, so they
    // must test them before using `this` or `d`.
    std::shared_ptr<char> alive = std::make_shared<char>(0);
};

BoostTcpHandler::BoostTcpHandler(BoostCommunicationServer& server, short port, IProtocolFactory* factory,
                                 unsigned short maxConnections)
    : d(new Private(server, factory, maxConnections))
{
    const char* trace = std::getenv("TCP_HEX_DUMP_TRACE");
    // Read once, at construction; any value other than exactly "1" leaves the dump off.
    d->hexDump = trace && std::strcmp(trace, "1") == 0;
    boost::system::error_code error;
    // The cast brings back ports above 32767, which arrive as negative shorts: -25536 becomes
    // 40000.
    const tcp::endpoint endpoint(tcp::v4(), static_cast<unsigned short>(port));
    d->acceptor.open(endpoint.protocol(), error);
    // Each step runs only if the one before succeeded, so `error` keeps the first failure for the
    // log line below.
    if (!error)
        d->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        d->acceptor.bind(endpoint, error);
    if (!error)
        d->acceptor.listen(tcp::acceptor::max_listen_connections, error);
    if (error) {
        NLOG_ERROR(nivra::loggers::PALDO_ENGINE, "Cannot serve TCP port " << static_cast<unsigned short>(port)
                                                                         << ": " << error.message());
        // A closed acceptor is how start() knows that there is nothing to serve; the port stays 0.
        boost::system::error_code ignored;
        d->acceptor.close(ignored);
        return;
    }
    // Asked from the socket, because for port 0 the system has chosen the number.
    d->port = d->acceptor.local_endpoint(error).port();
}

BoostTcpHandler::~BoostTcpHandler()
{
    // The connections refer to the factory, so they go first. Deleting one only closes its
    // descriptor; it is stop() that ends the consumers.
    d->connections.clear();
}

unsigned short BoostTcpHandler::port() const
{
    return d->port;
}

int BoostTcpHandler::connectionCount() const
{
    // A closed connection still counts until its posted removal has run.
    return int(d->connections.size());
}

void BoostTcpHandler::setIdleTimeout(int milliseconds)
{
    if (milliseconds > 0)
        d->idleTimeoutMs = milliseconds;
}

void BoostTcpHandler::start()
{
    if (!d->acceptor.is_open())
        return;
    NLOG_INFO(nivra::loggers::PALDO_ENGINE, "Serving PC connections on TCP port " << d->port << ".");
    accept();
}

void BoostTcpHandler::accept()
{
    std::weak_ptr<char> alive = d->alive;
    d->acceptor.async_accept([this, alive](const boost::system::error_code& error, tcp::socket socket) {
        // stop() closes the acceptor, which completes the waiting accept with an error; that must
        // neither be logged as a failure nor start another accept. The token comes first, as `d`
        // may be gone.
        if (alive.expired() || !d->acceptor.is_open())
            return;
        if (error) {
            connectionWarnings().write("accept", "Accepting a PC connection failed: " + error.message());
            accept();
            return;
        }
        boost::system::error_code ignored;
        const tcp::endpoint peer = socket.remote_endpoint(ignored);
        const std::string where = peer.address().to_string(ignored) + ":" + std::to_string(peer.port());
        if (d->connections.size() >= d->maxConnections) {
            connectionWarnings().write("refused", "Refused PC connection from " + where + ": " +
                                                      std::to_string(d->maxConnections) +
                                                      " connections are served already.");
            socket.close(ignored);
            accept();
            return;
        }
        // Small answers go out at once instead of being held back to be joined with later ones.
        // The option belongs to the socket, so it also holds for the duplicate descriptor made
        // next.
        socket.set_option(tcp::no_delay(true), ignored);
        // The connection reads and writes the descriptor itself.
        const int fd = ::dup(socket.native_handle());
        // Closes only the acceptor's descriptor; the duplicate keeps the TCP connection open.
        socket.close(ignored);
        if (fd < 0) {
            accept();
            return;
        }
        // The entry is made first, while still empty, so that the callback can capture its
        // iterator. List iterators stay valid while other entries come and go.
        d->connections.emplace_back();
        auto slot = std::prev(d->connections.end());
        const std::string id = PaldoConnection::makeId("TCP " + where);
        connectionNotes().write("accepted", "PC connection " + id + " accepted.");
        slot->reset(new PaldoConnection(d->server.context(), fd, true, id, *d->factory, false, d->hexDump,
                                        [this, alive, slot] {
                                            // Deleted once the call that closed it has returned.
                                            boost::asio::post(d->server.context(), [this, alive, slot] {
                                                if (!alive.expired())
                                                    d->connections.erase(slot);
                                            });
                                        }));
        (*slot)->setIdleTimeout(d->idleTimeoutMs);
        (*slot)->start();
        accept();
    });
}

void BoostTcpHandler::stop()
{
    boost::system::error_code ignored;
    // Closed first, so that no connection joins during the loop. The loop may walk the list
    // directly because close() only posts the removal of an entry.
    d->acceptor.close(ignored);
    for (auto& connection : d->connections)
        connection->close();
}

} // namespace brisko
