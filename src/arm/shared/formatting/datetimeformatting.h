#pragma once

// Dates and times in the date and clock format the user chose in the
// instrument settings. The format is looked up again at every call, so a
// change of the settings shows at once.

#include "system/instrumentconfig.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace formatting {

// Where the user's instrument configuration comes from. A program that
// mirrors it (in a model buffer) registers a reader at start; without one,
// or with an empty one, the default configuration applies. Formatting thus
// needs no messaging of its own.
using InstrumentConfigSource = std::function<nivra_system::INSTRUMENT_CONFIG()>;
void setInstrumentConfigSource(InstrumentConfigSource source);

// Patterns of QDateTime::toString for the current instrument configuration.
QString dateFormat();
QString timeFormat(); // with seconds

// Local date, a blank, local time with seconds.
QString formatDateTime(const QDateTime& time);
// Local date, a line feed, local time with seconds; empty for a time that is
// not later than the instrument's default date and time.
QString formatDateTimeTwoLines(const QDateTime& time);

} // namespace formatting
