#pragma once

// Dates and times in the date and clock format the user chose in the
// instrument settings. The format is looked up again at every call, so a
// change of the settings shows at once. Every time is shown in local time.

#include "system/instrumentconfig.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace kova {
struct KOVA_DATE_TIME;
} // namespace kova

namespace formatting {

// Where the user's instrument configuration comes from. A program that
// mirrors it (in a model buffer) registers a reader at start; without one,
// or with an empty one, the default configuration applies. Formatting thus
// needs no messaging of its own.
using InstrumentConfigSource = std::function<nivra_system::INSTRUMENT_CONFIG()>;
void setInstrumentConfigSource(InstrumentConfigSource source);
// The configuration the source gives now.
nivra_system::INSTRUMENT_CONFIG currentInstrumentConfig();

// Patterns of QDateTime::toString for the current instrument configuration.
// The reference is to a text that the next
// call rewrites: copy it to keep it.
const QString& dateFormat();
const QString& timeFormat();      // with seconds
const QString& shortTimeFormat(); // without seconds
// The same patterns for a configuration's date format field and clock
// format, as a page shows them before they are applied.
QString datePattern(int32_t dateFormatField);
QString timePattern(bool twelveHours); // with seconds

// A time counts as unset up to the instrument's default date and time
// (2012-01-01 00:00:00 UTC); the texts marked so are empty for it.
bool isUnset(const kova::KOVA_DATE_TIME& time);
bool isUnset(const QDateTime& time);

QString formatTime(const QDateTime& time);
QString formatTime(const kova::KOVA_DATE_TIME& time);
QString formatDate(const QDateTime& time);
QString formatDate(const kova::KOVA_DATE_TIME& time);
// Date, a blank, time with seconds.
QString formatDateTime(const QDateTime& time);
// Date, a line feed, time with seconds; empty when unset.
QString formatDateTimeTwoLines(const QDateTime& time);
// Date, a blank, time without seconds.
QString formatDateTimeShort(const QDateTime& time);
// The same; empty when unset.
QString formatTimestampShort(const kova::KOVA_DATE_TIME& time);
QString formatValidDateTimeShort(const QDateTime& time);
// Weekday, date and time with seconds; empty when unset.
QString formatTimestampWithWeekday(const kova::KOVA_DATE_TIME& time);
// Start and end without seconds, then the approximate duration in brackets.
QString formatSessionPeriod(const QDateTime& start, const QDateTime& end, int seconds);

} // namespace formatting
