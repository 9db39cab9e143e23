#pragma once

// Arithmetic on DSP time stamps as the session statistics need it. A
// difference is never negative: a later subtrahend gives {0, 0}.

#include "kova/kovastructures.h"

// The operators sit with the time stamp's type so that argument-dependent
// lookup finds them from any namespace.
namespace kova {
KOVA_DATE_TIME operator+(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
KOVA_DATE_TIME& operator+=(KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
KOVA_DATE_TIME operator-(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
bool operator!=(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
} // namespace kova

namespace session {

bool isLaterThan(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b);

// Seconds of a - b with the fraction.
double secondsBetweenDouble(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b);
float durationRatio(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b);
float intervalCount(uint32_t interval, const kova::KOVA_DATE_TIME& begin, const kova::KOVA_DATE_TIME& end);

// Only times later than DEFAULT_NIVRA_DATE_TIME count; the default when none does.
kova::KOVA_DATE_TIME earliestValidTime(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b);
kova::KOVA_DATE_TIME latestValidTime(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b);

} // namespace session
