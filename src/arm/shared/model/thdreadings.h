#pragma once

#include "model/measurementreadingcontainer.h"
#include "model/measurementreadinggroup.h"

namespace model {

// Total harmonic distortion of the three phase voltages and currents. THD
// has no full-scale range: each group shows against the largest value it
// holds.
class ThdReadings : public MeasurementReadingContainer
{
public:
    ThdReadings();
    ~ThdReadings() override;

    using MeasurementReadingContainer::updateValues;
    void createReadings() override;
    void updateValues(const kova::KOVA_METERS_ENERGY& record) override;
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override;

    MeasurementReadingGroup& voltageThdGroup() { return m_voltageThd; }
    MeasurementReadingGroup& currentThdGroup() { return m_currentThd; }

private:
    void alignGroups();

    MeasurementReadingGroup m_voltageThd;
    MeasurementReadingGroup m_currentThd;
};

} // namespace model
