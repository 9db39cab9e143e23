#pragma once

// The wall clock as the session timing reads it. Tests put a fixed "now" in
// its place; everything else uses the system clock.

#include <QDateTime>

namespace session {

QDateTime currentUtc();
qint64 currentMSecsSinceEpoch();

// Null restores the system clock.
using NowFunction = QDateTime (*)();
void setNowFunction(NowFunction now);

// A monotonic count of milliseconds for measuring intervals; tests move it
// by hand. Null restores the system's monotonic clock.
qint64 monotonicMSecs();
using MonotonicFunction = qint64 (*)();
void setMonotonicFunction(MonotonicFunction monotonic);

} // namespace session
