/*
 * Loads a session's trend records into a fixed number of chart points and answers the screens'
 * queries about them. loadSession() decides whether the held points are still good; if not, it
 * empties them, sets the time range and starts the task. On the worker thread executeTask() passes
 * each batch to decimateBatch(), which feeds the inherited decimation, and that works on the
 * samples through the small overrides at the end. The signals are emitted with the data lock
 * released, so a receiver can call the getters at once.
 */
#include "model/history/sessionhistorybuffer.h"

#include "model/measured.h"
#include "session/idatastorage.h"
#include "session/kovadatetimearithmetic.h"
#include "session/loggingsession.h"
#include "session/sessionclock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace model {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The default time stands for "not set yet", both in the history span and in the end of the last
// point.
bool isEmptyTime(const kova::KOVA_DATE_TIME& t)
{
    return !(t != kova::DEFAULT_NIVRA_DATE_TIME);
}

// Goes by measurement type, so phases and totals both match; isPowerFactorTotal() then singles out
// the totals.
bool isPowerFactorType(READING reading)
{
    switch (Measured::getMeasurementTypeId(reading, false)) {
    case POWER_FACTOR_FR:
    case POWER_FACTOR_IC:
    case POWER_FACTOR_COMBINED:
    case FUNDAMENTAL_POWER_FACTOR_FR:
    case FUNDAMENTAL_POWER_FACTOR_COMBINED:
    case FUNDAMENTAL_POWER_FACTOR_IC:
        return true;
    default:
        return false;
    }
}

bool isPowerFactorTotal(READING reading)
{
    switch (reading) {
    case READING_PF_FR_Total:
    case READING_PF_IC_Total:
    case READING_PF_CMB_Total:
    case READING_DPF_FR_F0_Total:
    case READING_DPF_IC_F0_Total:
    case READING_DPF_CMB_F0_Total:
        return true;
    default:
        return false;
    }
}

// A power factor's symbol is only shown where it means something.
void settleSymbol(READING reading, SYMBOL& symbol, float valueAll)
{
    // Only a symbol that is set, belongs to a finite extreme and is not from a total survives. A
    // NaN extreme, for example, turns any symbol into the resistive one.
    if (symbol == SYMBOL_NONE || !std::isfinite(valueAll) || isPowerFactorTotal(reading))
        symbol = SYMBOL_RESISTIVE;
}

} // namespace

// Atomic because the worker thread reads it in executeTask() while another thread may set it.
std::atomic<int> SessionHistoryBuffer::s_partialUpdatePauseMs{SessionHistoryBuffer::DEFAULT_PARTIAL_UPDATE_PAUSE_MS};

void SessionHistoryBuffer::setPartialUpdatePause(int milliseconds)
{
    s_partialUpdatePauseMs.store(std::max(0, milliseconds));
}

// The decimation base receives the address of m_points before that member is constructed, so its
// constructor may store the pointer but not use what it points to.
SessionHistoryBuffer::SessionHistoryBuffer()
    : SessionHistoryDecimation(&m_points)
    , m_historyBegin(kova::DEFAULT_NIVRA_DATE_TIME)
    , m_historyEnd(kova::DEFAULT_NIVRA_DATE_TIME)
{
    m_points.lastEnd = kova::DEFAULT_NIVRA_DATE_TIME;
    m_points.count = 0;
}

SessionHistoryBuffer::~SessionHistoryBuffer() = default;

SessionHistoryBuffer* SessionHistoryBuffer::instanceOnFirstUse()
{
    // The lock spans the check, the creation and the clearing, so two first callers cannot both
    // create an instance, and callers of this method never get one that is not yet cleared.
    thread::LockGuard guard(getClassLock());
    SessionHistoryBuffer* history = getInstance();
    if (!history) {
        history = createInstance();
        history->clear();
    }
    return history;
}

void SessionHistoryBuffer::initialize()
{
    // decimateBatch() spreads this sample over the time before the first record.
    resetSample(emptySample);
    clear();
}

// Takes the data lock itself, so callers must not hold it: a std::mutex cannot be locked twice by
// one thread. The time of the last load is kept.
void SessionHistoryBuffer::clear()
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    for (SessionPlotDataBasic& point : m_points.points)
        resetSample(point);
    resetSample(m_points.accumulator);
    resetCounters(m_points.counters);
    m_points.lastEnd = kova::DEFAULT_NIVRA_DATE_TIME;
    m_points.count = 0;
    resetRange();
    m_historyBegin = kova::DEFAULT_NIVRA_DATE_TIME;
    m_historyEnd = kova::DEFAULT_NIVRA_DATE_TIME;
    m_sessionName.clear();
}

