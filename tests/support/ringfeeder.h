#pragma once

#include "kova/kovastructures.h"
#include "model/buffers/modelcircularbuffer.h"

class QDateTime;

namespace nivra_test {

using LiveRing = model::ModelCircularBuffer<kova::KOVA_METERS_ENERGY, &model::getLiveDataTimestamp>;

// Feeds the program's live-data ring as the live-data events would, without
// a client: the charts read the ring themselves.
class RingFeeder
{
public:
    // The interval at which the ring expects its samples; later samples leave
    // fillers in the gap. The ring's timer is not started.
    static void start(LiveRing& ring, int intervalMs = 1000);
    static void feed(LiveRing& ring, const kova::KOVA_METERS_ENERGY& sample);
    // The default record taken at `t` with the given frequency.
    static void feed(LiveRing& ring, const QDateTime& t, float frequency);
};

} // namespace nivra_test
