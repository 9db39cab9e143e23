#pragma once

// The GUI's holder of the 320-point trend overview of the session the user
// looks at. It shows the overview stored with the session; when a finished
// session's stored overview is incomplete (it ended before its planned
// end), it recomputes the overview from the stored trend records on the
// task's worker thread, spreading the points over the time the records
// cover, and offers the result for storing with the session. A running
// session without an end shows what it has recorded so far across the
// whole width, as its range grows with it.
//
// The worker publishes intermediate and final results while the screens
// read them, so the published copy is replaced and read under one lock.

#include "model/history/sessiontaskthread.h"
#include "model/measurementenums.h"
#include "session/metatrendoverview.h"
#include "shared/initsingleton.h"

#include <QDateTime>
#include <QMap>
#include <mutex>

#include <atomic>

namespace model {

class SessionOverviewBuffer : public SessionTaskThread, public shared::InitSingletonT<SessionOverviewBuffer>
{
    Q_OBJECT
public:
    typedef shared::InitSingletonT<SessionOverviewBuffer> BASE_InitSingletonT_OF_SessionOverviewBuffer;

    static constexpr int POINT_COUNT = session::TREND_OVERVIEW_POINT_COUNT;
    // Pause after each intermediate result, which leaves the screen time to
    // draw.
    static constexpr int DEFAULT_PARTIAL_UPDATE_PAUSE_MS = 50;
    // Benchmarks and tests drop the pause.
    static void setPartialUpdatePause(int milliseconds);

    SessionOverviewBuffer();
    ~SessionOverviewBuffer() override;

    void loadSession(const session::LoggingSession& session);
    // Reads nothing: drops the loaded overview unless it is `session`'s,
    // for the moments in which that session's files may not be read.
    void forgetOtherThan(const session::LoggingSession& session);
    void clear();

    virtual kova::KOVA_MIN_MAX_AVG getPoint(READING reading, int index) const;
    virtual int bufferSampleCount() const { return POINT_COUNT; }
    bool isPointValid(READING reading, int index) const;
    bool getMinMax(READING reading, float& min, float& max) const;
    int getSampleCount() const;
    bool isComplete() const { return getSampleCount() >= bufferSampleCount(); }
    bool isBusy() const { return m_busy.load(); }
    QString getSessionName() const { return m_loadedSessionName; }
    // The record the recalculation writes; only meaningful while no task
    // runs.
    const session::META_TREND_OVERVIEW* getOverviewData() const { return &m_workRecord; }
    // The last recalculation that read all of its session's records,
    // together with that session's name; false when there is none. Unlike
    // getSessionName()/getOverviewData() the two always belong together.
    bool getRecalculatedOverview(QString& name, session::META_TREND_OVERVIEW& record) const;

signals:
    void updated();
    void updatedPartially();
    void recalculated();

protected:
    void executeTask(session::IDataStorage& storage) override;

private:
    // Whether the loaded overview is `session`'s: a session that reuses the
    // name of a removed one starts at another time.
    bool isLoaded(const session::LoggingSession& session) const;
    void forget();
    void takeOverview(const session::META_TREND_OVERVIEW& record, bool acrossWidth = false);
    void startRecalculation(const session::LoggingSession& session);
    // The channel of a reading in the published copy, -1 when none.
    int channelOf(READING reading) const;
    bool isPointValidLocked(READING reading, int index) const;

    // Published copy, guarded by m_publishLock.
    QMap<int, int> m_columns;
    session::TREND_OVERVIEW_POINT m_points[POINT_COUNT];
    int32_t m_sampleCount;
    float m_openMin[session::TREND_OVERVIEW_CHANNEL_COUNT];
    float m_openMax[session::TREND_OVERVIEW_CHANNEL_COUNT];
    mutable std::mutex m_publishLock;

    QString m_loadedSessionName;
    QDateTime m_loadedSessionStart;
    QDateTime m_lastLoadTime;
    session::META_TREND_OVERVIEW m_workRecord;
    storage::MetaTrendOverview m_overview;
    std::atomic<bool> m_busy;

    // Guarded by m_publishLock.
    bool m_hasRecalculated;
    QString m_recalculatedName;
    session::META_TREND_OVERVIEW m_recalculatedRecord;

    static std::atomic<int> s_partialUpdatePauseMs;
};

} // namespace model
