#pragma once

// Stand-in for the instrument configuration while the session records are
// built apart from the system area: the same 916 bytes, carried whole. The
// session code names it only through session::InstrumentConfig and
// session::defaultInstrumentConfig(), so joining the real record means
// changing the alias and the default below and deleting this image.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

class QDataStream;
class QString;

namespace session {

struct INSTRUMENT_CONFIG_IMAGE
{
    uint8_t bytes[916];
};
static_assert(sizeof(INSTRUMENT_CONFIG_IMAGE) == 916, "INSTRUMENT_CONFIG size");

using InstrumentConfig = INSTRUMENT_CONFIG_IMAGE;

// The configuration a new session starts with.
const InstrumentConfig& defaultInstrumentConfig();

// The time-zone text: 64 UTF-32 characters at byte 48, zero-terminated.
QString instrumentTimeZone(const InstrumentConfig& config);

QDataStream& operator<<(QDataStream& stream, const INSTRUMENT_CONFIG_IMAGE& config);
QDataStream& operator>>(QDataStream& stream, INSTRUMENT_CONFIG_IMAGE& config);

} // namespace session
