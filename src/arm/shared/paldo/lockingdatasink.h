#pragma once

#include "ipc/lockdevice.h"
#include "session/idatasink.h"

namespace ipc {
class DeviceLockClient;
}

namespace paldo {

// Passes everything to another sink and renews the device lock on every
// `renewalPeriod`-th transfer call that succeeds, so that the lock server's
// expiry does not end the lock in the middle of a long download or copy.
// It counts calls rather than time: a renewal is a synchronous request and
// must not be made on a timer from another thread.
//
// Used by the thread that drives the transfer; owns nothing.
class LockingDataSink : public session::IDataSink
{
public:
    static constexpr int DEFAULT_RENEWAL_PERIOD = 4895;

    // `period` below 1 is taken as 1.
    LockingDataSink(session::IDataSink* wrappedSink, int period, ipc::DeviceLockClient* lockClient, ipc::LOCK_TYPE mode);

    bool transfer(const void* data, size_t size) override;
    void setTransferState(session::ETransferState state) override;
    session::ETransferState getTransferState() const override;
    const char* getSinkId() const override;

private:
    session::IDataSink* m_wrappedSink;
    int m_renewalPeriod;
    int m_transferCount = 0;
    ipc::DeviceLockClient* m_lockClient;
    ipc::LOCK_TYPE m_lockMode;
};

} // namespace paldo
