/*
 * Supplies the byte access that the generic parser and frame builder need, on a QByteArray reached
 * through a pointer, so changes to that buffer show in the next call. Multi-byte fields are put
 * together and taken apart by shifts, which gives big-endian order on any processor. Accessors
 * return 0 when the bytes they need are absent. isHeaderAt() decides what counts as a header, and
 * findHeaderAt() offers it to the search two positions at a time.
 */
#include "kova/kovamessagearm.h"

#include <algorithm>

namespace kova {

namespace {

inline uint32_t word32(const uint8_t* p)
{
    // The casts come before the shifts: a byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline uint16_t word16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// CRC-16/ARC (reflected polynomial 0xA001, initial value 0) a byte at a
// time: every received byte passes through it, bit by bit it cost the
// parser most of its time.
struct CrcTable
{
    uint16_t entry[256];
};

// Each entry is the CRC of that single byte. For 0x80 seven steps shift the bit down to 1, and the
// eighth gives 0xA001.
constexpr CrcTable makeCrcTable()
{
    CrcTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        table.entry[byte] = crc;
    }
    return table;
}

constexpr CrcTable CRC = makeCrcTable();
constexpr const uint16_t* CRC_TABLE = CRC.entry;

inline void putWord32(QByteArray& out, uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

} // namespace

KovaMessageArm::KovaMessageArm(QByteArray* buffer) : m_buffer(buffer) {}

KovaMessageArm::~KovaMessageArm() = default;

uint32_t KovaMessageArm::readMessageId()
{
    // The magic check vouches for eight bytes only, while the identifier ends at byte 12. The 0
    // returned here lies outside the identifier range and so has no kind.
    if (m_buffer->size() < HEADER_SIZE || !hasHeaderMagic())
        return 0;
    return word32(reinterpret_cast<const uint8_t*>(m_buffer->constData()) + 8);
}

uint16_t KovaMessageArm::readDataSize()
{
    if (!hasHeaderMagic())
        return 0;
    // The length field also counts the four bytes of the message id: a length of 12 means a
    // payload of 8.
    return uint16_t(word16(reinterpret_cast<const uint8_t*>(m_buffer->constData()) + 2) - 4);
}

uint32_t KovaMessageArm::readTransactionId()
{
    if (!hasHeaderMagic())
        return 0;
    return word32(reinterpret_cast<const uint8_t*>(m_buffer->constData()) + 4);
}

const char* KovaMessageArm::getRawData()
{
    return m_buffer->constData();
}

// Writes the frame without its CRC, which appendCrc() adds afterwards. The payload is copied byte
// for byte, so it must already be in wire order.
void KovaMessageArm::createMessage(uint32_t messageId, kova_transaction_id_jt transactionId, const void* payload,
                                   uint16_t payloadSize, uint16_t append)
{
    if (!append)
        m_buffer->clear();
    m_buffer->reserve(m_buffer->size() + payloadSize + FRAME_OVERHEAD);
    m_buffer->append(char(MAGIC_0));
    m_buffer->append(char(MAGIC_1));
    appendWord(uint16_t(payloadSize + 4));
    putWord32(*m_buffer, transactionId);
    putWord32(*m_buffer, messageId);
    if (payload && payloadSize)
        m_buffer->append(static_cast<const char*>(payload), payloadSize);
}

uint16_t KovaMessageArm::calculateCrc(const void* data, uint16_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint16_t crc = 0;
    for (uint16_t i = 0; i < length; ++i)
        crc = uint16_t((crc >> 8) ^ CRC_TABLE[(crc ^ p[i]) & 0xFF]);
    return crc;
}

void KovaMessageArm::appendWord(uint16_t value)
{
    m_buffer->append(char(value >> 8));
    m_buffer->append(char(value & 0xFF));
}

uint16_t KovaMessageArm::getBufferSize()
{
    // Without the cap a buffer of 65536 bytes would be reported as 0. Bytes beyond the window come
    // into view as the front is removed.
    return uint16_t(std::min(m_buffer->size(), MAX_WINDOW));
}

void KovaMessageArm::removeBytes(uint16_t count)
{
    if (count >= m_buffer->size())
        m_buffer->clear();
    else
        m_buffer->remove(0, count);
}

bool KovaMessageArm::isHeaderAt(int position) const
{
    if (position < 0 || position + HEADER_SIZE > m_buffer->size())
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(m_buffer->constData()) + position;
    if (p[0] != MAGIC_0 || p[1] != MAGIC_1)
        return false;
    // The two magic bytes can also turn up inside other data, so the length must be a multiple of
    // four and match the table's payload size for the identifier.
    const uint16_t length = word16(p + 2);
    if (length % 4 != 0)
        return false;
    const uint32_t id = word32(p + 8);
    if (id < KOVA_MSG_FIRST || id > KOVA_MSG_LAST)
        return false;
    return KOVA_MESSAGE_DATA_SIZE[id] == uint16_t(length - 4);
}

int16_t KovaMessageArm::findHeaderAt(int index)
{
    // The even position is tried first, so the earlier of two candidates wins.
    if (isHeaderAt(2 * index))
        return 0;
    if (isHeaderAt(2 * index + 1))
        return 1;
    return -1;
}

int KovaMessageArm::checkControlTokenAt(int /*offset*/)
{
    // With 0 for every offset, parse() always goes on to the header search.
    return 0;
}

} // namespace kova