void SessionHistoryBuffer::loadSession(const session::LoggingSession& session, bool force)
{
    const QDateTime now = session::currentUtc();
    // Without a name there is nothing to load; the held points stay, and the signal still answers
    // the caller.
    if (session.getName().isEmpty()) {
        emit updated();
        return;
    }
    const session::META_TREND_ENERGY& trendMeta = session.getMetaTrendEnergy();
    kova::KOVA_DATE_TIME historyBegin;
    bool newData;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        historyBegin = m_historyBegin;
        // New data means that the trend's end has moved past the last record decimated so far.
        newData = session::isLaterThan(trendMeta.end, m_historyEnd);
    }
    const qint64 age = m_lastLoadTime.secsTo(now);
    const bool done = session.getState() == session::SESSION_STATE_DONE;

    bool recompute;
    // Another name, or a start that differs from the first record's begin, reloads at once.
    // Otherwise at least two whole seconds must have passed, newer records must exist and no task
    // may be running. Even then a session that is not done is reloaded only with force: loaded 5 s
    // ago and grown since, it is left alone without it, while a finished one is read again.
    if (session.getName() != m_sessionName)
        recompute = true;
    else if (session.getActualStartTime() != kova::toQDateTime(historyBegin))
        recompute = true;
    else
        recompute = age > 1 && newData && !isTaskRunning() && (force || done);
    if (!recompute) {
        emit updated();
        return;
    }

    lockTask();
    m_lastLoadTime = now;
    // Called outside the locked block below because clear() locks for itself.
    clear();
    {
        // The range must be set after clear(), which resets it, and before the task starts to
        // decimate.
        std::lock_guard<std::mutex> lock(m_dataLock);
        m_sessionName = session.getName();
        setTrendRange(trendMeta.start, trendMeta.end, session.getDspConfig().trendInterval);
    }
    startTask(session);
}

void SessionHistoryBuffer::executeTask(session::IDataStorage& storage)
{
    TrendBatchReading reading;
    reading.partialAfterFirstBatch = true;
    // Read once per task, so a changed pause takes effect with the next load.
    reading.pauseMs = s_partialUpdatePauseMs.load();
    reading.takeBatch = [this](const QList<kova::KOVA_TREND_ENERGY>& records, const session::META_SESSION_DATA& sessionMeta,
                               const session::META_TREND_ENERGY& trendMeta) {
        decimateBatch(records, sessionMeta.start, trendMeta.interval);
    };
    // decimateBatch() has released the lock by now, so receivers can read the points drawn so far.
    reading.publishPartial = [this] { emit updatedPartially(); };
    // When there are no meta records, no final signal is sent; any other result sends it.
    if (readTrendBatches(storage, reading) != TREND_NO_META_RECORDS)
        emit updated();
}

void SessionHistoryBuffer::decimateBatch(const QList<kova::KOVA_TREND_ENERGY>& records,
                                         const kova::KOVA_DATE_TIME& actualStart, uint32_t interval)
{
    // first() needs a non-empty list. An empty batch leaves the span unchanged.
    if (records.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_dataLock);
    const kova::KOVA_TREND_ENERGY& first = records.first();
    // True only until the first records after a clear() have arrived, so the leading gap is added
    // once.
    if (isEmptyTime(m_historyBegin)) {
        m_historyBegin = first.begin;
        // The time before the first record stays empty on the chart.
        if (session::isLaterThan(actualStart, m_points.lastEnd)) {
            if (isEmptyTime(m_points.lastEnd))
                m_points.lastEnd = actualStart;
            // If the session started at 10:00:00 and its first record begins at 10:00:05, these
            // five seconds are filled with the empty sample.
            addSpan(actualStart, m_historyBegin, interval, emptySample);
        }
    }
    // Restarts from this batch's begin and then takes the latest end in the batch: records ending
    // at 10:01 and 10:02 leave 10:02. Readers do not see the step back because the lock is held
    // throughout.
    m_historyEnd = first.begin;
    for (const kova::KOVA_TREND_ENERGY& record : records) {
        decimateSample(record, record.begin, record.end, record.interval);
        if (session::isLaterThan(record.end, m_historyEnd))
            m_historyEnd = record.end;
    }
}

int SessionHistoryBuffer::getSampleCount() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    // A negative count is reported as zero.
    return std::max(0, static_cast<int>(m_points.count));
}

bool SessionHistoryBuffer::isFilling() const
{
    // getSampleCount() locks for itself, so this must be called without the data lock. Filling
    // ends with the task or when all 330 points are reached, whichever comes first.
    return isTaskRunning() && getSampleCount() < SESSION_HISTORY_POINT_COUNT;
}

