#pragma once

#include "kova/kovastructures.h"
#include "model/measurementreading.h"

namespace model {

// A reading whose value happened at a known moment (a session's minimum,
// maximum or top value).
class MeasurementReadingTimestamped : public MeasurementReading
{
public:
    MeasurementReadingTimestamped(const MeasurementType& type, const MeasurementChannel& channel, float value);
    ~MeasurementReadingTimestamped() override;

    // DEFAULT_NIVRA_DATE_TIME until a time is set.
    const kova::KOVA_DATE_TIME& getTimestamp() const { return m_timestamp; }
    void setTimestamp(const kova::KOVA_DATE_TIME& timestamp) { m_timestamp = timestamp; }

private:
    kova::KOVA_DATE_TIME m_timestamp;
};

} // namespace model
