#pragma once

#include <ctime>

namespace thread {

// The time span that a sleep of `microseconds` asks the system for.
timespec toSleepTime(unsigned microseconds);

// Sleeps the whole time even when signals arrive meanwhile; 0 when done,
// -1 when the sleep failed for another reason.
int sleepMicroseconds(unsigned microseconds);

} // namespace thread
