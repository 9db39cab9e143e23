/*
 * Converts between Qt times and the DSP clock record, which counts seconds from its own epoch plus
 * microseconds.
 */
#include "meltra/dsptime.h"

#include "nivra/common.h"

namespace meltra {

QString DspTime::text(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss.zzz"));
}

QString DspTime::text(const kova::KOVA_DATE_TIME& time)
{
    return text(kova::toQDateTime(time));
}

bool DspTime::isCorrect(const kova::KOVA_DATE_TIME& time)
{
    // The exact epoch instant also reads as zeros and is therefore rejected.
    return kova::isValidKovaDateTime(time) && !(time.seconds == 0 && time.microseconds == 0);
}

bool DspTime::fromDateTime(const QDateTime& time, kova::KOVA_DATE_TIME& out, bool withMilliseconds)
{
    if (!time.isValid())
        return false;
    // In 64 bits, so that no time far off wraps into the valid range.
    const qint64 msecs = time.toMSecsSinceEpoch();
    // Rounds down for negative times as well: -1500 ms gives (-1500 - 999) / 1000 = -2.
    const qint64 seconds = (msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000) - qint64(kova::KOVA_EPOCH_UNIX_SECONDS);
    if (seconds < 0 || seconds > qint64(kova::KOVA_MAX_SECONDS))
        return false;
    out.seconds = uint32_t(seconds);
    // The remainder of 0 to 999 ms becomes microseconds, 250 ms giving 250000.
    out.microseconds =
        withMilliseconds ? uint32_t(msecs - (seconds + qint64(kova::KOVA_EPOCH_UNIX_SECONDS)) * 1000) * 1000u : 0u;
    return true;
}

} // namespace meltra
