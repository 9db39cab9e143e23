/*
 * Fills the fixed-layout fields and headers of the transfer records from Qt values. Table headers
 * take their stamp from the current clock, and text fields are zeroed before they are written, so
 * unused bytes stay zero.
 */
#include "paldo/paldostructures.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace paldo {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t UNIX_EPOCH_OFFSET_SECONDS = 11644473600ull;

} // namespace

session::FILE_TIME currentFileTime()
{
    // File times count 100 ns ticks, 10000000 a second; Unix second 0 becomes 116444736000000000.
    const uint64_t ticks = (uint64_t(QDateTime::currentSecsSinceEpoch()) + UNIX_EPOCH_OFFSET_SECONDS) * 10000000ull;
    return session::FILE_TIME{static_cast<uint32_t>(ticks >> 32), static_cast<uint32_t>(ticks & 0xFFFFFFFFull)};
}

ALDO_TBL_HEADER makeTableHeader(ALDO_TBL_TYPE type, uint16_t length)
{
    return ALDO_TBL_HEADER{type, length, currentFileTime()};
}

void writeUtf16Field(uint16_t* field, size_t fieldBytes, const QString& text)
{
    std::memset(field, 0, fieldBytes);
    // Below two bytes, the unsigned `fieldBytes / 2 - 1` would wrap to a huge count.
    if (fieldBytes < 2)
        return;
    const size_t characters = std::min(size_t(text.size()), fieldBytes / 2 - 1);
    for (size_t i = 0; i < characters; ++i)
        field[i] = text.at(int(i)).unicode();
}

void writeSerialNumberText(char (&text)[20], uint32_t serialNumber)
{
    std::memset(text, 0, sizeof(text));
    // Ten digits at most, so the copy fits `text`; 4711 gives "000004711".
    char digits[sizeof(text) + 1];
    std::snprintf(digits, sizeof(digits), "%09u", static_cast<unsigned>(serialNumber));
    std::memcpy(text, digits, std::strlen(digits));
}

int16_t utcOffsetMinutes(const QDateTime& local)
{
    return static_cast<int16_t>(local.offsetFromUtc() / 60);
}

QByteArray makeStringTable(const QString& text)
{
    // "ab" gives 12 + 2 * 3 = 18 bytes, terminator included.
    const int length = int(sizeof(ALDO_TBL_STRING)) + 2 * (text.size() + 1);
    ALDO_TBL_STRING table{makeTableHeader(ALDO_TBL_TYPE_STRING, static_cast<uint16_t>(length))};
    QByteArray bytes = recordBytes(table);
    for (const QChar c : text) {
        const uint16_t unit = c.unicode();
        // Low byte first, whatever the host order.
        bytes.append(char(unit & 0xFF)).append(char(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

} // namespace paldo
