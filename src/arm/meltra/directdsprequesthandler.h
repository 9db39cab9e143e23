#pragma once

#include "dsprequesthandler.h"
#include "kovamessages.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

namespace ipc {
class IpcServer;
}

namespace meltra {

class DspBridge;

// The least a DSP request handler can be: the requests of the DSP start-up
// sequence (status, configuration get and set, date and time get and set,
// device information) go to the DSP at once, each under the next
// transaction number, and the DSP's answer goes back in host byte order to
// the origin that asked. No queue and no time-out: a request without an
// answer is simply never answered. Other requests are logged and dropped.
class DirectDspRequestHandler : public QObject, public DspRequestHandler
{
    Q_OBJECT

public:
    DirectDspRequestHandler(DspBridge* bridge, ipc::IpcServer* server);

    void handleRequest(const ipc::IpcMessage& request) override;

public slots:
    void processDspResponse(kova_transaction_id_jt transactionId, KOVA_MSG id, QByteArray payload);

private:
    DspBridge* m_bridge;
    ipc::IpcServer* m_server;
    kova_transaction_id_jt m_nextTransaction;
    QHash<kova_transaction_id_jt, ipc::IpcMessage> m_pending;
};

} // namespace meltra
