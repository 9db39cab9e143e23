#pragma once

#include "model/buffers/modelcircularbufferbase.h"
#include "nivra/logging.h"
#include "shared/initsingleton.h"

#include <boost/circular_buffer.hpp>

#include <QDateTime>

#include <cstring>
#include <type_traits>

namespace kova {
struct KOVA_METERS_ENERGY;
} // namespace kova

namespace model {

// The time of a live-data sample (its own time stamp, in UTC).
QDateTime getLiveDataTimestamp(const kova::KOVA_METERS_ENERGY& sample);

// The process-wide ring of the most recent samples of one record, oldest
// first, in time order: a sample not later than the newest one is refused,
// and with a data-check interval the gaps are filled with filler items.
template <class StructType, QDateTime (*getTimestampFnc)(const StructType&)>
class ModelCircularBuffer : public ModelCircularBufferBase,
                            public shared::InitSingletonT<ModelCircularBuffer<StructType, getTimestampFnc>>
{
    static_assert(std::is_trivially_copyable<StructType>::value, "a sample ring holds plain records");

public:
    typedef shared::InitSingletonT<ModelCircularBuffer<StructType, getTimestampFnc>>
        BASE_InitSingleton_OF_ModelCircularBuffer;

    struct Item
    {
        bool received; // false for a filler put in for a missing sample
        StructType data;
    };

    ModelCircularBuffer()
        : m_filler()
    {
        m_filler.received = false;
        std::memset(static_cast<void*>(&m_filler.data), 0, sizeof(StructType));
    }
    ~ModelCircularBuffer() override = default;

    // Allocates the ring once; a ring holding more items keeps its oldest.
    void setCapacity(int capacity) { m_ring.set_capacity(static_cast<size_t>(capacity)); }
    int getCapacity() const { return static_cast<int>(m_ring.capacity()); }

    int getCount() const override { return static_cast<int>(m_ring.size()); }
    // 0 is the oldest item, getCount() - 1 the newest.
    const Item& getItem(int index) const { return m_ring[static_cast<size_t>(index)]; }

    void reset() override
    {
        for (size_t i = 0; i < m_ring.capacity(); ++i)
            append(m_filler);
        restartTimeBookkeeping();
    }

    void onDataCheckTimerTimeout() override
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (m_lastTimestamp.msecsTo(now) <= m_dataCheckInterval)
            return;
        const int missing = missingDataItems(now.addMSecs(-4000), false);
        if (missing < 1)
            return;
        for (int i = 0; i < missing; ++i) {
            append(m_filler);
            m_lastTimestamp = m_lastTimestamp.addMSecs(m_dataCheckInterval);
        }
        m_lastItemReceived = false;
    }

protected:
    bool isPayloadAcceptable(const ipc::IpcMessage& message) const override
    {
        return hasPayloadSize(message, static_cast<int>(sizeof(StructType)));
    }

    void updateFromMessage(const ipc::IpcMessage& message) override
    {
        Item item;
        item.received = true;
        message.readRecord(item.data);
        const QDateTime t = getTimestampFnc(item.data);
        const qint64 delay = m_lastTimestamp.msecsTo(t);
        if (m_dataCheckInterval > 0 && delay > m_dataCheckInterval) {
            const int missing = missingDataItems(t, true);
            for (int i = 0; i < missing; ++i)
                append(m_filler);
        }
        if (delay > -static_cast<qint64>(m_dataCheckInterval)) {
            append(item);
            m_lastTimestamp = t;
            m_lastItemReceived = true;
        } else {
            NLOG_WARN(nivra::loggers::CIRCULAR_BUFFER, "Ignoring late data sample. Last timestamp is: "
                                                           << m_lastTimestamp.toString(TIMESTAMP_FORMAT)
                                                           << ", sample timestamp is " << t.toString(TIMESTAMP_FORMAT)
                                                           << ", sample is late by " << -delay << "msec.");
        }
    }

private:
    void append(const Item& item)
    {
        if (m_ring.capacity() > 0)
            m_ring.push_back(item);
    }

    boost::circular_buffer<Item> m_ring;
    Item m_filler;
};

} // namespace model
