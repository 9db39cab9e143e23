/*
 * Drives a LiveTrendBuffer through its own message handling: each feed() ends as one live-data
 * event message with the sample as its data. The overload with a time and a frequency builds the
 * record first and hands it to the other, while start() sets the interval alone.
 */
#include "support/ringfeeder.h"

#include "ipc/ipcmessage.h"
#include "model/buffers/modeldefaults.h"

#include <QDateTime>

namespace nivra_test {

namespace {

// The ring takes its samples and its interval through protected members, as
// the IPC client hands them over.
struct RingAccess : model::LiveTrendBuffer
{
    static void setInterval(model::LiveTrendBuffer& ring, int intervalMs)
    {
        // Named through RingAccess, the protected member is accessible, and the pointer has the
        // declaring class's type, so it applies to a ring that is no RingAccess.
        ring.*(&RingAccess::m_dataCheckInterval) = intervalMs;
    }
    static void take(model::LiveTrendBuffer& ring, const ipc::IpcMessage& message)
    {
        (ring.*(&RingAccess::updateFromMessage))(message);
    }
};

} // namespace

void RingFeeder::start(model::LiveTrendBuffer& ring, int intervalMs)
{
    RingAccess::setInterval(ring, intervalMs);
}

void RingFeeder::feed(model::LiveTrendBuffer& ring, const kova::KOVA_METERS_ENERGY& sample)
{
    ipc::IpcMessage message(ipc::IPC_MSG_EVENT_LIVE_DATA, ipc::IPC_ORIGIN_SERVER_MELTRA);
    message.appendData(sample);
    RingAccess::take(ring, message);
}

void RingFeeder::feed(model::LiveTrendBuffer& ring, const QDateTime& t, float frequency)
{
    // A copy, so the fields not set below keep their defaults.
    kova::KOVA_METERS_ENERGY sample = model::DEFAULT_METERS_ENERGY;
    kova::fromQDateTime(sample.timestamp, t);
    sample.frequency = frequency;
    feed(ring, sample);
}

} // namespace nivra_test
