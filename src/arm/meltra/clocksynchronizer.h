#pragma once

#include "kova/kovastructures.h"

namespace meltra {

class StatusConfigFile;

// Keeps the system clock in step with the DSP clock and the backup time of
// the status configuration file in step with the system clock. Announces
// nothing itself: its owner publishes what the results mean. Not locked: its
// owner serialises the calls.
class ClockSynchronizer
{
public:
    explicit ClockSynchronizer(StatusConfigFile& file);

    // Logs what the DSP reported at start; true when its clock holds a time.
    bool acceptDspTime(const kova::KOVA_DATE_TIME& dateTime);
    // Logs the DSP's answer to a new time; true when the system clock is to
    // follow it.
    bool acceptSetTimeAnswer(const kova::KOVA_DATE_TIME& dateTime);

    // Sets the system clock and, once it is verified, stamps and saves the
    // backup time; true then. A clock that was not set is not a good time to
    // keep as backup, and nobody may be told it was synchronised.
    bool synchronizeSystemTime(const kova::KOVA_DATE_TIME& dateTime);

    // A new date and time from outside becomes the backup time and waits to
    // reach the system clock.
    void takeNewTime(const kova::KOVA_DATE_TIME& dateTime);
    bool isSyncPending() const { return m_syncPending; }

    // The backup time with its milliseconds (the default time when the DSP
    // could not hold it).
    kova::KOVA_DATE_TIME backupTime() const;
    // The backup time in whole seconds for the DSP, the default time when
    // the DSP could not hold it.
    kova::KOVA_DATE_TIME timeForDsp() const;

private:
    StatusConfigFile& m_file;
    bool m_syncPending;
};

} // namespace meltra
