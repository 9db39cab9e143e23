#pragma once

// A remote-command session as the line switch runs it: a remote manager in
// the test process on a pseudo-terminal, the PC's end of which the test
// holds. When the session ends the manager is deleted from the event loop,
// as the line switch does.
//
//   brisko_test::RemoteSession session;   // below the current root
//   EXPECT_EQ(session.ask("QDT"), "0\r2016-02-29 15:44:33\r");

#include "brisko/remotemanager.h"
#include "support/usbgadgetline.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace brisko_test {

// The PC's end of a pseudo-terminal; the other end is slave().
class PcLine
{
public:
    void close() { m_line.close(); }
    bool isOpen() const { return m_line.isOpen(); }
    void write(const QByteArray& bytes) { m_line.write(bytes); }
    // What came from the other end once `wanted` bytes are there or the
    // time is up (then fewer); the event loop turns meanwhile.
    QByteArray read(int wanted, int timeoutMs = 10000);
    // Reads until `ending` has arrived; everything up to and including it.
    QByteArray readUntil(const QByteArray& ending, int timeoutMs = 30000);
    // True once the other end was opened and closed again.
    bool waitForHangUp(int timeoutMs = 10000);
    const QString& slave() const { return m_line.slave(); }

private:
    bool pull();

    nivra_test::UsbGadgetLine m_line;
    bool m_hungUp = false;
    QByteArray m_received;
};

class RemoteSession
{
public:
    // `selection`: the bytes that selected the protocol, replayed first.
    explicit RemoteSession(const QByteArray& selection = QByteArray());
    ~RemoteSession();

    // Sends one request line (without its CR) and returns its whole reply.
    // A marker request behind it tells where the reply ends.
    QByteArray ask(const QByteArray& request, int timeoutMs = 60000);
    // Asks until the reply is `expected`; the last reply.
    QByteArray askUntil(const QByteArray& request, const QByteArray& expected, int timeoutMs = 10000);

    // True once the manager reported the end and was deleted.
    bool waitForEnd(int timeoutMs = 10000);
    bool isRunning() const { return bool(m_manager); }
    PcLine& line() { return m_line; }
    brisko::RemoteManager* manager() { return m_manager.get(); }

private:
    PcLine m_line;
    std::unique_ptr<brisko::RemoteManager> m_manager;
};

// The stand-ins of the system tools (sim/bin) at their places below `root`.
void installSimTools(const QString& root);
// The argument lines a stand-in tool recorded, oldest first.
QStringList recordedCalls(const QString& root, const QString& tool);

} // namespace brisko_test
