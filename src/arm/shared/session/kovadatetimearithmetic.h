#pragma once

// Arithmetic on DSP time stamps as the session statistics need it. A
// difference is never negative: a later subtrahend gives {0, 0}.

#include "kova/kovastructures.h"

// The operators live beside KOVA_DATE_TIME and its comparisons, where
// argument-dependent lookup finds them from every namespace.
KOVA_DATE_TIME operator+(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
KOVA_DATE_TIME& operator+=(KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
KOVA_DATE_TIME operator-(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
bool operator!=(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);

namespace session {

bool isLaterThan(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);

// Seconds of a - b with the fraction.
double secondsBetweenDouble(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
float durationRatio(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
float intervalCount(uint32_t interval, const KOVA_DATE_TIME& begin, const KOVA_DATE_TIME& end);

// Only times later than DEFAULT_NIVRA_DATE_TIME count; the default when none does.
KOVA_DATE_TIME earliestValidTime(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
KOVA_DATE_TIME latestValidTime(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);

} // namespace session
