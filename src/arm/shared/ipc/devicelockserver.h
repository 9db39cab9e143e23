#pragma once

#include "ipc/iuserinterfacelock.h"
#include "ipc/lockdevice.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace ipc {

// The instrument's device lock: one holder at a time may change the stored
// data. Requests come as LOCK_DEVICE records, which are rewritten as the
// answer. A holder that does not renew its lock within the time-out loses it.
class DeviceLockServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_FORCED_UNLOCK_TIMEOUT_MS = 60000;

    // `ui` is not owned and may be null.
    explicit DeviceLockServer(IUserInterfaceLock* ui);
    ~DeviceLockServer() override;

    bool isLocked() const { return m_locked; }
    QString getHolder() const { return m_holder; }

    // Carries out one request and rewrites `record` as its answer.
    void lockDevice(ipc::LOCK_DEVICE& record);

    // Applies from the next lock request on; tests shorten it.
    void setForcedUnlockTimeout(int timeoutMs) { m_forcedUnlockTimeoutMs = timeoutMs; }

public slots:
    void forciblyUnlock();

private:
    void writeCurrentHolder(ipc::LOCK_DEVICE& record) const;

    bool m_locked;
    QString m_holder;
    IUserInterfaceLock* m_ui;
    int m_forcedUnlockTimeoutMs;
    QTimer m_timer;
};

} // namespace ipc
