/*
 * Keeps one published overview for the screens and fills it in two ways. loadSession() copies the
 * overview stored with a session; if that session is finished and the stored copy has too few
 * points, it starts a task whose executeTask() rebuilds the overview from trend records in
 * m_workRecord. Both ways end in takeOverview(), which replaces the published copy under
 * m_publishLock, the lock the point getters take as well. A full rebuild is also kept apart, with
 * its session name, for getRecalculatedOverview().
 */
#include "model/history/sessionoverviewbuffer.h"

#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "session/sessionclock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace model {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The smaller (or larger) of two values where a NaN side loses.
float lowerOf(float a, float b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return std::min(a, b);
}

float higherOf(float a, float b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return std::max(a, b);
}

// NaN on either side counts as a change, even when both are NaN, because NaN compares unequal to
// everything.
bool changed(float before, float after)
{
    return std::isnan(before) || std::isnan(after) || before != after;
}

} // namespace

std::atomic<int> SessionOverviewBuffer::s_partialUpdatePauseMs{SessionOverviewBuffer::DEFAULT_PARTIAL_UPDATE_PAUSE_MS};

void SessionOverviewBuffer::setPartialUpdatePause(int milliseconds)
{
    // A negative pause becomes 0. executeTask() reads the value once at its start, so a new pause
    // takes effect with the next task, not the running one.
    s_partialUpdatePauseMs.store(std::max(0, milliseconds));
}

SessionOverviewBuffer::SessionOverviewBuffer()
    : m_sampleCount(0)
    , m_overview(&m_workRecord)
    , m_busy(false)
    , m_hasRecalculated(false)
{
    // The points start as NaN, which isPointValidLocked() takes for "no value"; zeroes would pass
    // as real readings.
    for (auto& point : m_points)
        for (auto& channel : point)
            channel = kova::KOVA_MIN_MAX_AVG{NaN, NaN, NaN};
    std::memset(&m_recalculatedRecord, 0, sizeof(m_recalculatedRecord));
    clear();
}

SessionOverviewBuffer::~SessionOverviewBuffer() = default;

void SessionOverviewBuffer::clear()
{
    {
        // The lock is not recursive, so clear() must not be called with m_publishLock held. The
        // points themselves stay in memory: with m_columns empty no reading has a channel, and
        // getPoint() answers NaN. The last full recalculation is left alone.
        std::lock_guard<std::mutex> lock(m_publishLock);
        m_columns.clear();
        m_sampleCount = 0;
        for (int i = 0; i < session::TREND_OVERVIEW_CHANNEL_COUNT; ++i) {
            m_openMin[i] = NaN;
            m_openMax[i] = NaN;
        }
    }
    // An empty name makes isLoaded() fail for any named session, so whoever calls clear() and then
    // loads must set the name afterwards.
    m_loadedSessionName.clear();
    m_lastLoadTime = session::currentUtc();
    m_busy.store(false);
}

// A session without an end has no planned span for the chart's width:
// what it has recorded so far fills the width (`acrossWidth`), each closed
// point repeated as often as it takes.
void SessionOverviewBuffer::takeOverview(const session::META_TREND_OVERVIEW& record, bool acrossWidth)
{
    std::lock_guard<std::mutex> lock(m_publishLock);
    m_columns.clear();
    m_sampleCount = 0;
    switch (record.studyType) {
    // The numbers are the channel positions inside each stored point. A reading not entered here
    // has channel -1 and so no points.
    case storage::MetaTrendOverview::STUDY_TYPE_ENERGY:
        m_columns.insert(READING_kW_Total, 0);
        m_columns.insert(READING_PF_IC_Total, 1);
        break;
    case storage::MetaTrendOverview::STUDY_TYPE_LOAD:
        m_columns.insert(READING_I_A, 0);
        m_columns.insert(READING_I_B, 1);
        m_columns.insert(READING_I_C, 2);
        break;
    case 0:
    case 3:
        // These study types publish nothing: no columns and a sample count of 0.
        return;
    default:
        break;
    }
    // The stored count is clamped before it serves as an index limit, so a negative or too large
    // one cannot reach outside the point array.
    const int closed = std::clamp<int32_t>(record.buffer.count, 0, POINT_COUNT);
    if (acrossWidth && closed > 0 && closed < POINT_COUNT) {
        // With 80 closed points of 320, i * 80 / 320 shows each point four times, and the last
        // index, 319, gives point 79. With a count that does not divide evenly the repeats differ
        // by one. The result stays below `closed`.
        for (int i = 0; i < POINT_COUNT; ++i)
            std::memcpy(m_points[i], record.buffer.points[i * closed / POINT_COUNT], sizeof(m_points[i]));
    } else {
        std::memcpy(m_points, record.buffer.points, sizeof(m_points));
    }
    // The real count is kept, not the stretched one, so isComplete() does not mistake a stretched
    // overview for a full one.
    m_sampleCount = std::max<int32_t>(0, record.buffer.count);
    for (int i = 0; i < session::TREND_OVERVIEW_CHANNEL_COUNT; ++i) {
        m_openMin[i] = record.buffer.accumulator[i].min;
        m_openMax[i] = record.buffer.accumulator[i].max;
    }
}

