/*
 * Keeps a logging session's configuration, state and record metadata in one data block behind d,
 * and answers questions about its planned and actual times. A session is filled by a constructor,
 * setup(), setData(), copyFrom() or the stream operator; prepareForStart() then clears old results
 * and makes it pending, and markDone() ends it. The trend and demand intervals exist both in the
 * DSP configuration and in the timing, so code that changes one has to update the other. The
 * stream operators at the end carry whole sessions and smaller modification records.
 */
#include "session/loggingsession.h"

#include "nivra/logging.h"
#include "nivra/stringliststream.h"
#include "session/sessionclock.h"

#include <QDataStream>

#include <cmath>
#include <limits>

namespace session {

namespace {
// Slack for isWithinSession(): a record may stick out of the planned range by up to half a second
// at either end.
constexpr qint64 RECORD_TOLERANCE_MS = -500;
constexpr float LOAD_STUDY_VOLTAGE_LIMIT = 10.0f;
} // namespace

QString sessionStateName(int state)
{
    // The state is a plain int, so a value outside the enum, for instance from stored data, is
    // possible and gets the default text.
    switch (state) {
    case SESSION_STATE_IDLE:
        return QStringLiteral("SESSION_STATE_IDLE");
    case SESSION_STATE_PENDING:
        return QStringLiteral("SESSION_STATE_PENDING");
    case SESSION_STATE_ACTIVE:
        return QStringLiteral("SESSION_STATE_ACTIVE");
    case SESSION_STATE_DONE:
        return QStringLiteral("SESSION_STATE_DONE");
    default:
        return QStringLiteral("Uknown session state");
    }
}

LoggingSessionData::LoggingSessionData()
    : name(QLatin1String(""))
    , config(DEFAULT_SESSION_CONFIG)
    , sessionData(DEFAULT_META_SESSION_DATA)
    , dspConfig(kova::DEFAULT_DSP_CONFIG)
    , probeConfig(kova::DEFAULT_DSP_PROBE_CONFIG)
    , instrumentConfig(nivra_system::DEFAULT_INSTRUMENT_CONFIG)
    , trendMeta(DEFAULT_META_TREND_ENERGY)
    , demandMeta(DEFAULT_META_DEMAND_ENERGY)
{
}

LoggingSession::LoggingSession(QObject* parent)
    : QObject(parent)
    , d(new LoggingSessionData)
{
    // The data block's own constructor does not set the intervals in the timing or the one-week
    // duration; this call adds them.
    applyDefaults();
}

LoggingSession::LoggingSession(const QString& name, const QString& description, int durationOption, int customSeconds,
                               const kova::KOVA_DSP_CONFIG& dspConfig, const kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                               const InstrumentConfig& instrumentConfig, QObject* parent)
    : QObject(parent), d(new LoggingSessionData)
{
    d->name = name;
    d->config.description = description;
    d->dspConfig = dspConfig;
    d->probeConfig = probeConfig;
    d->instrumentConfig = instrumentConfig;
    // The timing works with its own copy of the intervals, so it receives them from the DSP
    // configuration before the duration option is applied.
    d->config.timing.setIntervals(static_cast<int>(dspConfig.trendInterval),
                                  static_cast<int>(dspConfig.demandInterval));
    d->config.timing.setDurationOption(durationOption, customSeconds);
}

LoggingSession::~LoggingSession() = default;

// Writes the default intervals to both places that hold them, then selects one week. It changes
// only these values, so reset() replaces the data block before calling it.
void LoggingSession::applyDefaults()
{
    d->dspConfig.trendInterval = DEFAULT_TREND_INTERVAL;
    d->dspConfig.demandInterval = DEFAULT_DEMAND_INTERVAL;
    d->config.timing.setIntervals(DEFAULT_TREND_INTERVAL, DEFAULT_DEMAND_INTERVAL);
    d->config.timing.setDurationOption(DURATION_OPTION_1_WEEK, 0);
}

void LoggingSession::reset()
{
    // Replacing the whole block instead of clearing single fields means that a member added to
    // LoggingSessionData is reset as well.
    d = new LoggingSessionData;
    applyDefaults();
}

void LoggingSession::setData(const QString& name, const SESSION_CONFIG& config, const META_SESSION_DATA& sessionData,
                             const kova::KOVA_DSP_CONFIG& dspConfig, const kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                             const InstrumentConfig& instrumentConfig, const META_TREND_ENERGY& trendMeta,
                             const META_DEMAND_ENERGY& demandMeta)
{
    LoggingSessionData& data = *d;
    data.name = name;
    // The session configuration is copied member by member, so a member added to SESSION_CONFIG
    // must also be added here to survive setData() and copyFrom().
    data.config.energyCost = config.energyCost;
    data.config.timing = config.timing;
    data.config.description = config.description;
    data.config.name = config.name;
    data.sessionData = sessionData;
    data.dspConfig = dspConfig;
    data.probeConfig = probeConfig;
    data.instrumentConfig = instrumentConfig;
    data.trendMeta = trendMeta;
    data.demandMeta = demandMeta;
}

void LoggingSession::copyFrom(const LoggingSession& other)
{
    // Without this check, reset() would wipe the source before it is read.
    if (&other == this)
        return;
    // Puts whatever setData() does not assign back to its default, so nothing of the previous
    // session remains.
    reset();
    const LoggingSessionData& o = *other.d;
    setData(o.name, o.config, o.sessionData, o.dspConfig, o.probeConfig, o.instrumentConfig, o.trendMeta,
            o.demandMeta);
}

void LoggingSession::setup(const QString& name, const QString& description, int durationOption,
                           const kova::KOVA_DSP_CONFIG& dspConfig, const InstrumentConfig& instrumentConfig)
{
    // Clears the previous session first; the probe configuration, energy cost and metadata are not
    // set below and so keep their defaults.
    reset();
    setName(name);
    setDescription(description);
    // Goes through the setter so that the timing gets the new intervals too, before the duration
    // option is applied at the end.
    setDspConfig(dspConfig);
    setInstrumentConfig(instrumentConfig);
    d->config.timing.setDurationOption(durationOption, 0);
}

void LoggingSession::prepareForStart()
{
    // Drops the results of an earlier run while the configuration stays, so the same session can
    // be started again.
    d->sessionData = DEFAULT_META_SESSION_DATA;
    d->trendMeta = DEFAULT_META_TREND_ENERGY;
    d->demandMeta = DEFAULT_META_DEMAND_ENERGY;
    // Uses the planned start as it is now, so changes to the timing, such as alignStartTime(),
    // belong before this call.
    stampDspConfigStartTime();
    // Has to come after the defaults are assigned above, because that assignment overwrites the
    // state.
    d->sessionData.state = SESSION_STATE_PENDING;
}

void LoggingSession::markDone()
{
    d->sessionData.state = SESSION_STATE_DONE;
}

void LoggingSession::setName(const QString& name)
{
    // The name is held both in the data block and in its configuration; setting the two together
    // keeps them equal.
    d->name = name;
    d->config.name = name;
}

void LoggingSession::setDescription(const QString& description)
{
    d->config.description = description;
}

void LoggingSession::setEnergyCost(float cost)
{
    d->config.energyCost = cost;
}

void LoggingSession::setTiming(const SessionTiming& timing)
{
    d->config.timing = timing;
}

void LoggingSession::setStudyType(uint16_t studyType)
{
    d->dspConfig.studyType = studyType;
}

void LoggingSession::setDspConfig(const kova::KOVA_DSP_CONFIG& config)
{
    d->dspConfig = config;
    // Assigning the DSP configuration alone would leave the timing calculating with the old
    // intervals.
    d->config.timing.setIntervals(static_cast<int>(config.trendInterval), static_cast<int>(config.demandInterval));
}

void LoggingSession::setProbeConfig(const kova::KOVA_DSP_PROBE_CONFIG& config)
{
    // A late change is only logged, not refused: the new configuration is stored in every state.
    // setInstrumentConfig() works the same way.
    if (isPendingOrActive())
        NLOG_WARN(nivra::loggers::LOGGING_SESSION, "DSP Probe configuration was set when it was active.");
    else if (getState() == SESSION_STATE_DONE)
        NLOG_WARN(nivra::loggers::LOGGING_SESSION, "DSP Probe configuration was set when it was started already.");
    d->probeConfig = config;
}

void LoggingSession::setInstrumentConfig(const InstrumentConfig& config)
{
    if (isPendingOrActive())
        NLOG_WARN(nivra::loggers::LOGGING_SESSION, "Instrument configuration was set when it was active.");
    else if (getState() == SESSION_STATE_DONE)
        NLOG_WARN(nivra::loggers::LOGGING_SESSION, "Instrument configuration was set when it was started already.");
    d->instrumentConfig = config;
}

void LoggingSession::alignStartTime()
{
    d->config.timing.alignStartTime(true);
}

void LoggingSession::adjustDurationToFreeSpace()
{
    d->config.timing.adjustDurationToFreeSpace();
}

void LoggingSession::stampDspConfigStartTime()
{
    // Takes a copy, so a later change of the timing does not reach the DSP configuration until
    // this is called again.
    d->dspConfig.timestamp = toKovaDateTime(d->config.timing.getPlannedStartTime());
}

// Returns the stored record itself, not a copy. Writing through it changes the state and the
// actual start and end that the queries below read, without further checks.
META_SESSION_DATA& LoggingSession::getMetaSessionData()
{
    return d->sessionData;
}

META_TREND_ENERGY& LoggingSession::getMetaTrendEnergyForUpdate()
{
    return d->trendMeta;
}

META_DEMAND_ENERGY& LoggingSession::getMetaDemandEnergyForUpdate()
{
    return d->demandMeta;
}

bool LoggingSession::isPendingOrActive() const
{
    const int32_t state = getState();
    return state == SESSION_STATE_PENDING || state == SESSION_STATE_ACTIVE;
}

bool LoggingSession::isNotIdle() const
{
    const int32_t state = getState();
    // Naming the three states, rather than testing for anything but idle, makes an unknown state
    // value count as idle.
    return state == SESSION_STATE_PENDING || state == SESSION_STATE_ACTIVE || state == SESSION_STATE_DONE;
}

qint64 LoggingSession::getMSecsToStart() const
{
    // The difference is negative once the start has passed and is held at 0, so the result can
    // serve as a waiting time.
    return qMax<qint64>(0, currentUtc().msecsTo(getPlannedStartTime()));
}

qint64 LoggingSession::getMSecsToEnd() const
{
    return qMax<qint64>(0, currentUtc().msecsTo(getPlannedEndTime()));
}

QDateTime LoggingSession::getActualStartTime() const
{
    return kova::toQDateTime(d->sessionData.start);
}

QDateTime LoggingSession::getActualEndTime() const
{
    return kova::toQDateTime(d->sessionData.end);
}

int LoggingSession::getActualDuration() const
{
    // Counts whole seconds and ignores the microseconds: from 10.9 s to 12.1 s gives 2. An end
    // before the start gives a negative number, such as -10 for 100 to 90.
    return static_cast<int>(d->sessionData.end.seconds - d->sessionData.start.seconds);
}

int LoggingSession::getElapsedSeconds() const
{
    // The source depends on the state. A finished session uses its recorded start and end, a
    // pending or active one measures from the planned start to now, which stays 0 until that start
    // has passed, and other states give 0.
    if (getState() == SESSION_STATE_DONE)
        return getActualDuration();
    if (isPendingOrActive())
        return static_cast<int>(qMax<qint64>(0, getPlannedStartTime().secsTo(currentUtc())));
    return 0;
}

int LoggingSession::getSecondsToNextInterval() const
{
    const int i = shorterInterval(static_cast<int>(d->dspConfig.trendInterval),
                                  static_cast<int>(d->dspConfig.demandInterval));
    // Unset intervals have no next boundary.
    if (i <= 0)
        return 0;
    if (getTiming().isStartTimeSet()) {
        // A session stored with its end before its start has a negative
        // elapsed time, and with an interval from damaged data the next
        // boundary lies beyond what an int holds: counted in 64 bits and
        // held at the int's end.
        const qint64 seconds = qint64(i) - getElapsedSeconds() % i - 1;
        // With an interval of 300 and 620 s elapsed, the remainder is 20 and the result 279. The
        // extra -1 makes the countdown run from 299 down to 0 instead of from 300 to 1.
        return static_cast<int>(qMin<qint64>(seconds, std::numeric_limits<int>::max()));
    }
    const QDateTime start = getPlannedStartTime();
    const QDateTime aligned = alignToInterval(start, i);
    return static_cast<int>((start.secsTo(aligned) - getElapsedSeconds()) % i);
}

bool LoggingSession::isLoadStudyBelowTen() const
{
    // This and isLoadStudyFromTen() are both false for other studies, so neither is the negation
    // of the other. A nominal voltage of exactly 10 belongs to the other one.
    return isLoadStudy() && d->dspConfig.nominalVoltage < LOAD_STUDY_VOLTAGE_LIMIT;
}

bool LoggingSession::isLoadStudyFromTen() const
{
    return isLoadStudy() && d->dspConfig.nominalVoltage >= LOAD_STUDY_VOLTAGE_LIMIT;
}

bool LoggingSession::isTopologyInSet() const
{
    return kova::isDeltaTopology(d->dspConfig.topology);
}

QString LoggingSession::getTimeZone() const
{
    return nivra_system::wideFieldText(d->instrumentConfig.timeZone);
}

QString LoggingSession::getAux1SensorUnit() const
{
    const nivra_system::AUX_CONFIG& aux = d->instrumentConfig.aux;
    // The auxiliary inputs are numbered from 1 in the method names but from 0 in auxType; the
    // entry there selects the sensor that supplies the unit.
    return nivra_system::wideFieldText(nivra_system::getAuxSensor(&aux, aux.auxType[0])->unit);
}

QString LoggingSession::getAux2SensorUnit() const
{
    const nivra_system::AUX_CONFIG& aux = d->instrumentConfig.aux;
    return nivra_system::wideFieldText(nivra_system::getAuxSensor(&aux, aux.auxType[1])->unit);
}

bool LoggingSession::isWithinSession(const kova::KOVA_DATE_TIME& begin, const kova::KOVA_DATE_TIME& end) const
{
    // Both differences are positive for a record inside the session. A begin 400 ms before the
    // planned start gives -400 and passes, one 600 ms before gives -600 and fails; the end is
    // compared with the planned end in the same way.
    return getPlannedStartTime().msecsTo(kova::toQDateTime(begin)) >= RECORD_TOLERANCE_MS &&
           kova::toQDateTime(end).msecsTo(getPlannedEndTime()) >= RECORD_TOLERANCE_MS;
}

QDataStream& operator<<(QDataStream& stream, const LoggingSession& session)
{
    const LoggingSessionData& data = *session.d;
    // This order is the stream format: operator>> below reads the fields in the same sequence, so
    // the two must change together.
    stream << data.name << data.config << data.sessionData << data.dspConfig << data.probeConfig
           << data.instrumentConfig << data.trendMeta << data.demandMeta;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, LoggingSession& session)
{
    // Fields are read straight into the session, so those before a failure have already replaced
    // the old values.
    LoggingSessionData& data = *session.d;
    bool failed = false;
    // Reading can fail by an exception or by a bad stream status; catching the first lets both end
    // in the one message below. The name is read first, so the message can identify the session
    // when a later field fails.
    try {
        nivra::readString(stream, data.name);
        stream >> data.config >> data.sessionData >> data.dspConfig >> data.probeConfig >>
            data.instrumentConfig >> data.trendMeta >> data.demandMeta;
    } catch (...) {
        failed = true;
    }
    if (failed || stream.status() != QDataStream::Ok)
        NLOG_FATAL(nivra::loggers::LOGGING_SESSION, "Could not load serialized session \"" << data.name << "\".");
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const SESSION_MODIFICATION_DATA& data)
{
    return stream << data.name << data.description << data.energyCost;
}

QDataStream& operator>>(QDataStream& stream, SESSION_MODIFICATION_DATA& data)
{
    // Nothing is caught or checked here: an exception passes to the caller, and a stream that ends
    // early shows only in its status.
    nivra::readString(stream, data.name);
    nivra::readString(stream, data.description);
    return stream >> data.energyCost;
}

QDataStream& operator<<(QDataStream& stream, const SESSION_OVERVIEW_MODIFICATION_DATA& data)
{
    // The name goes ahead of the overview so that the reader can already name the session if the
    // overview fails to load.
    return stream << data.name << data.overview;
}

QDataStream& operator>>(QDataStream& stream, SESSION_OVERVIEW_MODIFICATION_DATA& data)
{
    bool failed = false;
    try {
        nivra::readString(stream, data.name);
        stream >> data.overview;
    } catch (...) {
        failed = true;
    }
    // The status is checked as well because QDataStream reports a short or corrupt stream there
    // without throwing.
    if (failed || stream.status() != QDataStream::Ok)
        NLOG_FATAL(nivra::loggers::LOGGING_SESSION,
                   "Could not load session overview for session \"" << data.name << "\".");
    return stream;
}

} // namespace session
