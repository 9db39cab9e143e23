/*
 * Passes requests from other programs on to the DSP and brings the answers back, using one table
 * that pairs each IPC request with its DSP message and payload converters. handleRequest() looks
 * up the route, converts the payload if there is one, sends the message and remembers the request
 * under its transaction number. processDspResponse() finds the request again by that number,
 * checks the answer against the same route and replies to the origin. m_pending is the only link
 * between the two halves.
 */
#include "directdsprequesthandler.h"

#include "dspbridge.h"
#include "ipc/ipcserver.h"
#include "kovastructures.h"
#include "logging.h"

#include <cstring>

namespace meltra {

namespace {

const char* const LOGGER = "request_manager_logger";

// A payload turned around between host and link byte order; empty when it
// is not the record's size.
template <class Record>
QByteArray swapped(const QByteArray& payload)
{
    // The exact size is required because the bytes are copied straight over the record. The empty
    // result serves both callers as the sign of a payload that does not fit.
    if (payload.size() != int(sizeof(Record)))
        return QByteArray();
    Record record;
    // Copied into a local record since the byte array need not be aligned for it, and so that the
    // caller's payload stays unchanged.
    std::memcpy(static_cast<void*>(&record), payload.constData(), sizeof(Record));
    swapByteOrder(record);
    return QByteArray(reinterpret_cast<const char*>(&record), int(sizeof(Record)));
}

struct Route
{
    ipc::IPC_MSG request;
    KOVA_MSG dspRequest;
    QByteArray (*requestPayload)(const QByteArray&); // null: no payload
    QByteArray (*answerPayload)(const QByteArray&);
};

// A new entry works only if the DSP answers with the message number right after the request's, as
// processDspResponse() insists on that.
const Route ROUTES[] = {
    {ipc::IPC_MSG_GET_DSP_STATUS, KOVA_MSG_REQ_GET_STATUS, nullptr, &swapped<KOVA_DSP_STATUS>},
    {ipc::IPC_MSG_GET_DSP_CONFIG, KOVA_MSG_REQ_GET_CONFIG, nullptr, &swapped<KOVA_DSP_CONFIG>},
    {ipc::IPC_MSG_SET_DSP_CONFIG, KOVA_MSG_REQ_SET_CONFIG, &swapped<KOVA_DSP_CONFIG>, &swapped<KOVA_DSP_CONFIG>},
    {ipc::IPC_MSG_GET_DSP_DATE_AND_TIME, KOVA_MSG_REQ_GET_DATE_TIME, nullptr, &swapped<KOVA_DATE_TIME>},
    {ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, KOVA_MSG_REQ_SET_DATE_TIME, &swapped<KOVA_DATE_TIME>,
     &swapped<KOVA_DATE_TIME>},
    {ipc::IPC_MSG_GET_DEVICE_INFO, KOVA_MSG_REQ_GET_DEVICE_INFO, nullptr, &swapped<KOVA_RES_GET_DEVICE_INFO>},
};

const Route* routeOf(ipc::IPC_MSG request)
{
    for (const Route& route : ROUTES)
        if (route.request == request)
            return &route;
    return nullptr;
}

} // namespace

DirectDspRequestHandler::DirectDspRequestHandler(DspBridge* bridge, ipc::IpcServer* server)
    : QObject(nullptr), m_bridge(bridge), m_server(server), m_nextTransaction(1)
{
    // Queued, so an answer is handled from the event loop and not inside the bridge's parsing
    // loop. The argument types must be registered with Qt for this, which the DspBridge
    // constructor does.
    connect(bridge, &DspBridge::commandResponseReady, this, &DirectDspRequestHandler::processDspResponse,
            Qt::QueuedConnection);
}

void DirectDspRequestHandler::handleRequest(const ipc::IpcMessage& request)
{
    const Route* route = routeOf(request.getId());
    if (!route) {
        NLOG_WARN(LOGGER, "Request " << ipc::toString(request.getId()) << " is not handled here; dropped.");
        return;
    }
    // The number is used up even when the payload is then refused or the sending fails, so gaps in
    // the sequence are normal.
    const kova_transaction_id_jt transaction = m_nextTransaction++;
    bool sent = false;
    if (route->requestPayload) {
        const QByteArray payload = route->requestPayload(request.getPayload());
        if (payload.isEmpty()) {
            NLOG_WARN(LOGGER, "Request " << ipc::toString(request.getId()) << " with "
                                         << request.getPayload().size() << " bytes dropped.");
            return;
        }
        // The payload is already in the link's order.
        QByteArray out;
        kova::KovaMessageArm codec(&out);
        codec.createMessage(uint32_t(route->dspRequest), transaction, payload.constData(), uint16_t(payload.size()), 0);
        codec.appendCrc();
        sent = m_bridge->getSerialDevice()->send(out);
    } else {
        sent = m_bridge->sendKovaMessage(transaction, route->dspRequest);
    }
    // A request that was not sent is not remembered, since no answer could ever remove it.
    if (sent)
        m_pending.insert(transaction, request);
}

void DirectDspRequestHandler::processDspResponse(kova_transaction_id_jt transactionId, KOVA_MSG id,
                                                 QByteArray payload)
{
    if (!m_pending.contains(transactionId)) {
        NLOG_WARN(LOGGER, "DSP answer " << int(id) << " to unknown transaction " << transactionId << " dropped.");
        return;
    }
    // Taken out before the answer is checked: one that does not fit also ends the transaction, and
    // a second answer with the same number counts as unknown.
    const ipc::IpcMessage request = m_pending.take(transactionId);
    // Cannot be null, because handleRequest() stores only requests that have a route.
    const Route* route = routeOf(request.getId());
    const QByteArray answer = route->answerPayload(payload);
    // A request numbered n is answered by n + 1; any other number is dropped, even when the
    // payload has the right size.
    if (int(id) != int(route->dspRequest) + 1 || answer.isEmpty()) {
        NLOG_WARN(LOGGER, "DSP answer " << int(id) << " of " << payload.size() << " bytes does not fit request "
                                        << ipc::toString(request.getId()) << "; dropped.");
        return;
    }
    ipc::IpcMessage response(request.getId(), m_server->getOwnOrigin());
    response.payload() = answer;
    m_server->sendResponseMessage(request.getOrigin(), response);
}

} // namespace meltra
