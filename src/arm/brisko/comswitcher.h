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
    // The bytes of a PC data-transfer message header: the most the switch
    // ever keeps while it waits for the rest of a selection.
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
    // The bytes received that wait for what follows them.
    int heldBytes() const { return m_line.size(); }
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
    enum Selection { SELECTION_NONE, SELECTION_REMOTE, SELECTION_PALDO };

    void send(const QByteArray& text);
    // The rules for what the line holds after one more byte (or after a
    // wake-up that brought none).
    Selection applyRules();
    // Unknown command when the line ended, else wait for its end.
    void applyBadCommandRule();
    // Stops and joins the engine's thread, serving the event loop meanwhile
    // so that its connections can still unlock the device.
    void stopPaldoThread();

    QString m_portName;
    serial::SerialDevice* m_switcherDevice = nullptr;
    RemoteManager* m_remoteManager = nullptr;
    PaldoThread m_paldoThread;
    // What the rules wait on; the device's own buffer is emptied at every
    // delivery.
    QByteArray m_line;
    // The line in m_line is unknown: only its end still matters, so the
    // bytes up to it are not kept.
    bool m_unknownLine = false;
    // A protocol was selected and the line is about to be handed over.
    bool m_selected = false;
};

} // namespace brisko
