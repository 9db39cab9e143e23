/*
 * Moves time between the DSP's format, the system clock and the backup time in the status
 * configuration. A time from outside enters by takeNewTime(), which stores it as backup and marks
 * a synchronisation as pending; synchronizeSystemTime() clears that mark, sets the clock and then
 * saves the backup. The accept methods only judge and log what the DSP sent, and the caller acts
 * on their result. The configuration object is shared with m_file, so changes made here are seen
 * by its other users.
 */
#include "meltra/clocksynchronizer.h"

#include "meltra/dsptime.h"
#include "meltra/statusconfigfile.h"
#include "meltra/systemclock.h"
#include "nivra/common.h"
#include "nivra/logging.h"

#include <QDateTime>

#include <ctime>

namespace meltra {

ClockSynchronizer::ClockSynchronizer(StatusConfigFile& file) : m_file(file), m_syncPending(false) { }

bool ClockSynchronizer::acceptDspTime(const kova::KOVA_DATE_TIME& dateTime)
{
    if (!DspTime::isCorrect(dateTime)) {
        NLOG_WARN(nivra::loggers::STATUS_MANAGER,
                  "DSP date/time is not correct, it is now: " << DspTime::text(dateTime));
        return false;
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "DSP date/time is correct, it is now: " << DspTime::text(dateTime));
    return true;
}

bool ClockSynchronizer::acceptSetTimeAnswer(const kova::KOVA_DATE_TIME& dateTime)
{
    if (!DspTime::isCorrect(dateTime)) {
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "We set the DSP time and it sent back incorrect timestamp (sec : "
                                                       << dateTime.seconds << ", usec: " << dateTime.microseconds
                                                       << "). "
                                                       << "Keeping the current ARM system time.");
        return false;
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "DSP date/time was set to "
                                                  << DspTime::text(dateTime) << ", current ARM date/time is (UTC) "
                                                  << DspTime::text(QDateTime::currentDateTimeUtc()));
    return true;
}

bool ClockSynchronizer::synchronizeSystemTime(const kova::KOVA_DATE_TIME& dateTime)
{
    // Cleared before the attempt, so a failure does not leave the request pending; only another
    // takeNewTime() raises it again.
    m_syncPending = false;
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Synchronizing ARM date/time to (UTC) " << DspTime::text(dateTime));
    timeval wanted;
    wanted.tv_sec = time_t(kova::toUnixTime(dateTime));
    // Both sides count microseconds, so the value goes over unscaled: 250000 stays 250000, a
    // quarter of a second on top of tv_sec.
    wanted.tv_usec = suseconds_t(dateTime.microseconds);
    if (!SystemClock::setTime(wanted)) {
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "Could not set the system time.");
        return false;
    }
    timeval now;
    if (!SystemClock::getTime(now)) {
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "Could not verify the system time.");
        return false;
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER,
              "Actual ARM date/time (UTC) is now " << DspTime::text(QDateTime::currentDateTimeUtc()));
    // Reached only when the clock was both set and read back; the early returns above leave the
    // stored backup time untouched.
    m_file.stampAndSave();
    return true;
}

void ClockSynchronizer::takeNewTime(const kova::KOVA_DATE_TIME& dateTime)
{
    // Changes the configuration in memory and does not save it here; stampAndSave() follows in
    // synchronizeSystemTime().
    m_file.configuration().backupTime = kova::toQDateTime(dateTime);
    m_syncPending = true;
}

kova::KOVA_DATE_TIME ClockSynchronizer::backupTime() const
{
    const QDateTime& backup = m_file.configuration().backupTime;
    kova::KOVA_DATE_TIME time = kova::DEFAULT_NIVRA_DATE_TIME;
    if (!DspTime::fromDateTime(backup, time, true))
        kova::fromQDateTime(time, backup);
    return time;
}

kova::KOVA_DATE_TIME ClockSynchronizer::timeForDsp() const
{
    const QDateTime& backup = m_file.configuration().backupTime;
    kova::KOVA_DATE_TIME time;
    // Unlike backupTime(), this passes false to leave out the fraction of a second. A backup that
    // cannot be converted is replaced by the default as a whole, so nothing half-filled reaches
    // the DSP.
    if (!DspTime::fromDateTime(backup, time, false)) {
        NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Invalid date/time (UTC) in backup: " << DspTime::text(backup));
        time = kova::DEFAULT_NIVRA_DATE_TIME;
        NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Using default date/time (UTC): " << DspTime::text(time));
    }
    return time;
}

} // namespace meltra
