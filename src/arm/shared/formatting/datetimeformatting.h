#pragma once

// Dates and times in the date and clock format the user chose in the
// instrument settings. The format is looked up again at every call, so a
// change of the settings shows at once.

#include <QDateTime>
#include <QString>

namespace formatting {

// Patterns of QDateTime::toString for the current instrument configuration:
// the one of the program's instrument-configuration buffer when it has one,
// else the default configuration.
QString dateFormat();
QString timeFormat(); // with seconds

// Local date, a blank, local time with seconds.
QString formatDateTime(const QDateTime& time);
// Local date, a line feed, local time with seconds; empty for a time that is
// not later than the instrument's default date and time.
QString formatDateTimeTwoLines(const QDateTime& time);

} // namespace formatting
