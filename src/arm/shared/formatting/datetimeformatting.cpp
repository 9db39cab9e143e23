/*
 * Turns dates and times into text by building a Qt pattern from the instrument configuration and
 * handing it to format(). The pattern functions ask currentInstrumentConfig() anew on each call,
 * which runs the registered source or falls back to the default. Shared state is limited to that
 * source and one static text in each function that returns a pattern by reference. The
 * KOVA_DATE_TIME overloads convert with toQDateTime() and then take the same path as the QDateTime
 * ones.
 */
#include "formatting/datetimeformatting.h"

#include "formatting/durationformatting.h"
#include "kova/kovastructures.h"

#include <QCoreApplication>

namespace formatting {

namespace {

InstrumentConfigSource& configSource()
{
    // A function-local static is built on first use, so a source can be registered even while
    // other statics are still being initialized.
    static InstrumentConfigSource source;
    return source;
}

bool twelveHours()
{
    return currentInstrumentConfig().clockFormat == 1;
}

QString format(const QDateTime& time, const QString& pattern)
{
    // Converts the instant and does not just relabel it: 12:00 UTC reads 14:00 in a zone two hours
    // ahead.
    return time.toTimeSpec(Qt::LocalTime).toString(pattern);
}

QString join(const QString& first, const QString& separator, const QString& second)
{
    return QStringLiteral("%1%2%3").arg(first, separator, second);
}

QString dateTimeShort(const QDateTime& time)
{
    return format(time, join(dateFormat(), QStringLiteral(" "), shortTimeFormat()));
}

} // namespace

void setInstrumentConfigSource(InstrumentConfigSource source)
{
    configSource() = std::move(source);
}

nivra_system::INSTRUMENT_CONFIG currentInstrumentConfig()
{
    const InstrumentConfigSource& source = configSource();
    // Calling an empty std::function would throw, hence the test before the call.
    return source ? source() : nivra_system::DEFAULT_INSTRUMENT_CONFIG;
}

QString datePattern(int32_t dateFormatField)
{
    switch (dateFormatField) {
    case nivra_system::DATE_FORMAT_DD_MM_YYYY_DOTS:
        return QStringLiteral("dd.MM.yyyy");
    case nivra_system::DATE_FORMAT_DD_MM_YYYY:
        return QStringLiteral("dd/MM/yyyy");
    case nivra_system::DATE_FORMAT_YYYY_MM_DD:
        return QStringLiteral("yyyy/MM/dd");
    case nivra_system::DATE_FORMAT_YYYY_MM_DD_DASHES:
        return QStringLiteral("yyyy-MM-dd");
    // Unknown field values land here too, so the caller gets a usable pattern for any number.
    default:
        return QStringLiteral("MM/dd/yyyy");
    }
}

QString timePattern(bool twelveHours)
{
    // The "ap" makes "hh" count to twelve: 15:04:05 becomes 03:04:05pm.
    return twelveHours ? QStringLiteral("hh:mm:ssap") : QStringLiteral("hh:mm:ss");
}

const QString& dateFormat()
{
    // Each pattern function has its own static, so dateFormat() and timeFormat() can be used in
    // one expression without overwriting each other.
    static QString pattern;
    pattern = datePattern(static_cast<int32_t>(currentInstrumentConfig().dateFormat));
    return pattern;
}

const QString& timeFormat()
{
    static QString pattern;
    pattern = timePattern(twelveHours());
    return pattern;
}

const QString& shortTimeFormat()
{
    static QString pattern;
    pattern = twelveHours() ? QStringLiteral("hh:mmap") : QStringLiteral("hh:mm");
    return pattern;
}

bool isUnset(const kova::KOVA_DATE_TIME& time)
{
    // Both together: the microseconds tell a real midnight from no time.
    return time.seconds <= kova::DEFAULT_NIVRA_DATE_TIME.seconds && time.microseconds == 0;
}

bool isUnset(const QDateTime& time)
{
    // The added millisecond makes the default time itself count as unset, while 00:00:00.001 on
    // that day is already a real time.
    return !time.isValid() || time < kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME).addMSecs(1);
}

QString formatTime(const QDateTime& time)
{
    return format(time, timeFormat());
}

QString formatTime(const kova::KOVA_DATE_TIME& time)
{
    return formatTime(kova::toQDateTime(time));
}

QString formatDate(const QDateTime& time)
{
    return format(time, dateFormat());
}

QString formatDate(const kova::KOVA_DATE_TIME& time)
{
    return formatDate(kova::toQDateTime(time));
}

QString formatDateTime(const QDateTime& time)
{
    return format(time, join(dateFormat(), QStringLiteral(" "), timeFormat()));
}

QString formatDateTimeTwoLines(const QDateTime& time)
{
    if (isUnset(time))
        return QString();
    return format(time, join(dateFormat(), QStringLiteral("\n"), timeFormat()));
}

QString formatDateTimeShort(const QDateTime& time)
{
    return dateTimeShort(time);
}

QString formatTimestampShort(const kova::KOVA_DATE_TIME& time)
{
    return isUnset(time) ? QString() : dateTimeShort(kova::toQDateTime(time));
}

QString formatValidDateTimeShort(const QDateTime& time)
{
    return isUnset(time) ? QString() : dateTimeShort(time);
}

QString formatTimestampWithWeekday(const kova::KOVA_DATE_TIME& time)
{
    if (isUnset(time))
        return QString();
    const QString text = format(kova::toQDateTime(time), QStringLiteral("%1%2%3%4%5")
                                                             .arg(QStringLiteral("ddd"), QStringLiteral(" "),
                                                                  dateFormat(), QStringLiteral(" "), timeFormat()));
    // The weekday in the user's language, not in the one of the system.
    static const char* const WEEKDAYS[] = {
        QT_TRANSLATE_NOOP("formatting", "Mon"), QT_TRANSLATE_NOOP("formatting", "Tue"),
        QT_TRANSLATE_NOOP("formatting", "Wed"), QT_TRANSLATE_NOOP("formatting", "Thu"),
        QT_TRANSLATE_NOOP("formatting", "Fri"), QT_TRANSLATE_NOOP("formatting", "Sat"),
        QT_TRANSLATE_NOOP("formatting", "Sun")};
    // The pattern starts with "ddd", so the first three characters are looked up as the weekday. A
    // text that matches none of the names stays as it is.
    QString weekday = text.left(3);
    for (const char* name : WEEKDAYS) {
        if (weekday == QLatin1String(name)) {
            weekday = QCoreApplication::translate("formatting", name);
            break;
        }
    }
    return QStringLiteral("%1%2").arg(weekday, text.mid(3));
}

QString formatSessionPeriod(const QDateTime& start, const QDateTime& end, int seconds)
{
    // An unset start or end leaves its place empty, but the line feed and the brackets stay: with
    // no end and 300 seconds the second line is just a blank and "(5m)".
    return QStringLiteral("%1\n%2 (%3)")
        .arg(formatValidDateTimeShort(start), formatValidDateTimeShort(end), formatApproximateDuration(seconds));
}

} // namespace formatting
