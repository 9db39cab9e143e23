/*
 * Starts a reading with the default date as its timestamp, so getTimestamp() is defined before the
 * first setTimestamp(); the rest goes to the base class.
 */
#include "model/measurementreadingtimestamped.h"

namespace model {

MeasurementReadingTimestamped::MeasurementReadingTimestamped(const MeasurementType& type,
                                                             const MeasurementChannel& channel, float value)
    : MeasurementReading(type, channel, value), m_timestamp(kova::DEFAULT_NIVRA_DATE_TIME)
{
}

MeasurementReadingTimestamped::~MeasurementReadingTimestamped() = default;

} // namespace model
