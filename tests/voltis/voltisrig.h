#pragma once

// The real voltis program below a fresh root with the fake sysfs tree and
// the shutdown stand-in, a stand-in meltra in the test process (it answers
// the session and configuration requests from what it holds, publishes
// events and records every request), and a client of voltis with the GUI's
// identity that collects voltis's events and responses.

#include "hal/batterystatus.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"
#include "ipc/ipcserver.h"
#include "session/loggingsession.h"
#include "support/childprocess.h"
#include "support/temproot.h"
#include "system/instrumentconfig.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace voltis_test {

class MeltraStandIn : public QObject
{
    Q_OBJECT

public:
    MeltraStandIn();
    ~MeltraStandIn() override;

    // Publishes until `done` holds (events sent before a subscription has
    // arrived are lost).
    bool publishUntil(ipc::IPC_MSG id, const QByteArray& payload, const std::function<bool()>& done,
                      int timeoutMs = 8000);
    QByteArray sessionImage() const;
    QList<ipc::IpcMessage> requestsOf(ipc::IPC_MSG id) const;

    nivra_system::INSTRUMENT_CONFIG instrumentConfig;
    session::LoggingSession loggingSession;
    // Requests left unanswered.
    QSet<ipc::IPC_MSG> silent;
    QList<ipc::IpcMessage> requests;

private:
    void answer(const ipc::IpcMessage& request);

    std::unique_ptr<ipc::IpcServer> m_server;
};

class VoltisRig
{
public:
    // Without the stand-in, the real meltra is the test's to start.
    explicit VoltisRig(bool meltraStandIn = true);
    ~VoltisRig();

    // Starts voltis with `args` and waits until it runs.
    bool start(const QStringList& args = {});
    // Connects the GUI's client and waits for a battery event, which shows
    // that the subscription has arrived.
    bool connectGui();
    bool stop();

    void gauge(const char* status, int capacity, int current) const;
    void gaugeFile(const char* file, const QByteArray& content) const;
    void press() const;
    void release() const;
    QByteArray led(int line) const;
    QByteArray backlightRun() const;
    QStringList shutdownCalls() const;

    // voltis's console output so far.
    QString log();
    bool waitForLog(const QString& text, int timeoutMs = 8000);
    int logCount(const QString& text);
    // Both of meltra's answers have reached voltis's buffers.
    bool waitForBuffers(int count = 2, int timeoutMs = 8000);

    int eventCount(ipc::IPC_MSG id) const;
    bool waitForEvent(ipc::IPC_MSG id, int count = 1, int timeoutMs = 8000);

    nivra_test::TempRoot root;
    std::unique_ptr<MeltraStandIn> meltra;
    nivra_test::ChildProcess voltis;
    std::unique_ptr<ipc::IpcClient> gui;
    QList<ipc::IpcMessage> events;
    QList<ipc::IpcMessage> responses;

private:
    QByteArray m_log;
};

// A record's bytes, and the record of a payload.
template <class T> QByteArray bytesOf(const T& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), int(sizeof(T)));
}
nivra_system::BATTERY_STATUS batteryOf(const ipc::IpcMessage& message);

} // namespace voltis_test
