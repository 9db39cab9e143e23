/*
 * Finds the largest unit exponent and magnitude among readings with a finite value, then applies
 * both to the whole group in a second pass.
 */
#include "model/measurementreadinggroup.h"

#include "model/measurementreading.h"

#include <algorithm>
#include <cmath>

namespace model {

MeasurementReadingGroup::MeasurementReadingGroup() = default;

MeasurementReadingGroup::~MeasurementReadingGroup() = default;

void MeasurementReadingGroup::alignRangesAndPrefixes()
{
    int unitExponent = -12;
    float magnitude = 0.0f;
    int counted = 0;
    for (MeasurementReading* reading : m_readings) {
        if (reading == nullptr || !std::isfinite(reading->getValue()))
            continue;
        unitExponent = std::max(unitExponent, reading->getUnitExponent());
        // Values 4 and 25 with ranges of 10 give 25, so both ranges are extended to 25.
        magnitude = std::max({magnitude, std::fabs(reading->getValue()), std::fabs(reading->getRange())});
        ++counted;
    }
    for (MeasurementReading* reading : m_readings) {
        if (reading == nullptr)
            continue;
        if (magnitude > reading->getRange())
            reading->extendRangeTemporarily(magnitude);
        // Without a finite value there is nothing to scale, so exponent 0 is requested.
        reading->setUnitExponent(counted > 0 ? unitExponent : 0);
    }
}

} // namespace model
