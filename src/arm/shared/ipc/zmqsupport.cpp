/*
 * Sets up the ZeroMQ sockets of server and client, guards ipc endpoints with lock files, and moves
 * messages in and out without losing a wake-up. The socket set-ups start from configureSocket()
 * and then narrow single limits. ZeroMQ applies high-water marks to connections made after they
 * are set, so the set-up comes before bind or connect. On the receiving side drainMessages()
 * combines hasInput() and receivePending() until nothing is pending or its limit is reached. Calls
 * interrupted by a signal are repeated here; other library errors reach the caller as
 * zmq::error_t.
 */
#include "ipc/zmqsupport.h"

#include "ipc/clientrequestqueue.h"
#include "ipc/ipcmessage.h"
#include "nivra/logging.h"
#include "shared/repeatedlog.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ipc {

void configureSocket(zmq::socket_t& socket)
{
    socket.set(zmq::sockopt::sndhwm, 0);
    socket.set(zmq::sockopt::rcvhwm, 0);
    socket.set(zmq::sockopt::linger, 0);
}

// A connection's share: as many requests as one client may have waiting
// in a service's request queue, at most 4 MiB.
void configureRequestSocket(zmq::socket_t& socket)
{
    configureSocket(socket);
    // This must follow configureSocket(), which sets the same option to 0, meaning no limit.
    socket.set(zmq::sockopt::rcvhwm, ClientRequestQueue::DEFAULT_MAX_PER_CLIENT);
    socket.set(zmq::sockopt::maxmsgsize, int64_t(IPC_MESSAGE_HEADER_SIZE) + 4 * MAX_VARIABLE_REQUEST_PAYLOAD);
}

void configureResponseSocket(zmq::socket_t& socket)
{
    configureSocket(socket);
    socket.set(zmq::sockopt::sndhwm, RESPONSES_PER_CONNECTION);
}

// Strictly greater, because a service can owe a client the answers to a full share of waiting
// requests plus the one it is serving.
static_assert(RESPONSES_PER_CLIENT > ClientRequestQueue::DEFAULT_MAX_PER_CLIENT,
              "a client's answer share holds every answer a service owes it");

void configureClientResponseSocket(zmq::socket_t& socket)
{
    configureSocket(socket);
    socket.set(zmq::sockopt::rcvhwm, RESPONSES_PER_CLIENT);
}

void configureEventSocket(zmq::socket_t& socket)
{
    configureSocket(socket);
    socket.set(zmq::sockopt::sndhwm, EVENTS_PER_SUBSCRIBER);
}

namespace {

const char IPC_SCHEME[] = "ipc://";

// The kernel drops a flock when its descriptor is closed, also when the process dies, so a lock
// file left on disk does not block the next start. O_CLOEXEC keeps a program started from here
// from inheriting the descriptor and holding the lock on.
int takeEndpointLock(const std::string& socketPath)
{
    const std::string lockPath = socketPath + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        NLOG_ERROR(nivra::loggers::IPC_SERVER,
                   "Could not open the endpoint lock " << lockPath << ", ERRNO : " << error);
        throw zmq::error_t(error);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first, since close() and the logging may change it.
        const int error = errno;
        ::close(fd);
        NLOG_ERROR(nivra::loggers::IPC_SERVER, "Endpoint " << socketPath << " is already served by another process");
        throw zmq::error_t(error == EWOULDBLOCK ? EADDRINUSE : error);
    }
    return fd;
}

} // namespace

void bindGuarded(zmq::socket_t& socket, const std::string& address, std::map<std::string, int>& locks)
{
    if (address.compare(0, sizeof(IPC_SCHEME) - 1, IPC_SCHEME) != 0) {
        socket.bind(address);
        return;
    }
    const std::string path = address.substr(sizeof(IPC_SCHEME) - 1);
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    // The lock is taken before the bind, because binding replaces a socket file that is already
    // there.
    const bool held = locks.count(path) != 0;
    const int lock = held ? locks[path] : takeEndpointLock(path);
    try {
        socket.bind(address);
    } catch (...) {
        // A lock taken by this call is given up again; one that was already held still guards an
        // earlier binding and stays.
        if (!held)
            ::close(lock);
        throw;
    }
    locks[path] = lock;
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
        NLOG_WARN(nivra::loggers::IPC_SERVER, "Could not restrict " << path << ", ERRNO : " << errno);
}

// Call this once the sockets are no longer bound: from here on another process can take the
// endpoints. Clearing the map keeps a second call from closing descriptor numbers that may have
// been reused.
void releaseLocks(std::map<std::string, int>& locks)
{
    for (const auto& entry : locks)
        ::close(entry.second);
    locks.clear();
}

int socketDescriptor(zmq::socket_t& socket)
{
    return static_cast<int>(socket.get(zmq::sockopt::fd));
}

// A signal that arrives while the library waits makes the call fail with
// EINTR; the call is simply made again (the signal itself reaches the event
// loop through its own pipe).
bool hasInput(zmq::socket_t& socket)
{
    for (;;) {
        try {
            return (socket.get(zmq::sockopt::events) & ZMQ_POLLIN) != 0;
        } catch (const zmq::error_t& e) {
            if (e.num() != EINTR)
                throw;
        }
    }
}

bool receivePending(zmq::socket_t& socket, zmq_msg_t* message)
{
    for (;;) {
        // The library releases what the message held before, so an initialised message can be
        // passed in again and again.
        if (zmq_msg_recv(message, socket.handle(), ZMQ_DONTWAIT) >= 0)
            return true;
        const int error = zmq_errno();
        if (error == EAGAIN)
            return false;
        if (error != EINTR)
            throw zmq::error_t(error);
    }
}

// A failed send leaves the content in the wire message, which is why the same one can be sent
// again after EINTR. It is freed on success and on failure alike, and the error code is kept
// beforehand because freeing may change it.
bool sendMessage(zmq::socket_t& socket, const IpcMessage& message, int flags)
{
    zmq_msg_t* wire = message.toZmqMessage();
    int rc = -1;
    int error = 0;
    do {
        rc = zmq_msg_send(wire, socket.handle(), flags);
        error = rc < 0 ? zmq_errno() : 0;
    } while (rc < 0 && error == EINTR);
    try {
        IpcMessage::freeZmqMessage(wire);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    if (rc >= 0)
        return true;
    if (error == EAGAIN)
        return false;
    throw zmq::error_t(error);
}

bool drainMessages(zmq::socket_t& socket, shared::RepeatedLog& dropped, const char* kind,
                   const std::function<void(const IpcMessage&)>& handle,
                   const std::function<bool(const zmq::message_t&)>& admit, std::size_t limit)
{
    zmq::message_t received;
    std::size_t count = 0;
    // The inner loop empties the socket, the outer one asks again. A message that arrives in
    // between may raise no further edge on the descriptor, so the function ends only on a reported
    // empty socket or at the limit.
    while (hasInput(socket)) {
        while (receivePending(socket, received.handle())) {
            // Short and refused messages count too, so a flood of them cannot keep the caller here
            // past the limit.
            ++count;
            if (received.size() < static_cast<std::size_t>(IPC_MESSAGE_HEADER_SIZE)) {
                dropped.write(kind,
                              std::string(kind) + " of " + std::to_string(received.size()) + " bytes was dropped.");
            } else if (!admit || admit(received)) {
                handle(IpcMessage(received.handle()));
            }
            if (count >= limit)
                return true;
        }
    }
    return false;
}

} // namespace ipc
