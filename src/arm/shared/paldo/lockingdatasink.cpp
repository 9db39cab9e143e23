#include "paldo/lockingdatasink.h"

#include "ipc/devicelockclient.h"

#include <QString>

#include <algorithm>

namespace paldo {

LockingDataSink::LockingDataSink(session::IDataSink* wrappedSink, int period, ipc::DeviceLockClient* lockClient,
                                 ipc::LOCK_TYPE mode)
    : m_wrappedSink(wrappedSink), m_renewalPeriod(std::max(1, period)), m_lockClient(lockClient), m_lockMode(mode)
{
}

bool LockingDataSink::transfer(const void* data, size_t size)
{
    const bool ok = m_wrappedSink->transfer(data, size);
    m_transferCount = (m_transferCount + 1) % m_renewalPeriod;
    // A refused or failed renewal is not the transfer's business: the
    // transfer goes on and the lock server tells the user interface.
    if (ok && m_transferCount == 0)
        m_lockClient->lock(m_lockMode, QString::fromUtf8(m_wrappedSink->getSinkId()));
    return ok;
}

void LockingDataSink::setTransferState(session::ETransferState state)
{
    m_wrappedSink->setTransferState(state);
}

session::ETransferState LockingDataSink::getTransferState() const
{
    return m_wrappedSink->getTransferState();
}

const char* LockingDataSink::getSinkId() const
{
    return m_wrappedSink->getSinkId();
}

} // namespace paldo
