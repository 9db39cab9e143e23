#pragma once

#include "ipc/iuserinterfacelock.h"

#include <QObject>

namespace nivra_ui {

// The user interface's side of the device lock: what the lock server tells
// it while another program (or the GUI itself) holds the instrument. It
// keeps the state; the lock screen that shows it is not built yet.
class GraphicalUserInterfaceLock : public QObject, public IUserInterfaceLock
{
    Q_OBJECT

public:
    GraphicalUserInterfaceLock();
    ~GraphicalUserInterfaceLock() override;

    void uiLock(ipc::LOCK_TYPE type) override;
    void uiUnlock() override;

    void unlockUserInterface();

    bool isLocked() const { return m_locked; }
    ipc::LOCK_TYPE getLockType() const { return m_type; }

signals:
    void lockChanged(bool locked);

private:
    bool m_locked;
    ipc::LOCK_TYPE m_type;
};

} // namespace nivra_ui
