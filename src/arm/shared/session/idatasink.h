#pragma once

// The byte sink of the PC data transfer as the session storage sees it: a
// stored session is handed to it one whole table at a time. The
// communication service owns the sinks (sockets, the serial line, files on
// a memory stick) and their transfer state.

#include "kova/kovastructures.h"

#include <cstddef>
#include <cstdint>

namespace session {

enum ETransferState {
    TRANSFER_OK = 0,
    TRANSFER_CANCELED = 1,
    TRANSFER_FAILED = 2,
};

class IDataSink
{
public:
    virtual ~IDataSink() = default;
    // Takes one whole table; false when nothing or not all of it was
    // written, which ends the transfer. While the state is not TRANSFER_OK
    // it writes nothing and returns false.
    virtual bool transfer(const void* data, size_t size) = 0;
    virtual void setTransferState(ETransferState state) = 0;
    virtual ETransferState getTransferState() const = 0;
    // Names the client connection; the device lock is held under it.
    virtual const char* getSinkId() const = 0;
};

// Bookkeeping of one transfer. The storage writes these three fields; the
// caller initialises lastTableBegin and keeps whatever else it needs beside.
struct COPY_INFO
{
    kova::KOVA_DATE_TIME sessionStart; // the session's actual start
    kova::KOVA_DATE_TIME lastTableBegin; // raised to the latest table begin passed on
    uint32_t byteCount;            // bytes passed to the sink
};

} // namespace session
