/*
 * Runs the serial link to the DSP: it opens the port, sends messages and tokens, and turns
 * received bytes into signals. The serial device hands its buffer to processIncomingData(), which
 * first looks for lost bytes and then lets processIncomingKovaMsg() take out the complete
 * messages. Each parsed message is acknowledged with ACK, while an overrun or a CRC error is
 * answered with NACK. m_lastOverrunCount carries the line's error count from one delivery to the
 * next, so that only new overruns count.
 */
#include "meltra/dspbridge.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QMetaType>

#include <cstdlib>

namespace meltra {

namespace {

// Two raw bytes without a terminating zero, so the length 2 has to be given wherever a token is
// turned into a byte array.
const char ACK[2] = {char(0xFE), char(0xED)};
const char NACK[2] = {char(0xDE), char(0xAD)};

QByteArray tokenHex(const char* token)
{
    return QByteArray(token, 2).toHex();
}

} // namespace

const char* const DspBridge::DEFAULT_SERIAL_PORT = "/dev/ttyS2";

int DspBridge::speedFromText(const char* text)
{
    // Reading stops at the first character that is not a digit: "9600x" gives 9600, and a text
    // without a leading number gives 0.
    return int(std::strtol(text, nullptr, 10));
}

DspBridge::DspBridge() : m_serialDevice(nullptr), m_lastOverrunCount(serial::SerialDevice::OVERRUN_COUNTER_UNKNOWN)
{
    // Registered under their full names so that queued connections can carry these types as signal
    // arguments.
    qRegisterMetaType<kova::KOVA_MSG>("kova::KOVA_MSG");
    qRegisterMetaType<kova::kova_transaction_id_jt>("kova::kova_transaction_id_jt");

    // An explicit port is taken as given; the default lives below the root.
    const char* port = std::getenv("KOVA_SERIAL_PORT");
    const QString portName = port ? QString::fromLocal8Bit(port) : nivra::sysPath(QString::fromLatin1(DEFAULT_SERIAL_PORT));
    const char* speedText = std::getenv("KOVA_SERIAL_PORT_SPEED");
    const int speed = speedText ? speedFromText(speedText) : DEFAULT_SERIAL_PORT_SPEED;

    m_serialDevice = new serial::SerialDevice(portName, speed, this, READ_SIZE, true, 0, nullptr);
    m_serialDevice->initialize();
    // Overruns counted before this point are the baseline and do not cause a NACK at the first
    // delivery.
    m_lastOverrunCount = m_serialDevice->getOverrunCounter();
}

DspBridge::~DspBridge()
{
    try {
        delete m_serialDevice;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

bool DspBridge::sendKovaMessage(kova::kova_transaction_id_jt transactionId, kova::KOVA_MSG id)
{
    QByteArray frame;
    kova::KovaMessageArm codec(&frame);
    codec.createMessage(uint32_t(id), transactionId, false);
    return m_serialDevice->send(frame);
}

void DspBridge::sendToken(const char* token)
{
    QByteArray bytes(token, 2);
    m_serialDevice->send(bytes);
}

void DspBridge::processIncomingData(QByteArray& buffer)
{
    // Checked before parsing, because bytes lost in an overrun leave a hole at an unknown place in
    // the buffer.
    const int count = m_serialDevice->getOverrunCounter();
    // A line without readable counters (a pty) never reports an overrun; the
    // first count that can be read is the starting point, not growth.
    if (count != serial::SerialDevice::OVERRUN_COUNTER_UNKNOWN) {
        if (m_lastOverrunCount == serial::SerialDevice::OVERRUN_COUNTER_UNKNOWN) {
            m_lastOverrunCount = count;
        } else if (count > m_lastOverrunCount) {
            // With a last count of 3 and a new count of 5, everything held is thrown away,
            // including the start of an unfinished message, and one NACK goes out.
            buffer.clear();
            // Read again so that overruns since the first reading are covered by this NACK: if the
            // count has gone from 5 to 6 meanwhile, 6 is kept and the next delivery does not
            // report it again.
            const int again = m_serialDevice->getOverrunCounter();
            m_lastOverrunCount = again != serial::SerialDevice::OVERRUN_COUNTER_UNKNOWN ? again : count;
            sendToken(NACK);
            NLOG_ERROR(nivra::loggers::DSP_BRIDGE,
                       "Received Overrun Error Counter: " << m_lastOverrunCount << " NACK send : " << tokenHex(NACK));
            return;
        }
    }

    if (processIncomingKovaMsg(buffer) == kova::KovaMessage::PARSER_CRC_ERROR) {
        sendToken(NACK);
        NLOG_ERROR(nivra::loggers::KOVA_PARSER, "KOVA message ERROR in parsing, NACK send."
                                                    << " NACK send : " << tokenHex(NACK));
    }
}

kova::KovaMessage::PARSER_ERROR DspBridge::processIncomingKovaMsg(QByteArray& buffer)
{
    static QByteArray payload;
    kova::KovaMessage::PARSER_ERROR result = kova::KovaMessage::PARSER_NO_ERROR;
    kova::KovaMessageArm parser(&buffer);

    while (parser.parse() == 1) {
        result = parser.getParserError();
        // Sent before the message is looked at, so slots that run directly cannot delay it. It
        // confirms the transfer and not the meaning: unknown events and requests are acknowledged
        // too.
        sendToken(ACK);

        payload.clear();
        // The message stands at the front of the buffer, so its data begins right after the
        // header. It is copied because consumeMessage() takes the message out of the buffer.
        payload.append(buffer.constData() + kova::KovaMessage::HEADER_SIZE, parser.getDataSize());

        const kova::KOVA_MSG id = parser.getMessageId();
        if (parser.isResponse()) {
            emit commandResponseReady(parser.getTransactionId(), id, payload);
        } else if (parser.isEvent()) {
            switch (id) {
            case kova::KOVA_MSG_EVT_LIVE_DATA:
                emit liveDataReady(payload);
                break;
            case kova::KOVA_MSG_EVT_SESSION_TREND_DATA:
                emit trendDataReady(payload);
                break;
            case kova::KOVA_MSG_EVT_SESSION_DEMAND_DATA:
                emit demandDataReady(payload);
                break;
            case kova::KOVA_MSG_EVT_PROBE_CHANGED:
                emit probeChanged(payload);
                break;
            default:
                NLOG_ERROR(nivra::loggers::DSP_BRIDGE, "Unknown KOVA event: " << int(id) << "!!!");
                break;
            }
        } else if (parser.isRequest()) {
            NLOG_ERROR(nivra::loggers::DSP_BRIDGE, "DSP bridge can not receive requests !!!!!!");
        } else {
            NLOG_ERROR(nivra::loggers::DSP_BRIDGE, "Unknown KOVA message: " << int(id) << "!!!");
        }
        // Needed on every path, also for messages that were only logged; otherwise the next
        // parse() would meet the same message again.
        parser.consumeMessage();
    }

    // Tells why the loop stopped. Bogus data is only logged, whereas a CRC error replaces the
    // result of the good messages before it. One delivery can therefore lead to several ACKs
    // followed by a NACK.
    switch (parser.getParserError()) {
    case kova::KovaMessage::PARSER_BOGUS_DATA:
        NLOG_ERROR(nivra::loggers::KOVA_PARSER, "KOVA parser had to ignore bogus serial data.");
        break;
    case kova::KovaMessage::PARSER_CRC_ERROR:
        result = kova::KovaMessage::PARSER_CRC_ERROR;
        NLOG_ERROR(nivra::loggers::KOVA_PARSER, "KOVA message CRC check has failed.");
        break;
    default:
        break;
    }
    return result;
}

} // namespace meltra
