/*
 * Turns a number of seconds into duration texts, from words such as "2 days, 3 hours" to symbols
 * such as "2h 5m". The longer forms are split by division and remainder, and their parts are
 * appended to one text through appendCountedUnit(), which drops empty parts and sets the
 * separators. Words are translated at each call, with separate forms for singular, plural and
 * genitive. formatDuration() also serves the elapsed time, interval and several session texts,
 * while formatApproximateDuration() gives the rough sizes.
 */
#include "formatting/durationformatting.h"

#include "formatting/valueformatting.h"
#include "kova/kovastructures.h"
#include "session/sessiontiming.h"

#include <QCoreApplication>
#include <QDateTime>

namespace formatting {

namespace {

const char* const CONTEXT = "formatting";
// Passed as the disambiguation, so that a translation can give the same source text, such as
// "days", a second form for counts from five up.
const char* const GENITIVE = "genitive case";

QString tr(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate(CONTEXT, text, disambiguation);
}

// A counted word of the long duration texts.
struct CountedWord
{
    const char* singular;
    const char* plural;
    int seconds;
};

const CountedWord WEEK = {QT_TRANSLATE_NOOP("formatting", "week"), QT_TRANSLATE_NOOP("formatting", "weeks"), 604800};
const CountedWord DAY = {QT_TRANSLATE_NOOP("formatting", "day"), QT_TRANSLATE_NOOP("formatting", "days"), 86400};
const CountedWord HOUR = {QT_TRANSLATE_NOOP("formatting", "hour"), QT_TRANSLATE_NOOP("formatting", "hours"), 3600};
const CountedWord MINUTE = {QT_TRANSLATE_NOOP("formatting", "minute"), QT_TRANSLATE_NOOP("formatting", "minutes"),
                            60};
const CountedWord SECOND = {QT_TRANSLATE_NOOP("formatting", "second"), QT_TRANSLATE_NOOP("formatting", "seconds"),
                            1};

QString genitive(const CountedWord& word)
{
    return tr(word.plural, GENITIVE);
}

void appendWord(QString& text, int count, const CountedWord& word)
{
    appendCountedUnit(text, count, tr(word.singular), tr(word.plural), genitive(word), QStringLiteral(", "),
                      QStringLiteral(" "));
}

// A symbol that has no plural ("d", "h", "m", "s").
void appendSymbol(QString& text, int count, const QString& symbol)
{
    appendCountedUnit(text, count, symbol, symbol, symbol, QStringLiteral(" "), QString());
}

// Rounds down to whole units: with DAY, 90000 seconds give "1 day". 80000 seconds append nothing,
// so the text becomes "0 days", as it does for zero or negative input.
QString wholeUnits(int seconds, const CountedWord& word)
{
    QString text;
    if (seconds > 0)
        appendWord(text, seconds / word.seconds, word);
    if (text.isEmpty())
        text = QStringLiteral("0 %1").arg(genitive(word));
    return text;
}

} // namespace

// The count picks the word: 1 takes the singular, 2 to 4 the plural, 5 and more the genitive. A
// count below 1 adds nothing, not even a separator, so callers that need a text for zero must
// supply it themselves.
void appendCountedUnit(QString& text, int count, const QString& singular, const QString& plural,
                       const QString& genitive, const QString& separator, const QString& spacer)
{
    if (count < 1)
        return;
    if (!text.isEmpty())
        text += separator;
    text += QStringLiteral("%1%2").arg(count).arg(spacer);
    // Only the count itself decides: 21 takes the form of 25, not of 1.
    if (count == 1)
        text += singular;
    else if (count <= 4)
        text += plural;
    else
        text += genitive;
}

// Shows the largest unit and the next smaller one and cuts off the rest without rounding. 93784
// seconds are 1 day, 2 hours, 3 minutes and 4 seconds and give "1 day, 2 hours". A zero in the
// second place is left out and not replaced by a smaller unit: 86700 seconds give "1 day", without
// the 5 minutes.
QString formatDuration(int seconds)
{
    if (seconds <= 0)
        return QStringLiteral("0 %1").arg(genitive(SECOND));
    const int weeks = seconds / WEEK.seconds;
    const int days = seconds % WEEK.seconds / DAY.seconds;
    const int hours = seconds % WEEK.seconds % DAY.seconds / HOUR.seconds;
    const int rest = seconds % WEEK.seconds % DAY.seconds % HOUR.seconds;
    const int minutes = rest / MINUTE.seconds;
    const int secs = rest % MINUTE.seconds;

    // The two largest units say enough.
    QString text;
    appendWord(text, weeks, WEEK);
    appendWord(text, days, DAY);
    if (weeks == 0)
        appendWord(text, hours, HOUR);
    if (weeks == 0 && days == 0)
        appendWord(text, minutes, MINUTE);
    if (weeks == 0 && days == 0 && hours == 0)
        appendWord(text, secs, SECOND);
    return text;
}

QString formatDays(int seconds)
{
    return wholeUnits(seconds, DAY);
}

QString formatHours(int seconds)
{
    return wholeUnits(seconds, HOUR);
}

QString formatInterval(int seconds, bool plain)
{
    if (seconds < 1)
        return tr("off");
    if (plain)
        return formatDuration(seconds);
    return QStringLiteral("%1 %2").arg(tr("every"), formatDuration(seconds));
}

QString formatDurationBetween(const kova::KOVA_DATE_TIME& start, const kova::KOVA_DATE_TIME& end)
{
    // Subtracted as signed 64-bit values, so that an end shortly before the start comes out
    // negative and reads as "0 seconds".
    return formatDuration(static_cast<int>(static_cast<int64_t>(end.seconds) - static_cast<int64_t>(start.seconds)));
}

QString formatElapsedTime(int seconds)
{
    return tr("Elapsed time: %1").arg(formatDuration(seconds));
}

QString formatElapsedTimeSince(const QDateTime& start)
{
    return formatElapsedTime(static_cast<int>(start.secsTo(QDateTime::currentDateTimeUtc())));
}

// Picks a single unit by size: 30 gives "30 sec", 300 gives "5 min", 7200 gives "2 hours".
QString formatShortInterval(int seconds)
{
    if (seconds == 0)
        return QStringLiteral(" - ");
    if (seconds < 60)
        return QStringLiteral("%1 %2").arg(seconds).arg(tr("sec"));
    if (seconds < 3600)
        return QStringLiteral("%1 %2").arg(seconds / 60).arg(tr("min"));
    if (seconds == 3600)
        return QStringLiteral("1 %2").arg(tr("hour"));
    return QStringLiteral("%1 %2").arg(seconds / 3600).arg(tr("hours"));
}

// The tests run from the largest unit down, and each branch relies on the earlier ones having
// failed. 70 days are 10 weeks, so they count in months of 30 days, about 2.3; 10 days count in
// weeks, about 1.4.
QString formatApproximateDuration(qint64 seconds)
{
    const float years = static_cast<float>(seconds) / 31536000.0f;
    const float weeks = static_cast<float>(seconds) / 604800.0f;
    if (years > 2.0f)
        return QStringLiteral("> %1 %2").arg(formatNumber(2.0f, 0), tr("years"));
    if (years >= 1.0f) {
        // Compares the formatted texts, not the floats, so a value that reads the same as 1 gets
        // the singular: 370 days are about 1.01 years and show as one year.
        if (formatNumber(years, 1) == formatNumber(1.0f, 1))
            return QStringLiteral("%1 %2").arg(formatNumber(years, 0), tr("year"));
        return QStringLiteral("%1 %2").arg(formatNumber(years, 1), tr("years"));
    }
    if (weeks > 8.0f)
        return QStringLiteral("%1 %2").arg(formatNumber(static_cast<float>(seconds) / 2592000.0f, 1), tr("months"));
    // From 6 days 23 hours on, a duration counts in weeks.
    if (weeks >= 0.99404764f) {
        const QString number = formatNumber(weeks, 1);
        return QStringLiteral("%1 %2").arg(number, number == formatNumber(1.0f, 1) ? tr("week") : tr("weeks"));
    }
    if (seconds < 1)
        return QStringLiteral("0 %1").arg(tr("s"));
    // Less than a week is left here: every part fits an int.
    const int days = static_cast<int>(seconds / 86400);
    const int hours = static_cast<int>(seconds % 86400 / 3600);
    const int minutes = static_cast<int>(seconds % 3600 / 60);
    const int secs = static_cast<int>(seconds % 60);
    QString text;
    if (days > 0)
        appendSymbol(text, days, tr("d"));
    if (hours > 0)
        appendSymbol(text, hours, tr("h"));
    // Minutes show only below a day and seconds only below an hour: 90061 seconds give "1d 1h",
    // 3661 give "1h 1m".
    if (days == 0)
        appendSymbol(text, minutes, tr("m"));
    if (days == 0 && hours == 0)
        appendSymbol(text, secs, tr("s"));
    return text;
}

QString formatSessionDuration(unsigned durationOption, int trendInterval, int demandInterval, int customSeconds)
{
    switch (durationOption) {
    case 0:
        return QStringLiteral("%1 (%2)").arg(
            tr("No end"),
            formatApproximateDuration(session::getMaxDurationForIntervals(trendInterval, demandInterval)));
    case 1:
        return QStringLiteral("%1 (%2)").arg(tr("Custom"), formatApproximateDuration(customSeconds));
    case 8:
        // Thirty days, not "4 weeks, 2 days".
        return QStringLiteral("%1 %2").arg(QStringLiteral("30"), genitive(DAY));
    default:
        break;
    }
    // Tested before the lookup, so these options never reach it. A negative option from the
    // overload below is cast to a large unsigned number and ends here too.
    if (durationOption >= 10)
        return QString();
    return formatDuration(static_cast<int>(session::durationOptionSeconds(static_cast<int>(durationOption),
                                                                          trendInterval, demandInterval,
                                                                          customSeconds)));
}

QString formatSessionDuration(const session::SessionTiming& timing, int trendInterval, int demandInterval)
{
    return formatSessionDuration(static_cast<unsigned>(timing.getDurationOption()), trendInterval, demandInterval,
                                 timing.getPlannedDuration());
}

QString formatHoursMinutes(int seconds)
{
    if (seconds >= 86400)
        return QStringLiteral("> 24%1").arg(tr("h"));
    if (seconds < 1)
        return QStringLiteral("0%1").arg(tr("m"));
    const int hours = seconds / 3600;
    const int minutes = seconds % 3600 / 60;
    // For 1 to 59 seconds appendSymbol() would skip both zeros and leave the text empty.
    if (hours == 0 && minutes == 0)
        return QStringLiteral("< 1%1").arg(tr("m"));
    QString text;
    appendSymbol(text, hours, tr("h"));
    appendSymbol(text, minutes, tr("m"));
    return text;
}

} // namespace formatting
