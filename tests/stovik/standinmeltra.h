#pragma once

// Stands in for meltra towards stovik: binds meltra's endpoints, answers
// device-information requests with the bytes it holds, records every
// request and publishes events.

#include "ipc/ipcmessage.h"
#include "ipc/ipcserver.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace stovik_test {

class StandInMeltra : public QObject
{
    Q_OBJECT

public:
    StandInMeltra();
    ~StandInMeltra() override;

    // The device-information answer holding `serialNumber` (36 bytes).
    static QByteArray deviceInfo(uint32_t serialNumber);

    // Requests of `id` received so far.
    int requestCount(ipc::IPC_MSG id) const;
    // Publishes `id` with `payload` until `done` holds (a subscriber misses
    // what is published before its subscription has arrived).
    bool publishUntil(ipc::IPC_MSG id, const QByteArray& payload, const std::function<bool()>& done,
                      int timeoutMs = 10000);
    // Sends an answer nobody asked for to stovik.
    bool sendResponse(ipc::IPC_MSG id, const QByteArray& payload);

    // What a device-information request is answered with.
    QByteArray deviceInfoAnswer;
    QList<ipc::IpcMessage> requests;

private:
    void answer(const ipc::IpcMessage& request);

    std::unique_ptr<ipc::IpcServer> m_server;
};

} // namespace stovik_test
