#pragma once

// Fixed-layout records travel in streams as their raw host-order bytes, with
// no length prefix. A short read keeps what arrived at the start of the
// record, logs "Could not load serialized structure ..." and leaves the
// stream's status (ReadPastEnd) for the caller to test.

#include "nivra/logging.h"

#include <QDataStream>

namespace nivra {

template <class Record>
QDataStream& writeRawRecord(QDataStream& stream, const Record& record)
{
    stream.writeRawData(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(Record)));
    return stream;
}

template <class Record>
QDataStream& readRawRecord(QDataStream& stream, Record& record, const char* name)
{
    const int expected = static_cast<int>(sizeof(Record));
    const int read = stream.readRawData(reinterpret_cast<char*>(&record), expected);
    if (read != expected) {
        NLOG_FATAL(nivra::loggers::SERIALIZATION, "Could not load serialized structure \""
                                                      << name << "\", read bytes: " << read
                                                      << ", expected bytes: " << expected);
        // A cut record must never pass for a whole one, whatever the device
        // reported.
        if (stream.status() == QDataStream::Ok)
            stream.setStatus(QDataStream::ReadPastEnd);
    }
    return stream;
}

} // namespace nivra
