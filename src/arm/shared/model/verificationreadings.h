#pragma once

// The live readings the connection verification tests: voltages, currents,
// phase active powers and the frequency, with the ranges and unit prefixes
// the connection screen shows them with.

#include "model/measurementreadingcontainer.h"
#include "model/measurementreadinggroup.h"

namespace model {

class VerificationReadings : public MeasurementReadingContainer
{
public:
    VerificationReadings();
    ~VerificationReadings() override;

    using MeasurementReadingContainer::updateValues;
    void createReadings() override;
    void updateValues(const kova::KOVA_METERS_ENERGY& record) override;
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override;

    MeasurementReadingGroup& phaseNeutralGroup() { return m_phaseNeutral; }
    MeasurementReadingGroup& phasePhaseGroup() { return m_phasePhase; }
    MeasurementReadingGroup& currentGroup() { return m_current; }
    MeasurementReadingGroup& activePowerGroup() { return m_activePower; }

private:
    void alignGroups();

    MeasurementReadingGroup m_phaseNeutral;
    MeasurementReadingGroup m_phasePhase;
    MeasurementReadingGroup m_current;
    MeasurementReadingGroup m_activePower;
};

} // namespace model