kova::KOVA_MIN_MAX_AVG SessionHistoryBuffer::getPoint(READING reading, int index) const
{
    // Valid indexes are 0 to 329; the check comes first because the array access below has none of
    // its own.
    if (index < 0 || index >= SESSION_HISTORY_POINT_COUNT)
        return kova::KOVA_MIN_MAX_AVG{NaN, NaN, NaN};
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_points.points[index].getValue(reading);
}

// Returns true if at least one extreme exists. The outputs of a missing side keep the caller's
// values: with only a minimum found, max and maxAll stay as passed in.
bool SessionHistoryBuffer::getMinMax(READING reading, float& min, float& max, float& minAll, float& maxAll,
                                     SYMBOL& minSymbol, SYMBOL& maxSymbol) const
{
    // Copied under the lock, so that both sides come from the same state and the rest can run
    // without it.
    SessionPlotMinMaxEntry entry;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        entry = minMax.getEntry(reading);
    }
    const bool hasMin = entry.min.position >= 0;
    const bool hasMax = entry.max.position >= 0;
    if (hasMin) {
        min = entry.min.finiteValue;
        minAll = entry.min.value;
        minSymbol = entry.min.symbol;
    }
    if (hasMax) {
        max = entry.max.finiteValue;
        maxAll = entry.max.value;
        maxSymbol = entry.max.symbol;
    }
    // Runs for a missing side too and then reads the caller's own minAll or maxAll and symbol, so
    // these must be initialized before the call.
    if (isPowerFactorType(reading)) {
        settleSymbol(reading, minSymbol, minAll);
        settleSymbol(reading, maxSymbol, maxAll);
    }
    return hasMin || hasMax;
}

bool SessionHistoryBuffer::getExtreme(READING reading, bool max, int& position, float& value) const
{
    // Held to the end, because entry and side refer into the shared extremes that the worker
    // updates.
    std::lock_guard<std::mutex> lock(m_dataLock);
    const SessionPlotMinMaxEntry& entry = minMax.getEntry(reading);
    const SessionPlotExtreme& side = max ? entry.max : entry.min;
    // A negative position marks an extreme that was never found; the outputs are then left alone.
    if (side.position < 0)
        return false;
    position = side.position;
    value = side.value;
    return true;
}

bool SessionHistoryBuffer::getMinPoint(READING reading, int& position, float& value) const
{
    return getExtreme(reading, false, position, value);
}

bool SessionHistoryBuffer::getMaxPoint(READING reading, int& position, float& value) const
{
    return getExtreme(reading, true, position, value);
}

// Begin and end are locked separately, so a reload between the two calls can pair values of
// different loads.
kova::KOVA_DATE_TIME SessionHistoryBuffer::getHistoryBegin() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_historyBegin;
}

kova::KOVA_DATE_TIME SessionHistoryBuffer::getHistoryEnd() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_historyEnd;
}

// This and the following overrides must not take the data lock: clear() and decimateBatch()
// already hold it when they reach them, and locking again would deadlock.
void SessionHistoryBuffer::resetSample(SessionPlotDataBasic& s)
{
    s.reset();
}

void SessionHistoryBuffer::convertSample(SessionPlotDataBasic& s)
{
    s.convertPowerFactors();
}

void SessionHistoryBuffer::setSample(SessionPlotDataBasic& s, const kova::KOVA_TREND_ENERGY& raw)
{
    s.setFromTrend(raw);
}

// The weight has to agree with the one given to incrementCounters(), as averageSample() divides
// the sums by those counters.
void SessionHistoryBuffer::addSample(SessionPlotDataBasic& acc, const SessionPlotDataBasic& s, float weight)
{
    acc.accumulate(s, weight);
}

void SessionHistoryBuffer::averageSample(SessionPlotDataBasic& acc, const SessionPlotCountersBasic& c)
{
    acc.divideAvg(c);
}

void SessionHistoryBuffer::copySample(SessionPlotDataBasic& dst, const SessionPlotDataBasic& src)
{
    dst.copyFrom(src);
}

void SessionHistoryBuffer::resetMinMax(SessionPlotMinMaxBasic& m)
{
    m.reset();
}

// The position stored here is the point index that getMinPoint() and getMaxPoint() later return.
void SessionHistoryBuffer::setMinMax(SessionPlotMinMaxBasic& m, int position, const SessionPlotDataBasic& point)
{
    m.set(position, point);
}

void SessionHistoryBuffer::resetCounters(SessionPlotCountersBasic& c)
{
    c.clear();
}

void SessionHistoryBuffer::incrementCounters(SessionPlotCountersBasic& c, const SessionPlotDataBasic& s, float weight)
{
    c.increment(s, weight);
}

} // namespace model
