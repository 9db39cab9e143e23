#pragma once

// The real voltis program on the instrument rig (a fresh root with the fake
// sysfs tree, the shutdown stand-in installed), a stand-in meltra that
// answers the session and configuration requests from what the test sets
// here, and a client of voltis with the GUI's identity that collects
// voltis's events and responses.

#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"
#include "records/batterystatus.h"
#include "session/loggingsession.h"
#include "support/childprocess.h"
#include "support/instrumentrig.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "system/instrumentconfig.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>

namespace voltis_test {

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
    nivra_test::ChildProcess& voltis() { return instrument.program(QStringLiteral("voltis")); }

    // The session as the stand-in serves it, its data-stream image, and the
    // same published until `until` shows in voltis's log.
    void setSession(int32_t state);
    QByteArray sessionImage() const;
    bool publishSession(int32_t state, const QString& until);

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
    // meltra's answers have reached this many of voltis's buffers.
    bool waitForBuffers(int count = 2, int timeoutMs = 8000);

    int eventCount(ipc::IPC_MSG id) const;
    bool waitForEvent(ipc::IPC_MSG id, int count = 1, int timeoutMs = 8000);

    nivra_test::InstrumentRig instrument;
    const nivra_test::TempRoot& root;
    // What the stand-in meltra answers, read at each request.
    nivra_system::INSTRUMENT_CONFIG instrumentConfig;
    session::LoggingSession loggingSession;
    std::unique_ptr<nivra_test::ServiceStandIn> meltra;
    std::unique_ptr<ipc::IpcClient> gui;
    QList<ipc::IpcMessage> events;
    QList<ipc::IpcMessage> responses;
};

template <class T> QByteArray bytesOf(const T& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), int(sizeof(T)));
}
nivra_system::BATTERY_STATUS batteryOf(const ipc::IpcMessage& message);

} // namespace voltis_test
