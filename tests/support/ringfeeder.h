#pragma once

#include "kova/kovastructures.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelcircularbuffer.h"

class QDateTime;

namespace nivra_test {

// Feeds the program's live-data ring as the live-data events would, without
// a client: the charts read the ring themselves.
class RingFeeder
{
public:
    // The interval at which the ring expects its samples; later samples leave
    // fillers in the gap. The ring's timer is not started.
    static void start(model::LiveTrendBuffer& ring, int intervalMs = 1000);
    static void feed(model::LiveTrendBuffer& ring, const kova::KOVA_METERS_ENERGY& sample);
    // The default record taken at `t` with the given frequency.
    static void feed(model::LiveTrendBuffer& ring, const QDateTime& t, float frequency);
};

} // namespace nivra_test
