#pragma once

// Stands in for one service towards the program under test: binds that
// service's requests and events endpoints (below the test's root) with a
// response endpoint for every client identity the service answers (as the
// real service does, ipc::IpcServer::bindServerEndpoints), answers
// requests from a table, publishes events when told, and keeps every
// request it received.
//
//   nivra_test::ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
//   meltra.answer(ipc::IPC_MSG_GET_DSP_CONFIG, DEFAULT_DSP_CONFIG);
//   meltra.answerWith(ipc::IPC_MSG_GET_MEASUREMENT, [&](const ipc::IpcMessage&, QByteArray& payload) {
//       payload = nivra_test::imageOf(live); // read when the request comes
//       return true;
//   });
//   ... start the program under test ...
//   ASSERT_TRUE(meltra.waitForRequest(ipc::IPC_MSG_GET_DSP_CONFIG));
//   meltra.publish(ipc::IPC_MSG_EVENT_LIVE_DATA, live);
//   EXPECT_EQ(ipc::IPC_ORIGIN_CLIENT_VOLTIS, meltra.requests().first().getOrigin());
//
// Requests without an entry in the table get no answer. Used from the
// test's thread, with an application object (nivra_test::ensureApplication).

#include "ipc/ipcmessage.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace ipc {
class IpcClient;
class IpcServer;
}

namespace nivra_test {

class ServiceStandIn
{
public:
    // `server` is the identity to take: IPC_ORIGIN_SERVER_MELTRA, _VANTEL,
    // _VOLTIS, _STOVIK or _BRISKO (std::invalid_argument otherwise). Throws
    // zmq::error_t when an endpoint is taken.
    explicit ServiceStandIn(ipc::IPC_ORIGIN server);
    ~ServiceStandIn();

    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    // Fills `payload` for one request; false: leave it unanswered.
    using Responder = std::function<bool(const ipc::IpcMessage& request, QByteArray& payload)>;

    // The answer to every request `id` from now on, replacing an earlier one.
    template <class Record> void answer(ipc::IPC_MSG id, const Record& record)
    {
        ipc::IpcMessage message(id, m_origin);
        message.appendData(record);
        answerPayload(id, message.getPayload());
    }
    template <class Object> void answerSerialized(ipc::IPC_MSG id, const Object& object)
    {
        ipc::IpcMessage message(id, m_origin);
        message.appendSerialized(object);
        answerPayload(id, message.getPayload());
    }
    void answerPayload(ipc::IPC_MSG id, const QByteArray& payload);
    void answerWith(ipc::IPC_MSG id, Responder responder);
    void stopAnswering(ipc::IPC_MSG id);

    // Publishes one event; false when the message library refused it. A
    // subscriber misses what is published before its subscription arrived:
    // see publishUntil().
    template <class Record> bool publish(ipc::IPC_MSG id, const Record& record)
    {
        ipc::IpcMessage message(id, m_origin);
        message.appendData(record);
        return publishMessage(message);
    }
    template <class Object> bool publishSerialized(ipc::IPC_MSG id, const Object& object)
    {
        ipc::IpcMessage message(id, m_origin);
        message.appendSerialized(object);
        return publishMessage(message);
    }
    bool publishPayload(ipc::IPC_MSG id, const QByteArray& payload = QByteArray());
    // Publishes `id` with `payload` every 100 ms until `done` holds.
    bool publishUntil(ipc::IPC_MSG id, const QByteArray& payload, const std::function<bool()>& done,
                      int timeoutMs = 5000);

    // Every request received, oldest first.
    const QList<ipc::IpcMessage>& requests() const { return m_requests; }
    int requestCount(ipc::IPC_MSG id) const;
    // The newest request `id` (an empty message with no such request).
    ipc::IpcMessage lastRequest(ipc::IPC_MSG id) const;
    // Waits until `count` requests `id` have been received in all.
    bool waitForRequest(ipc::IPC_MSG id, int count = 1, int timeoutMs = 5000) const;

    ipc::IPC_ORIGIN origin() const { return m_origin; }

    // A client `own` (IPC_ORIGIN_CLIENT_BRISKO_PALDO, _STOVIK_FILE_COPY,
    // ...) of this service, built as the worker threads' clients are: it
    // waits without turning an event loop, so its requests go from another
    // thread (runInWorker). Throws std::invalid_argument when the service
    // answers no such client, zmq::error_t.
    std::unique_ptr<ipc::IpcClient> connectClient(ipc::IPC_ORIGIN own) const;
    // The server itself, for what the table does not cover.
    ipc::IpcServer& server() { return *m_server; }

private:
    void receive(const ipc::IpcMessage& request);
    bool publishMessage(const ipc::IpcMessage& message);

    ipc::IPC_ORIGIN m_origin;
    std::unique_ptr<ipc::IpcServer> m_server;
    QHash<int, Responder> m_answers;
    QList<ipc::IpcMessage> m_requests;
};

} // namespace nivra_test
