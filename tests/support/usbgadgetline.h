#pragma once

// Stands in for the USB gadget's serial line: a pty whose master is the PC's
// end and whose slave, when a link path is given, is linked at that path
// (the instrument's "/dev/ttyGS0" below the test root). replug() links a
// fresh pty there before it closes the old master, as a gadget node stays
// while the cable is pulled and put back: the program on the old line sees
// it end. Waiting reads turn the Qt event loop, when there is one.

#include <QByteArray>
#include <QString>

#include <functional>

namespace nivra_test {

class UsbGadgetLine
{
public:
    explicit UsbGadgetLine(const QString& linkPath = QString());
    ~UsbGadgetLine();

    UsbGadgetLine(const UsbGadgetLine&) = delete;
    UsbGadgetLine& operator=(const UsbGadgetLine&) = delete;

    bool isOpen() const { return m_master >= 0; }
    int master() const { return m_master; }
    // The pty's slave device.
    const QString& slave() const { return m_slave; }

    bool write(const QByteArray& bytes);
    // Reads until `wanted` bytes came or `timeoutMs` passed.
    QByteArray read(int wanted, int timeoutMs = 5000);
    // Reads until `text` came (everything read so far is returned).
    QByteArray readUntil(const QByteArray& text, int timeoutMs = 5000);
    // What arrives within `ms`; for checking that nothing comes.
    QByteArray readFor(int ms);

    void replug();
    // The PC end goes away.
    void close();
    // The gadget goes, and its node with it (as when the gadget driver is
    // unloaded); plug() brings a fresh line back at the link path.
    void unplug();
    void plug();

private:
    void open();
    void waitForInput();
    // Reads while `more` says so, at most `perRead` bytes a read and `limit`
    // in all, until `timeoutMs`.
    QByteArray readWhile(const std::function<bool(const QByteArray&)>& more, int perRead, int limit, int timeoutMs);

    QString m_linkPath;
    int m_master = -1;
    QString m_slave;
};

// Copies what each end has sent to the other, as the USB cable does.
void relay(UsbGadgetLine& a, UsbGadgetLine& b);

} // namespace nivra_test
