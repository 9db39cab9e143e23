#pragma once

// Socket set-up shared by the server and the client. Kept out of the
// public IPC headers: only the messaging's own sources see ZeroMQ.

#include <zmq.hpp>

#include <functional>
#include <map>
#include <string>

namespace ipc {

class IpcMessage;

// Unbounded queues (a slow peer never makes us drop) and no lingering on
// close (a program that ends never waits for a peer that went away).
void configureSocket(zmq::socket_t& socket);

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
// levels). Messages shorter than their header are dropped with a log line
// on `logger`. Throws zmq::error_t.
// `admit`, when given, sees each message's raw bytes first: a message it
// refuses is dropped before anything is copied out of it.
void drainMessages(zmq::socket_t& socket, const char* logger, const char* kind,
                   const std::function<void(const IpcMessage&)>& handle,
                   const std::function<bool(const zmq::message_t&)>& admit = nullptr);

} // namespace ipc
