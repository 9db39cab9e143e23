#include "vantel/graphicaluserinterfacelock.h"

namespace nivra_ui {

GraphicalUserInterfaceLock::GraphicalUserInterfaceLock()
    : m_locked(false)
    , m_type(ipc::LOCK_TYPE_UNSPECIFIED)
{
}

GraphicalUserInterfaceLock::~GraphicalUserInterfaceLock() = default;

void GraphicalUserInterfaceLock::uiLock(ipc::LOCK_TYPE type)
{
    m_type = type;
    if (!m_locked) {
        m_locked = true;
        emit lockChanged(true);
    }
}

void GraphicalUserInterfaceLock::uiUnlock()
{
    m_type = ipc::LOCK_TYPE_UNSPECIFIED;
    if (m_locked) {
        m_locked = false;
        emit lockChanged(false);
    }
}

void GraphicalUserInterfaceLock::unlockUserInterface()
{
    uiUnlock();
}

} // namespace nivra_ui