void SessionOverviewBuffer::loadSession(const session::LoggingSession& session)
{
    const QDateTime now = session::currentUtc();
    const QString name = session.getName();
    if (name.isEmpty()) {
        emit updated();
        return;
    }
    // The same session is read again only when that can bring something new. A finished one is
    // left alone once complete or while a task runs; a running one is read again when at least two
    // whole seconds have passed since the last load.
    if (isLoaded(session)) {
        if (!session.isPendingOrActive()) {
            if (isComplete() || isTaskRunning())
                return;
        } else if (m_lastLoadTime.secsTo(now) <= 1 || isTaskRunning()) {
            return;
        }
    }
    // A setup not started yet, or a session removed: nothing to read, and
    // what was held is not shown for it.
    if (!session::FileDataStorage::sessionExists(name)) {
        // The check keeps repeated calls for a session without files from emitting updated() each
        // time.
        if (!m_loadedSessionName.isEmpty())
            forget();
        return;
    }

    lockTask();
    clear();
    // Set after clear(), which empties the name and overwrites the load time.
    m_loadedSessionName = name;
    m_loadedSessionStart = session.getActualStartTime();
    m_lastLoadTime = now;

    bool loaded = false;
    session::META_TREND_OVERVIEW stored;
    {
        session::FileDataStorage storage;
        // The inner scope destroys the storage object before the overview is published or a
        // recalculation starts. read() runs only if the reopening succeeded.
        loaded = reopenForReading(storage, name) && storage.read(stored);
    }
    // The name stays set although nothing was read. A finished session then counts as loaded but
    // incomplete, so the next call tries again.
    if (!loaded) {
        unlockTask();
        return;
    }
    takeOverview(stored, session.isPendingOrActive() && session.getDurationOption() == session::DURATION_OPTION_NO_END);
    // A running session is shown as far as it got; only a finished session with missing points
    // goes on to the recalculation.
    if (isComplete() || session.isPendingOrActive()) {
        emit updated();
        unlockTask();
        return;
    }
    startRecalculation(session);
}

bool SessionOverviewBuffer::isLoaded(const session::LoggingSession& session) const
{
    // Both parts are needed, as a name can be used again after its session was removed.
    return session.getName() == m_loadedSessionName && session.getActualStartTime() == m_loadedSessionStart;
}

void SessionOverviewBuffer::forget()
{
    lockTask();
    clear();
    unlockTask();
    // Emitted after the clearing, so a listener that reads at once finds the overview empty.
    emit updated();
}

void SessionOverviewBuffer::forgetOtherThan(const session::LoggingSession& session)
{
    if (!m_loadedSessionName.isEmpty() && !isLoaded(session))
        forget();
}

void SessionOverviewBuffer::startRecalculation(const session::LoggingSession& session)
{
    if (session.getName().isEmpty())
        return;
    // clear() drops the name but not m_loadedSessionStart, so only the name has to be restored for
    // isLoaded() to recognise the session.
    clear();
    m_loadedSessionName = session.getName();
    // The builder and its time range are set up before startTask(), because executeTask() adds
    // samples to them without any setup of its own.
    m_overview.reset(session.getStudyType());
    const session::META_TREND_ENERGY& trendMeta = session.getMetaTrendEnergy();
    m_overview.setTrendRange(trendMeta.start, trendMeta.end, trendMeta.interval);
    startTask(session);
}

