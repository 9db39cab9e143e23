#pragma once

// A sink that keeps every write apart, honours its transfer state as the
// real sinks do, and can refuse chosen calls.

#include "session/idatasink.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <functional>
#include <string>

namespace paldo_test {

class RecordingSink : public session::IDataSink
{
public:
    explicit RecordingSink(std::string id = "PC 192.0.2.7:50001")
        : id(std::move(id))
    {
    }

    bool transfer(const void* data, size_t size) override
    {
        ++calls;
        if (afterCall)
            afterCall(calls);
        if (state != session::TRANSFER_OK || refusedCalls.contains(calls))
            return false;
        writes.append(QByteArray(static_cast<const char*>(data), int(size)));
        return true;
    }
    void setTransferState(session::ETransferState s) override { state = s; }
    session::ETransferState getTransferState() const override { return state; }
    const char* getSinkId() const override { return id.c_str(); }

    QByteArray all() const
    {
        QByteArray bytes;
        for (const QByteArray& w : writes)
            bytes += w;
        return bytes;
    }

    std::string id;
    session::ETransferState state = session::TRANSFER_OK;
    int calls = 0;
    QSet<int> refusedCalls;        // 1-based call numbers that fail
    std::function<void(int)> afterCall; // runs at the start of each call
    QList<QByteArray> writes;
};

} // namespace paldo_test
