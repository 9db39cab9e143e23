#pragma once

#include "nivra/guardedprocess.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace nivra_test {

// The stand-in WLAN daemon (sim/hostapd) on its control socket below the
// test's root, steered through its standard input.
class FakeWlanDaemon
{
public:
    // Where the daemon's socket lies on the device, for the interface wlan0
    // and the "ctrl_interface" line of the shipped template.
    static const QString DEVICE_SOCKET_PATH;

    FakeWlanDaemon() = default;
    ~FakeWlanDaemon();

    // Starts it and waits until its socket is bound.
    bool start(const QStringList& arguments = {});
    // One steering line (see sim/hostapd/hostapdsim.cpp); waits until done.
    bool steer(const QString& line);
    // Fixed reply to one command; "\n" in the text stands for a line feed.
    bool answer(const QString& command, const QString& reply);
    // Sends an event to the attached clients; the number of receivers.
    int sendEvent(const QString& text);
    // Ends it with SIGKILL, as a crashed daemon.
    void kill();
    // Its process, for a test that stops and continues it.
    qint64 pid() const { return m_process.processId(); }
    // Every request it has received so far, in order.
    QStringList requests();

private:
    bool waitForLine(const QString& prefix, QString* line = nullptr);
    void readOutput();

    nivra::GuardedProcess m_child;
    QProcess& m_process = m_child.process();
    QStringList m_lines;
    QByteArray m_pending;
    int m_consumed = 0;
};

} // namespace nivra_test
