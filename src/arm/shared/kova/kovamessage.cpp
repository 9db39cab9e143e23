/*
 * Finds, checks and removes frames at the front of a receive buffer whose storage a subclass
 * supplies. parse() moves from hunting for a header, through waiting for the rest of the frame, to
 * complete. consumeMessage() then removes the frame and starts the hunt again; until that call
 * parse() returns 0 and the next frame stays unseen. The size and magic checks come before the
 * reads that depend on them, so short buffers give false or 0.
 */
#include "kova/kovamessage.h"

namespace kova {

KovaMessage::KovaMessage() : m_parserState(PARSER_STATE_HUNTING), m_parserError(PARSER_NO_ERROR) {}

KovaMessage::~KovaMessage() = default;

uint8_t KovaMessage::kindOf(uint32_t messageId)
{
    if (messageId < KOVA_MSG_FIRST || messageId > KOVA_MSG_LAST)
        return KOVA_KIND_NONE;
    // The kind table starts at identifier 1, which reads entry 0, whereas KOVA_MESSAGE_DATA_SIZE
    // is indexed by the identifier itself.
    return KOVA_MESSAGE_KIND[messageId - 1];
}

int KovaMessage::parse()
{
    // Cleared on each call, so getParserError() describes the latest parse() alone.
    m_parserError = PARSER_NO_ERROR;
    if (m_parserState == PARSER_STATE_COMPLETE)
        return 0;

    if (m_parserState == PARSER_STATE_HUNTING) {
        const uint16_t sizeBefore = getBufferSize();
        const int token = checkControlToken();
        if (token == 2 || token == 3) {
            if (uint16_t(sizeBefore - getBufferSize()) != 2)
                m_parserError = PARSER_BOGUS_DATA;
            return token;
        }

        const int16_t position = findHeader();
        if (position < 0) {
            // Keep what could still be the start of a header.
            const uint16_t size = getBufferSize();
            // findHeader() needs twelve bytes to recognise a header, so one cut off by the end of
            // the buffer must survive. Of 20 bytes without a header the first 8 go and 12 stay.
            if (size > HEADER_SIZE) {
                removeBytes(size - HEADER_SIZE);
                m_parserError = PARSER_BOGUS_DATA;
            }
            return 0;
        }
        m_parserState = PARSER_STATE_HEADER;
        if (position == 0) {
            m_parserError = PARSER_HEADER_FOUND;
        } else {
            removeBytes(uint16_t(position));
            m_parserError = PARSER_BOGUS_DATA;
        }
    }

    // Both returns wait for more bytes in the header state. With a payload of 8 bytes the message
    // is valid from 20 bytes on, and the CRC is there at 22.
    if (!isValidMessage())
        return 0;
    if (getMessageLength() > getBufferSize())
        return 0;
    if (!isCrcValid()) {
        m_parserError = PARSER_CRC_ERROR;
        // The whole frame is dropped and the hunt restarts, but what follows it is looked at in
        // the next call. A 0 with PARSER_CRC_ERROR therefore does not mean that the buffer is used
        // up.
        consumeMessage();
        return 0;
    }
    m_parserState = PARSER_STATE_COMPLETE;
    // Bytes skipped in this same call stay reported, so a good frame can come with
    // PARSER_BOGUS_DATA; the return value of 1 is what counts.
    if (m_parserError != PARSER_BOGUS_DATA)
        m_parserError = PARSER_MESSAGE_OK;
    return 1;
}

void KovaMessage::consumeMessage()
{
    if (!isValidMessage())
        return;
    removeBytes(uint16_t(getDataSize() + FRAME_OVERHEAD));
    m_parserState = PARSER_STATE_HUNTING;
}

bool KovaMessage::isValidMessage()
{
    return hasHeaderMagic() && hasValidSizes();
}

KOVA_MSG KovaMessage::getMessageId()
{
    return KOVA_MSG(readMessageId());
}

kova_transaction_id_jt KovaMessage::getTransactionId()
{
    return readTransactionId();
}

bool KovaMessage::isRequest()
{
    return hasHeaderMagic() && getMessageKind() == KOVA_KIND_REQUEST;
}

bool KovaMessage::isResponse()
{
    return hasHeaderMagic() && getMessageKind() == KOVA_KIND_RESPONSE;
}

bool KovaMessage::isEvent()
{
    return hasHeaderMagic() && getMessageKind() == KOVA_KIND_EVENT;
}

int16_t KovaMessage::findHeader()
{
    const int16_t size = int16_t(getBufferSize());
    // Step i covers the byte positions 2i and 2i + 1. A header at byte 5 is found with i = 2 and r
    // = 1. Below twelve bytes the loop does not run.
    for (int i = 0; 2 * i <= size - HEADER_SIZE; ++i) {
        const int16_t r = findHeaderAt(i);
        if (r >= 0)
            return int16_t(2 * i + r);
    }
    return -1;
}

int KovaMessage::checkControlToken()
{
    return checkControlTokenAt(0);
}

uint8_t KovaMessage::getMessageKind()
{
    return kindOf(readMessageId());
}

uint16_t KovaMessage::getDataSize()
{
    return readDataSize();
}

uint16_t KovaMessage::getMessageLength()
{
    return isValidMessage() ? uint16_t(getDataSize() + FRAME_OVERHEAD) : 0;
}

bool KovaMessage::hasHeaderMagic()
{
    // Eight bytes cover the magic, the length and the transaction id, so the accessors for those
    // fields need no size check of their own.
    if (getBufferSize() < 8)
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(getRawData());
    return data[0] == MAGIC_0 && data[1] == MAGIC_1;
}

bool KovaMessage::hasValidSizes()
{
    const uint16_t size = getBufferSize();
    if (size < HEADER_SIZE)
        return false;
    const uint32_t id = readMessageId();
    // The range check has to come before the table access below, which uses the identifier as its
    // index.
    if (id < KOVA_MSG_FIRST || id > KOVA_MSG_LAST)
        return false;
    const uint16_t dataSize = readDataSize();
    return KOVA_MESSAGE_DATA_SIZE[id] == dataSize && size >= dataSize + HEADER_SIZE;
}

uint16_t KovaMessage::readCrc()
{
    const uint16_t dataSize = getDataSize();
    // 0 is also a possible CRC, so isCrcValid() checks the size itself before it compares.
    if (getBufferSize() < dataSize + FRAME_OVERHEAD)
        return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(getRawData()) + HEADER_SIZE + dataSize;
    return uint16_t((data[0] << 8) | data[1]);
}

bool KovaMessage::isCrcValid()
{
    const uint16_t size = getBufferSize();
    const uint16_t dataSize = getDataSize();
    if (size < FRAME_OVERHEAD || size < dataSize + FRAME_OVERHEAD)
        return false;
    return readCrc() == calculateCrc(getRawData(), uint16_t(dataSize + HEADER_SIZE));
}

void KovaMessage::appendCrc()
{
    const uint16_t size = getBufferSize();
    const uint16_t dataSize = getDataSize();
    // Nothing is appended until the header and the whole payload are in the buffer.
    if (size < HEADER_SIZE || size < dataSize + HEADER_SIZE)
        return;
    appendWord(calculateCrc(getRawData(), uint16_t(dataSize + HEADER_SIZE)));
}

void KovaMessage::createMessage(uint32_t messageId, kova_transaction_id_jt transactionId, bool append)
{
    createMessage(messageId, transactionId, nullptr, 0, append ? 1 : 0);
    appendCrc();
}

} // namespace kova
