#pragma once

// Durations and intervals in words and symbols, in the words of the user's
// language (translation context "formatting"). Counted words take three
// forms: singular for 1, plural for 2 to 4, a second plural ("genitive
// case") for 5 and more.

#include <QString>

class QDateTime;
namespace kova {
struct KOVA_DATE_TIME;
} // namespace kova

namespace session {
class SessionTiming;
}

namespace formatting {

// Appends "<count><spacer><word>" (after `separator` when text is not
// empty); nothing for a count below 1.
void appendCountedUnit(QString& text, int count, const QString& singular, const QString& plural,
                       const QString& genitive, const QString& separator, const QString& spacer);

// Weeks and days, or days and hours, or hours and minutes, or seconds:
// "1 day, 1 hour"; "0 seconds" for none.
QString formatDuration(int seconds);
QString formatDays(int seconds);
QString formatHours(int seconds);
// "off", the duration, or "every" and the duration.
QString formatInterval(int seconds, bool plain);
QString formatDurationBetween(const kova::KOVA_DATE_TIME& start, const kova::KOVA_DATE_TIME& end);
QString formatElapsedTime(int seconds);
QString formatElapsedTimeSince(const QDateTime& start);
// "30 sec", "15 min", "1 hour", "2 hours"; " - " for none.
QString formatShortInterval(int seconds);
// "> 2 years", "1.5 years", "2.3 months", "1 week", "3d 4h", "12m 5s".
// Takes what a large free space holds: decades of seconds overflow an int.
QString formatApproximateDuration(qint64 seconds);
// The duration a session was set up for.
QString formatSessionDuration(unsigned durationOption, int trendInterval, int demandInterval, int customSeconds);
QString formatSessionDuration(const session::SessionTiming& timing, int trendInterval, int demandInterval);
// "5h 30m", "< 1m", "> 24h".
QString formatHoursMinutes(int seconds);

} // namespace formatting
