#include "modelcircularbuffer.h"

#include "kovastructures.h"

namespace model {

QDateTime getLiveDataTimestamp(const KOVA_METERS_ENERGY& sample)
{
    return toQDateTime(sample.timestamp);
}

} // namespace model
