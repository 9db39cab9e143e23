#pragma once

// Codec of the DSP serial link: builds frames and cuts checked frames off the
// front of a receive buffer.
//
// Frame (all fields big-endian):
//   CA FE | length (payload + 4, 16 bit) | transaction id (32 bit)
//   | message id (32 bit) | payload (fixed size per id) | CRC-16/ARC (16 bit)
//
// The generic part lives here; a variant supplies the primitive accessors on
// its own byte storage (kova::KovaMessageArm works on a QByteArray).

#include "kova/kovamessages.h"

#include <cstdint>

namespace kova {

class KovaMessage
{
public:
    enum PARSER_STATE : int32_t {
        PARSER_STATE_HUNTING = 0,
        PARSER_STATE_HEADER = 1,
        PARSER_STATE_COMPLETE = 2,
    };

    enum PARSER_ERROR : int32_t {
        PARSER_NO_ERROR = 0,
        PARSER_HEADER_FOUND = 1,
        PARSER_BOGUS_DATA = 2,
        PARSER_CRC_ERROR = 3,
        PARSER_MESSAGE_OK = 4,
    };

    // Bytes of the header in front of the payload and of the whole frame
    // around the payload.
    static constexpr uint16_t HEADER_SIZE = 12;
    static constexpr uint16_t FRAME_OVERHEAD = 14;
    static constexpr uint8_t MAGIC_0 = 0xCA;
    static constexpr uint8_t MAGIC_1 = 0xFE;

    KovaMessage();
    virtual ~KovaMessage();

    // Returns 1 when a complete frame with a good CRC is at the front of the
    // buffer, otherwise 0; getParserError() tells what happened on the way.
    // After a 1 the caller handles the frame and calls consumeMessage().
    virtual int parse();
    virtual void consumeMessage();
    virtual bool isValidMessage();
    virtual KOVA_MSG getMessageId();
    virtual kova_transaction_id_jt getTransactionId();
    virtual bool isRequest();
    virtual bool isResponse();
    virtual bool isEvent();
    virtual int16_t findHeader();
    virtual int checkControlToken();

    virtual uint32_t readMessageId() = 0;
    virtual uint16_t readDataSize() = 0;
    virtual uint32_t readTransactionId() = 0;
    virtual const char* getRawData() = 0;
    virtual void createMessage(uint32_t messageId, kova_transaction_id_jt transactionId, const void* payload,
                               uint16_t payloadSize, uint16_t append) = 0;
    virtual uint16_t calculateCrc(const void* data, uint16_t length) = 0;
    virtual void appendWord(uint16_t value) = 0;
    virtual uint16_t getBufferSize() = 0;
    virtual void removeBytes(uint16_t count) = 0;
    virtual int16_t findHeaderAt(int index) = 0;
    virtual int checkControlTokenAt(int offset) = 0;

    PARSER_ERROR getParserError() const { return m_parserError; }
    int32_t getParserState() const { return m_parserState; }
    uint8_t getMessageKind();
    uint16_t getDataSize();
    uint16_t getMessageLength();
    bool hasHeaderMagic();
    bool hasValidSizes();
    uint16_t readCrc();
    bool isCrcValid();
    void appendCrc();
    // A frame without payload, CRC included.
    void createMessage(uint32_t messageId, kova_transaction_id_jt transactionId, bool append);

    // The kind of an identifier; 0 outside 1 to 41.
    static uint8_t kindOf(uint32_t messageId);

private:
    int32_t m_parserState;
    PARSER_ERROR m_parserError;
};

} // namespace kova
