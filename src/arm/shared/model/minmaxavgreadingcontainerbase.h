#pragma once

#include "model/measurementenums.h"

namespace model {

class MeasurementReading;

// Which kind of session statistic a reading holds. CONTAINER_VALUE (an
// accumulated quantity such as an energy) shares the map of CONTAINER_AVG.
enum CONTAINER {
    CONTAINER_MIN = 0,
    CONTAINER_MAX = 1,
    CONTAINER_AVG = 2,
    CONTAINER_TOP_POSITIVE_1 = 3,
    CONTAINER_TOP_POSITIVE_2 = 4,
    CONTAINER_TOP_POSITIVE_3 = 5,
    CONTAINER_TOP_NEGATIVE_1 = 6,
    CONTAINER_TOP_NEGATIVE_2 = 7,
    CONTAINER_TOP_NEGATIVE_3 = 8,
    CONTAINER_VALUE = 9,
};

// What the screens see of a session statistics container.
class MinMaxAvgReadingContainerBase
{
public:
    virtual ~MinMaxAvgReadingContainerBase() = default;

    virtual void ensureReadingsCreated() = 0;
    // Null when the container holds no such reading or the kind is unknown.
    virtual MeasurementReading* getReading(READING reading, CONTAINER container) const = 0;
};

} // namespace model
