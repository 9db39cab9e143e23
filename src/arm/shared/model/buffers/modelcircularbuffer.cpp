/*
 * Reads a live sample's own time stamp as the time the ring orders it by.
 */
#include "model/buffers/modelcircularbuffer.h"

#include "kova/kovastructures.h"

namespace model {

QDateTime getLiveDataTimestamp(const kova::KOVA_METERS_ENERGY& sample)
{
    return kova::toQDateTime(sample.timestamp);
}

} // namespace model
