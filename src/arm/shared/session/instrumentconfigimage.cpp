/*
 * Provides an all-zero default configuration, extracts the time-zone text from its bytes and
 * streams the image as one raw record.
 */
#include "instrumentconfigimage.h"

#include "sessionstructures.h"

#include <QDataStream>
#include <QString>

#include <cstring>

namespace session {

namespace {
constexpr size_t TIME_ZONE_OFFSET = 48;
constexpr int TIME_ZONE_CHARS = 64;
} // namespace

const InstrumentConfig& defaultInstrumentConfig()
{
    static const InstrumentConfig config = {};
    return config;
}

QString instrumentTimeZone(const InstrumentConfig& config)
{
    uint32_t chars[TIME_ZONE_CHARS];
    // Copied because the byte array need not be aligned for uint32_t; 64 characters of 4 bytes
    // from offset 48 end at byte 304 of 916.
    std::memcpy(chars, config.bytes + TIME_ZONE_OFFSET, sizeof(chars));
    int length = 0;
    // The bound stops at 64 characters when the text fills the field without a terminating zero.
    while (length < TIME_ZONE_CHARS && chars[length] != 0)
        ++length;
    return QString::fromUcs4(chars, length);
}

QDataStream& operator<<(QDataStream& stream, const INSTRUMENT_CONFIG_IMAGE& config)
{
    writeRawRecord(stream, &config, sizeof(config));
    return stream;
}

QDataStream& operator>>(QDataStream& stream, INSTRUMENT_CONFIG_IMAGE& config)
{
    readRawRecord(stream, &config, sizeof(config), "INSTRUMENT_CONFIG");
    return stream;
}

} // namespace session
