#pragma once

#include <QString>

#include <sys/time.h>

namespace meltra {

// The system clock as meltra sets and reads it. On the instrument this is
// settimeofday/gettimeofday. Off-device (every build not made for the
// instrument, and NIVRA_ROOT set on it) the host's clock is
// never touched: each setting is logged and appended to RECORD_FILE below
// the root as "<unix seconds> <microseconds> <ISO time>", and reading gives
// the host's time.
class SystemClock
{
public:
    static const char* const RECORD_FILE; // "/var/lib/nivra-sim/clock-set"

    // False when the clock (off-device: the record) could not be set.
    static bool setTime(const timeval& time);
    static bool getTime(timeval& time);

    // The recorded settings, oldest first (off-device only).
    static QStringList recordedSettings();
};

} // namespace meltra
