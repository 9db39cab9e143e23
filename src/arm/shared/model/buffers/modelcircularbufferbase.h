#pragma once

#include "model/buffers/modelbufferbase.h"

#include <QDateTime>

namespace model {

// The part of the time-ordered sample ring that does not depend on the
// record: the time of the newest sample, the optional data check that fills
// gaps, and the count of items missing up to a time.
class ModelCircularBufferBase : public ModelBufferBase
{
    Q_OBJECT

public:
    // The format of time stamps in log texts.
    static const char* const TIMESTAMP_FORMAT;

    ModelCircularBufferBase();
    ~ModelCircularBufferBase() override;

    // Data-check interval (0 = no data check), the events to follow and the
    // client. A null client leaves the buffer unbound and untouched.
    void initialize(int dataCheckIntervalMs, QSet<ipc::IPC_MSG> events, ipc::IpcClient* client);

    virtual int getCount() const = 0;
    virtual void restartDataCheckTimer(int intervalMs);

    // How many items are missing between the newest sample and `t`, bounded
    // by the number of items held; 0 without a data-check interval and for a
    // delay below one and a half intervals (the samples' jitter).
    int missingDataItems(const QDateTime& t, bool reportError) const;

    int getDataCheckInterval() const { return m_dataCheckInterval; }
    const QDateTime& getLastTimestamp() const { return m_lastTimestamp; }
    bool isLastItemReceived() const { return m_lastItemReceived; }

public slots:
    // Fills the ring with fillers and starts the time bookkeeping anew.
    virtual void reset() = 0;
    virtual void onDataCheckTimerTimeout() = 0;

protected:
    void restartTimeBookkeeping();

    QTimer* m_dataCheckTimer;
    int m_dataCheckInterval;
    QDateTime m_lastTimestamp;
    bool m_lastItemReceived;
};

} // namespace model
