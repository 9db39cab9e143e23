#pragma once

// The history chart of one logging session, stored or still running: 330
// points spread evenly over the time its trend records cover, each with the
// minimum, maximum and average of every plotted reading, and each reading's
// overall extremes with the points where they occur. The records are read
// and decimated in batches on the task's worker thread while the screens
// read the points, so every access to the points, the extremes and the
// covered span goes through one lock.

#include "model/history/sessionplotdatabasic.h"
#include "model/history/sessiontaskthread.h"
#include "session/decimationbase.h"
#include "shared/initsingleton.h"

#include <QDateTime>
#include <mutex>

namespace model {

constexpr int SESSION_HISTORY_POINT_COUNT = 330;

using SessionHistoryDecimation = DecimationBase<kova::KOVA_TREND_ENERGY, SessionPlotDataBasic, SessionPlotCountersBasic,
                                                SessionPlotMinMaxBasic, SESSION_HISTORY_POINT_COUNT>;

class SessionHistoryBuffer : public SessionTaskThread,
                             public SessionHistoryDecimation,
                             public shared::InitSingletonT<SessionHistoryBuffer>
{
    Q_OBJECT
public:
    typedef SessionHistoryDecimation BASE_DecimationBase_OF_SessionHistoryBuffer;
    typedef shared::InitSingletonT<SessionHistoryBuffer> BASE_InitSingletonT_OF_SessionHistoryBuffer;

    // Pause after each partial update, which leaves the screen time to draw.
    static constexpr int DEFAULT_PARTIAL_UPDATE_PAUSE_MS = 100;
    // Benchmarks and tests drop the pause.
    static void setPartialUpdatePause(int milliseconds);

    SessionHistoryBuffer();
    ~SessionHistoryBuffer() override;

    // The process's instance, made empty when first asked for: its points
    // (about 400 KB) are needed only once a screen shows a session.
    static SessionHistoryBuffer* instanceOnFirstUse();

    void initialize();
    virtual void clear();
    void loadSession(const session::LoggingSession& session, bool force);

    int bufferSampleCount() const { return SESSION_HISTORY_POINT_COUNT; }
    int getSampleCount() const;
    bool isFilling() const;
    // A copy taken under the lock; NaN for an index outside the points.
    virtual kova::KOVA_MIN_MAX_AVG getPoint(READING reading, int index) const;
    bool getMinMax(READING reading, float& min, float& max, float& minAll, float& maxAll, SYMBOL& minSymbol,
                   SYMBOL& maxSymbol) const;
    bool getMinPoint(READING reading, int& position, float& value) const;
    bool getMaxPoint(READING reading, int& position, float& value) const;
    kova::KOVA_DATE_TIME getHistoryBegin() const;
    kova::KOVA_DATE_TIME getHistoryEnd() const;

signals:
    void updated();
    void updatedPartially();

protected:
    void executeTask(session::IDataStorage& storage) override;

    void resetSample(SessionPlotDataBasic& s) override;
    void convertSample(SessionPlotDataBasic& s) override;
    void setSample(SessionPlotDataBasic& s, const kova::KOVA_TREND_ENERGY& raw) override;
    void addSample(SessionPlotDataBasic& acc, const SessionPlotDataBasic& s, float weight) override;
    void averageSample(SessionPlotDataBasic& acc, const SessionPlotCountersBasic& c) override;
    void copySample(SessionPlotDataBasic& dst, const SessionPlotDataBasic& src) override;
    void resetMinMax(SessionPlotMinMaxBasic& m) override;
    void setMinMax(SessionPlotMinMaxBasic& m, int position, const SessionPlotDataBasic& point) override;
    void resetCounters(SessionPlotCountersBasic& c) override;
    void incrementCounters(SessionPlotCountersBasic& c, const SessionPlotDataBasic& s, float weight) override;

private:
    // Folds one batch of records; returns with the lock released.
    void decimateBatch(const QList<kova::KOVA_TREND_ENERGY>& records, const kova::KOVA_DATE_TIME& actualStart,
                       uint32_t interval);
    bool getExtreme(READING reading, bool max, int& position, float& value) const;

    Buffer m_points;
    kova::KOVA_DATE_TIME m_historyBegin;
    kova::KOVA_DATE_TIME m_historyEnd;
    QString m_sessionName;
    QDateTime m_lastLoadTime;
    // Guards m_points, minMax, the range and the history span.
    mutable std::mutex m_dataLock;

    static std::atomic<int> s_partialUpdatePauseMs;
};

} // namespace model
