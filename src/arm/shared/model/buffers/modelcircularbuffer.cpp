#include "model/buffers/modelcircularbuffer.h"

#include "kova/kovastructures.h"

namespace model {

QDateTime getLiveDataTimestamp(const KOVA_METERS_ENERGY& sample)
{
    return toQDateTime(sample.timestamp);
}

} // namespace model
