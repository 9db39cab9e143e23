#pragma once

// Socket set-up shared by the server and the client. Kept out of the
// public IPC headers: only the messaging's own sources see ZeroMQ.

#include <zmq.hpp>

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace shared {
class RepeatedLog;
}

namespace ipc {

class IpcMessage;

// Unbounded queues (a slow peer never makes us drop) and no lingering on
// close (a program that ends never waits for a peer that went away).
void configureSocket(zmq::socket_t& socket);

// A server's event socket holds at most this many events for each
// subscriber that has not taken them in: a peer that subscribes and never
// reads, or whose process is stopped, costs a bounded share, and once its
// share is full the socket passes it by (it misses the events published
// meanwhile; nobody else does, and publishing never waits). A subscriber
// whose process runs is never near it: the library's own thread takes its
// events into its unbounded receive queue as they come, however busy the
// program is. A few minutes of meltra's events while a session records.
constexpr int EVENTS_PER_SUBSCRIBER = 1000;
void configureEventSocket(zmq::socket_t& socket);

// A server's request socket is the one queue that any local process can
// fill, so it holds few messages, each of bounded size, per connection. A
// connection whose share is full is simply not read on: its sender's own
// queue and the kernel's socket buffers wait, nothing is lost, and the
// socket's fair queueing keeps reading every other connection. A message
// far larger than any request closes the connection it came on (the
// sender connects again); one up to four times the largest is read and
// refused with a log line, so that a client that gets its sizes wrong is
// named in the log.
void configureRequestSocket(zmq::socket_t& socket);

// A server's answer socket holds at most this many answers for each
// connection to it: a peer that connects and never reads costs a bounded
// share, and once its share is full the socket passes it by (or, with no
// other peer, reports that it would block, and the server holds and then
// drops the answer). A peer that reads is never near it: its own side takes
// in whatever arrives.
constexpr int RESPONSES_PER_CONNECTION = 64;
void configureResponseSocket(zmq::socket_t& socket);

// A client's answer socket holds at most this many answers that its thread
// has not taken in, and its thread takes in at most this many before its
// event loop has its turn again (handing an answer on may queue it there).
// A client waits only for the answers to its own requests: a service keeps
// few of them waiting and serves one, and those always fit. Answers it
// never asked for (requests sent in its name) so cost it a bounded share,
// whether its thread is busy or stopped: what does not fit waits in the
// kernel's socket buffer and in the server's share of the connection, and
// the server drops what does not fit there.
constexpr int RESPONSES_PER_CLIENT = 64;
void configureClientResponseSocket(zmq::socket_t& socket);

// The server side of an endpoint: takes the endpoint's lock file (so a
// second server on the same endpoint fails instead of silently taking the
// socket file away from the first), binds, and leaves the socket file
// readable and writable by the owner only. The lock's descriptor is kept in
// `locks` under the socket path and must stay open as long as the binding;
// binding a path again whose lock is already held there keeps that lock.
// Throws zmq::error_t (EADDRINUSE when another process holds the lock).
void bindGuarded(zmq::socket_t& socket, const std::string& address, std::map<std::string, int>& locks);
void releaseLocks(std::map<std::string, int>& locks);

// The descriptor that signals (edge-triggered) when ZMQ_EVENTS may have
// changed.
int socketDescriptor(zmq::socket_t& socket);

// True when a message can be received now. Throws zmq::error_t.
bool hasInput(zmq::socket_t& socket);

// Non-blocking receive into `message`; false when nothing is pending.
// Throws zmq::error_t on other failures.
bool receivePending(zmq::socket_t& socket, zmq_msg_t* message);

// Sends one message; false when the library would block (or its send
// time-out passed). Other failures throw zmq::error_t; a failure to release
// the converted message aborts the process after the "Unexpected
// exception!" line.
bool sendMessage(zmq::socket_t& socket, const IpcMessage& message, int flags);

// Hands every message that can be received now to `handle`, until the
// socket reports nothing pending (its descriptor signals edges, not
// levels) or `limit` messages were received. Messages shorter than their
// header are dropped with a line on `dropped`, one kind per `kind`.
// Returns true when it stopped at `limit`: messages may still be pending
// and the descriptor will not signal them again. Throws zmq::error_t.
// `admit`, when given, sees each message's raw bytes first: a message it
// refuses is dropped before anything is copied out of it.
bool drainMessages(zmq::socket_t& socket, shared::RepeatedLog& dropped, const char* kind,
                   const std::function<void(const IpcMessage&)>& handle,
                   const std::function<bool(const zmq::message_t&)>& admit = nullptr,
                   std::size_t limit = std::numeric_limits<std::size_t>::max());

} // namespace ipc