void SessionOverviewBuffer::executeTask(session::IDataStorage& storage)
{
    bool first = true;
    TrendBatchReading reading;
    reading.partialAfterFirstBatch = false;
    reading.pauseMs = s_partialUpdatePauseMs.load();
    // The callbacks capture `first` by reference, so they must not outlive this call.
    reading.takeBatch = [this, &first](const QList<kova::KOVA_TREND_ENERGY>& records,
                                       const session::META_SESSION_DATA& sessionMeta,
                                       const session::META_TREND_ENERGY& trendMeta) {
        // Busy from the first batch read until the whole result is taken.
        m_busy.store(true);
        if (records.isEmpty())
            return;
        // The time between the session's start and its first record is entered once, as an empty
        // span ahead of the first sample, so that the points keep their place in time.
        if (first && session::isLaterThan(sessionMeta.start, m_workRecord.buffer.lastEnd))
            m_overview.addEmptySpan(sessionMeta.start, records.first().begin, trendMeta.interval);
        first = false;
        for (const kova::KOVA_TREND_ENERGY& record : records)
            m_overview.decimateSample(record, record.begin, record.end, record.interval);
    };
    reading.publishPartial = [this] {
        // Copies the unfinished work record; readers see either the previous state or this one,
        // never a mixture.
        takeOverview(m_workRecord);
        emit updatedPartially();
    };
    const TREND_READ result = readTrendBatches(storage, reading);
    if (result == TREND_NO_META_RECORDS)
        return;
    if (result == TREND_NO_RECORDS) {
        emit updated();
        return;
    }
    m_busy.store(false);
    takeOverview(m_workRecord);
    emit updated();
    // A cancelled or cut-short recalculation is incomplete and is recomputed
    // at the next load, so it is not offered for storing.
    if (result != TREND_READ_ALL)
        return;
    {
        // Flag, name and record change under one lock, so a reader cannot pair one session's name
        // with another's record. The name is the task's own, not m_loadedSessionName.
        std::lock_guard<std::mutex> lock(m_publishLock);
        m_hasRecalculated = true;
        m_recalculatedName = taskSessionName();
        m_recalculatedRecord = m_workRecord;
    }
    // Emitted after the lock is released: a directly connected slot may call
    // getRecalculatedOverview(), which takes the same lock.
    emit recalculated();
}

bool SessionOverviewBuffer::getRecalculatedOverview(QString& name, session::META_TREND_OVERVIEW& record) const
{
    std::lock_guard<std::mutex> lock(m_publishLock);
    // On false the caller's name and record are left untouched.
    if (!m_hasRecalculated)
        return false;
    name = m_recalculatedName;
    record = m_recalculatedRecord;
    return true;
}

int SessionOverviewBuffer::channelOf(READING reading) const
{
    // Takes no lock itself; the callers in this class hold m_publishLock.
    return m_columns.value(reading, -1);
}

int SessionOverviewBuffer::getSampleCount() const
{
    std::lock_guard<std::mutex> lock(m_publishLock);
    return m_sampleCount;
}

kova::KOVA_MIN_MAX_AVG SessionOverviewBuffer::getPoint(READING reading, int index) const
{
    std::lock_guard<std::mutex> lock(m_publishLock);
    const int channel = channelOf(reading);
    if (channel < 0 || index < 0 || index >= POINT_COUNT)
        return kova::KOVA_MIN_MAX_AVG{NaN, NaN, NaN};
    return m_points[index][channel];
}

bool SessionOverviewBuffer::isPointValidLocked(READING reading, int index) const
{
    // For callers that already hold m_publishLock, such as getMinMax(); calling isPointValid()
    // there would lock the mutex twice. Only the average decides validity.
    const int channel = channelOf(reading);
    return channel >= 0 && index >= 0 && index < POINT_COUNT && !std::isnan(m_points[index][channel].avg);
}

bool SessionOverviewBuffer::isPointValid(READING reading, int index) const
{
    std::lock_guard<std::mutex> lock(m_publishLock);
    return isPointValidLocked(reading, index);
}

bool SessionOverviewBuffer::getMinMax(READING reading, float& min, float& max) const
{
    std::lock_guard<std::mutex> lock(m_publishLock);
    bool found = false;
    const int channel = channelOf(reading);
    if (channel >= 0) {
        for (int i = 0; i < POINT_COUNT; ++i) {
            const kova::KOVA_MIN_MAX_AVG& p = m_points[i][channel];
            // A point with a valid average can still have an infinite or NaN extreme; such a point
            // is left out of the range as a whole.
            if (!isPointValidLocked(reading, i) || !std::isfinite(p.min) || !std::isfinite(p.max))
                continue;
            if (!found) {
                min = p.min;
                max = p.max;
                found = true;
            } else {
                min = lowerOf(min, p.min);
                max = higherOf(max, p.max);
            }
        }
    }
    // With closed points present, the caller's min and max are either replaced by the range found
    // or left as they were.
    if (found || m_sampleCount != 0)
        return found;

    // Nothing closed yet: show what the open point holds.
    const int open = channel >= 0 ? channel : 0;
    // Here min and max are inputs too and must be set by the caller, since the range only widens.
    // With 10 to 20 passed in and an open point of 8 to 15, the result is 8 to 20 and true; the
    // same call again gives false.
    const float newMin = lowerOf(min, m_openMin[open]);
    const float newMax = higherOf(max, m_openMax[open]);
    const bool moved = changed(min, newMin) || changed(max, newMax);
    min = newMin;
    max = newMax;
    return moved;
}

} // namespace model
