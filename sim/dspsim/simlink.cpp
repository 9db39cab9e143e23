/*
 * Builds outgoing frames and cuts an incoming byte stream into requests. Both directions use one
 * big-endian layout: two marker bytes, length, transaction, message identifier, payload and CRC.
 * Fed bytes wait in a buffer that next() consumes from the front, so a caller repeats next() until
 * it returns false, as one feed may complete several frames.
 */
#include "dspsim/simlink.h"

namespace dspsim {

namespace {

// Payload bytes by identifier 0 to 41, written out here on purpose.
const int SIZES[42] = {0,   232, 1, 1,   676, 100, 1,   176, 0,   96, 0,   136, 136, 136,
                       0,   8,   8, 8,   0,   232, 0,   1,   0,   1,  0,   676, 0,   100,
                       0,   1,   0, 176, 0,   36,  32,  4,   4,   228, 228, 4,  4,   28};

uint32_t be32(const Bytes& b, size_t at)
{
    // The casts to uint8_t keep bytes of 0x80 and above from being sign-extended where char is
    // signed.
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16)
        | (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

void put32(Bytes& b, uint32_t v)
{
    b += char(v >> 24);
    b += char(v >> 16);
    b += char(v >> 8);
    b += char(v);
}

} // namespace

uint16_t crc16Arc(const uint8_t* data, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // Works from the lowest bit up, starting from 0; the single byte 0x01 gives 0xC0C1.
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

int payloadSize(uint32_t messageId)
{
    return messageId >= 1 && messageId <= 41 ? SIZES[messageId] : -1;
}

Bytes buildFrame(uint32_t messageId, uint32_t transactionId, const Bytes& payload)
{
    Bytes out;
    out += char(0xCA);
    out += char(0xFE);
    // The length counts the message identifier and the payload, not the transaction. A payload of
    // 8 bytes gives length 12 and a frame of 22 bytes.
    const uint16_t length = uint16_t(payload.size() + 4);
    out += char(length >> 8);
    out += char(length);
    put32(out, transactionId);
    put32(out, messageId);
    out += payload;
    const uint16_t crc = crc16Arc(reinterpret_cast<const uint8_t*>(out.data()), out.size());
    out += char(crc >> 8);
    out += char(crc);
    return out;
}

void LinkReader::feed(const char* data, size_t size)
{
    m_buffer.append(data, size);
}

bool LinkReader::next(Request& request)
{
    for (;;) {
        if (m_buffer.size() < 2)
            return false;
        const uint8_t a = uint8_t(m_buffer[0]), b = uint8_t(m_buffer[1]);
        if (a == 0xFE && b == 0xED) {
            ++acks;
            m_buffer.erase(0, 2);
            continue;
        }
        if (a == 0xDE && b == 0xAD) {
            ++nacks;
            m_buffer.erase(0, 2);
            continue;
        }
        if (a != 0xCA || b != 0xFE) {
            ++skippedBytes;
            m_buffer.erase(0, 1);
            continue;
        }
        if (m_buffer.size() < 12)
            return false;
        const uint16_t length = uint16_t((uint8_t(m_buffer[2]) << 8) | uint8_t(m_buffer[3]));
        const uint32_t id = be32(m_buffer, 8);
        const int size = payloadSize(id);
        // Checked before waiting for the payload, so that a damaged header cannot hold up the
        // reader until more bytes arrive.
        if (size < 0 || length != size + 4) {
            ++skippedBytes;
            m_buffer.erase(0, 1);
            continue;
        }
        if (m_buffer.size() < size_t(size) + 14)
            return false;
        const uint16_t crc = uint16_t((uint8_t(m_buffer[12 + size]) << 8) | uint8_t(m_buffer[13 + size]));
        if (crc != crc16Arc(reinterpret_cast<const uint8_t*>(m_buffer.data()), size_t(size) + 12)) {
            ++badFrames;
            // Drops one byte, not the whole frame, because a real frame may begin inside the
            // damaged one. The remaining bytes are scanned again and can raise the other counters.
            m_buffer.erase(0, 1);
            continue;
        }
        request.messageId = id;
        request.transactionId = be32(m_buffer, 4);
        request.payload = m_buffer.substr(12, size_t(size));
        m_buffer.erase(0, size_t(size) + 14);
        return true;
    }
}

} // namespace dspsim
