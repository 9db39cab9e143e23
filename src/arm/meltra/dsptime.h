#pragma once

#include "kova/kovastructures.h"

#include <QDateTime>
#include <QString>

namespace meltra {

// How the status manager writes, checks and converts DSP clock values.
class DspTime
{
public:
    // "dd-MM-yyyy hh:mm:ss.zzz" in UTC.
    static QString text(const QDateTime& time);
    static QString text(const kova::KOVA_DATE_TIME& time);

    // A DSP clock that reads all zeros has lost its time even though the
    // record is formally valid.
    static bool isCorrect(const kova::KOVA_DATE_TIME& time);

    // `time` as the DSP would hold it; false when the DSP cannot hold it
    // (before 2000, after 2038-01-01, or no time at all).
    static bool fromDateTime(const QDateTime& time, kova::KOVA_DATE_TIME& out, bool withMilliseconds);
};

} // namespace meltra
