#pragma once

#include <QSet>

namespace model {

class MeasurementReading;

// Readings of one container that are shown with one common range and one
// common unit prefix (the three phase voltages, the three currents, ...).
// The group does not own them.
class MeasurementReadingGroup
{
public:
    MeasurementReadingGroup();
    virtual ~MeasurementReadingGroup();

    void insert(MeasurementReading* reading) { m_readings.insert(reading); }
    const QSet<MeasurementReading*>& readings() const { return m_readings; }

    // Raises every range (temporarily) to the largest value or range present
    // and gives every reading the largest unit exponent any of them needs.
    void alignRangesAndPrefixes();

private:
    QSet<MeasurementReading*> m_readings;
};

} // namespace model
