#pragma once

#include "ipc/ipcmessage.h"
#include "ipc/ipcmsg.h"

#include <QObject>
#include <QPointer>
#include <QSet>

class QTimer;

namespace ipc {
class IpcClient;
}

namespace model {

// Common base of the buffers that mirror data served by another program.
// A buffer is fed by one IPC client: it takes the responses and events
// whose identifiers are in its sets, asks for its first value after it has
// been bound and repeats that request until something of its sets has
// arrived, and signals every accepted message. How the payload is kept is
// up to the subclass.
class ModelBufferBase : public QObject
{
    Q_OBJECT

public:
    // The delay between binding and the subscription with the initial
    // request, and the interval of its repetition while unanswered.
    static constexpr int DEFAULT_BIND_DELAY_MS = 500;
    static constexpr int DEFAULT_INIT_RETRY_MS = 5000;

    ModelBufferBase();
    ~ModelBufferBase() override;

    // Binds the buffer to its client. Call once, after the creator has
    // placed the initial contents. A null client leaves the buffer unbound.
    void initializeIpc(ipc::IPC_MSG initRequest, QSet<ipc::IPC_MSG> responses, QSet<ipc::IPC_MSG> events,
                       ipc::IpcClient* client);

    bool isInitialized() const { return m_initialized; }

    // Both delays apply to buffers bound afterwards; tests shorten them.
    static void setDelays(int bindDelayMs, int initRetryMs);
    static int bindDelayMs();
    static int initRetryMs();

    // Set by GUI code that changes the buffered value ahead of the serving
    // program's answer (with the identifier it then emits `updated` with);
    // cleared by the next accepted event or response, before its `updated`.
    bool localChange = false;
    ipc::IPC_MSG localChangeMessage = ipc::IPC_MSG_NONE;

signals:
    void updated(ipc::IPC_MSG id);

public slots:
    void subscribeAndPostInitRequest();
    void processIpcEvent(const ipc::IpcMessage& message);
    void processIpcResponse(const ipc::IpcMessage& message);
    void processInitResponseTimeout();

protected:
    // Takes the payload of an accepted message into the subclass's storage.
    virtual void updateFromMessage(const ipc::IpcMessage& message) = 0;
    // False for a payload that the subclass cannot take (it logs why); such
    // a message is ignored as if it were not in the sets.
    virtual bool isPayloadAcceptable(const ipc::IpcMessage& message) const;

    // The common check of fixed-layout records: the payload must be exactly
    // `expected` bytes long.
    static bool hasPayloadSize(const ipc::IpcMessage& message, int expected);

private:
    void processMessage(const ipc::IpcMessage& message, bool isResponse);
    void postInitRequest();

    ipc::IPC_MSG m_initRequest;
    QSet<ipc::IPC_MSG> m_responses;
    QSet<ipc::IPC_MSG> m_events;
    // The client may go first (its owner is torn down before the buffer is
    // released); the guard turns to null then, and the buffer leaves it be.
    QPointer<ipc::IpcClient> m_client;
    QTimer* m_initResponseTimer;
    bool m_initialized;
};

} // namespace model
