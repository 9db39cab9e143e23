#pragma once

#include "kova/kovamessage.h"
#include "kova/kovamessagearm.h"
#include "serial/serialdevice.h"
#include "shared/initsingleton.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>

Q_DECLARE_METATYPE(kova::KOVA_MSG)

namespace meltra {

// meltra's end of the serial link to the DSP board: cuts the DSP's bytes into
// checked frames, acknowledges each good frame with FE ED before handing it
// on, answers a corrupted frame or a receive overrun with DE AD, and writes
// request frames. Payloads travel in the link's byte order; receivers convert.
class DspBridge : public QObject, public serial::SerialDeviceClient, public shared::InitSingletonT<DspBridge>
{
    Q_OBJECT

public:
    static const char* const DEFAULT_SERIAL_PORT; // "/dev/ttyS2", below NIVRA_ROOT off-device
    static constexpr int DEFAULT_SERIAL_PORT_SPEED = 115200;
    static constexpr int READ_SIZE = 64;

    // Opens the line named by KOVA_SERIAL_PORT at KOVA_SERIAL_PORT_SPEED.
    DspBridge();
    ~DspBridge() override;

    // A request frame without payload.
    bool sendKovaMessage(kova::kova_transaction_id_jt transactionId, kova::KOVA_MSG id);
    // A request frame carrying `payload`, already in the link's byte order.
    template <class Record>
    bool sendKovaMessage(kova::kova_transaction_id_jt transactionId, kova::KOVA_MSG id, const Record& payload)
    {
        QByteArray frame;
        kova::KovaMessageArm codec(&frame);
        codec.createMessage(uint32_t(id), transactionId, &payload, uint16_t(sizeof(Record)), 0);
        codec.appendCrc();
        return m_serialDevice->send(frame);
    }

    void processIncomingData(QByteArray& buffer) override;
    kova::KovaMessage::PARSER_ERROR processIncomingKovaMsg(QByteArray& buffer);

    serial::SerialDevice* getSerialDevice() const { return m_serialDevice; }

    // The line speed that a KOVA_SERIAL_PORT_SPEED text gives: its leading
    // decimal digits, 0 when there are none.
    static int speedFromText(const char* text);

signals:
    void liveDataReady(QByteArray payload);
    void trendDataReady(QByteArray payload);
    void demandDataReady(QByteArray payload);
    void probeChanged(QByteArray payload);
    void commandResponseReady(kova::kova_transaction_id_jt transactionId, kova::KOVA_MSG id, QByteArray payload);

private:
    void sendToken(const char* token);

    serial::SerialDevice* m_serialDevice;
    int m_lastOverrunCount;
};

} // namespace meltra
