#pragma once

#include "brisko/paldothread.h"
#include "serial/serialdevice.h"
#include "shared/initsingleton.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace brisko {

class RemoteManager;

// Owns the USB serial line while no protocol runs on it: answers stray
// input with its prompts, recognises the remote-command protocol ("ID" and
// CR) or the PC data-transfer protocol (a 32-byte message header), hands the
// line and the bytes received to that protocol and takes the line back when
// it ends. Owns the PC data-transfer thread; when that thread ends, so does
// the service (exit code 0). Lives on the event-loop thread.
class ComSwitcher : public QObject, public serial::SerialDeviceClient, public shared::InitSingletonT<ComSwitcher>
{
    Q_OBJECT

public:
    static constexpr const char* DEFAULT_PORT = "/dev/ttyGS0";
    static constexpr int BAUD_RATE = 115200;
    // The bytes of a PC data-transfer message header.
    static constexpr int PALDO_HEADER_SIZE = 32;

    ComSwitcher();
    ~ComSwitcher() override;

    // Starts the PC data-transfer thread and waits until it runs.
    void initialize();
    void processIncomingData(QByteArray& buffer) override;

    void releaseSwitcherSerialDevice();
    void createSwitcherSerialDevice();

    // The device path in use.
    const QString& portName() const { return m_portName; }
    PaldoThread& paldoThread() { return m_paldoThread; }

signals:
    void remoteProtocolDetected(QByteArray bytes);
    void paldoProtocolDetected(QByteArray bytes);

public slots:
    void paldoProtocolParsingFinished();
    void processRemoteProtocolSelection(QByteArray bytes);
    void processPaldoProtocolSelection(QByteArray bytes);
    void remoteProcolDone();
    void paldoThreadDone();

private:
    void send(const QByteArray& text);
    // Unknown command when the line ended, else wait for more.
    void applyBadCommandRule(QByteArray& buffer);
    // Stops and joins the engine's thread, serving the event loop meanwhile
    // so that its connections can still unlock the device.
    void stopPaldoThread();

    QString m_portName;
    serial::SerialDevice* m_switcherDevice = nullptr;
    RemoteManager* m_remoteManager = nullptr;
    PaldoThread m_paldoThread;
};

} // namespace brisko
