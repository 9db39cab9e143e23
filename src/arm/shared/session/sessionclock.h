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

} // namespace session
