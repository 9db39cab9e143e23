#pragma once

// How the engine frames the PC's requests on a TCP connection or the serial
// line. Every request is one 32-byte message record (ALDO_MSG_HEADER: magic
// 0xBA0B, type, length, 24 field bytes), little-endian. The type numbers
// below are ours; each request but HELLO carries the number of its reply.
// A request's length announces bytes that follow it; the engine reads and
// drops them (no request of ours carries any), up to MAX_FOLLOWING_BYTES.
// A wrong magic, or a longer announcement, is a framing error: a TCP
// connection is closed; the serial line drops bytes up to the next 0B BA.
// A record of an unknown type is logged and skipped.
//
// HELLO carries the password of config.d/paldo_password, when one is set,
// as bytes at offset 8, zero-padded to 20 bytes.
//
// The replies are the consumer's records, sent unchanged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace brisko {

namespace paldo_framing {

enum REQUEST_TYPE : uint16_t {
    REQUEST_LOCK = 2,
    REQUEST_CANCEL = 4,
    REQUEST_DATE_TIME = 13,
    REQUEST_VERSIONS = 19,
    REQUEST_DOWNLOAD = 20,
    REQUEST_WHOAMI = 21,
    REQUEST_ERASE_ALL = 22,
    REQUEST_HELLO = 40,
    REQUEST_CAMPAIGN_DIRECTORY = 43,
};

constexpr size_t RECORD_SIZE = 32;
constexpr uint8_t MAGIC_FIRST = 0x0B;
constexpr uint8_t MAGIC_SECOND = 0xBA;
constexpr uint32_t MAX_FOLLOWING_BYTES = 65536;
// The HELLO password's bytes in the record; masked in traces.
constexpr size_t PASSWORD_OFFSET = 8;
constexpr size_t PASSWORD_SIZE = 20;

// Cuts a byte stream into request records.
class RequestParser
{
public:
    enum Result { NEED_MORE, REQUEST, FRAMING_ERROR };

    // `resynchronise`: after a framing error drop bytes up to the next
    // magic instead of reporting it.
    explicit RequestParser(bool resynchronise)
        : m_resynchronise(resynchronise)
    {
    }

    void append(const char* data, size_t size) { m_buffer.append(data, size); }
    size_t buffered() const { return m_buffer.size(); }
    // Part of a record, or bytes that a request announced, are still due.
    bool midRecord() const { return !m_buffer.empty() || m_skip > 0; }
    // Forgets what is due: the next byte must begin a record.
    void dropPartial()
    {
        m_buffer.clear();
        m_skip = 0;
    }

    // The next whole record into `record` (32 bytes).
    Result next(uint8_t* record)
    {
        for (;;) {
            const size_t skipped = std::min(m_skip, m_buffer.size());
            m_buffer.erase(0, skipped);
            m_skip -= skipped;
            if (m_skip > 0 || m_buffer.empty())
                return NEED_MORE;
            const bool firstFits = uint8_t(m_buffer[0]) == MAGIC_FIRST;
            const bool secondFits = m_buffer.size() < 2 || uint8_t(m_buffer[1]) == MAGIC_SECOND;
            if (!firstFits || !secondFits) {
                if (!m_resynchronise)
                    return FRAMING_ERROR;
                dropToNextMagic();
                continue;
            }
            if (m_buffer.size() < RECORD_SIZE)
                return NEED_MORE;
            uint32_t length = 0;
            std::memcpy(&length, m_buffer.data() + 4, sizeof(length));
            if (length > MAX_FOLLOWING_BYTES) {
                if (!m_resynchronise)
                    return FRAMING_ERROR;
                dropToNextMagic();
                continue;
            }
            std::memcpy(record, m_buffer.data(), RECORD_SIZE);
            m_buffer.erase(0, RECORD_SIZE);
            m_skip = length;
            return REQUEST;
        }
    }

private:
    void dropToNextMagic()
    {
        const size_t next = m_buffer.find(char(MAGIC_FIRST), 1);
        m_buffer.erase(0, next == std::string::npos ? m_buffer.size() : next);
    }

    bool m_resynchronise;
    std::string m_buffer;
    size_t m_skip = 0;
};

} // namespace paldo_framing

} // namespace brisko
