#pragma once

#include "model/measurementreadingcontainer.h"
#include "model/measurementreadinggroup.h"

#include <cstdint>

namespace model {

// The fundamental live quantities: phase-neutral and phase-phase voltages,
// phase currents and frequency, plus the neutral current and the unbalances
// on instrument models whose feature mask offers them.
class BasicReadings : public MeasurementReadingContainer
{
public:
    // The mask of the instrument the software runs on unless one is given.
    BasicReadings();
    explicit BasicReadings(uint16_t featureMask);
    ~BasicReadings() override;

    using MeasurementReadingContainer::updateValues;
    void createReadings() override;
    void updateValues(const kova::KOVA_METERS_ENERGY& record) override;
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override;

    MeasurementReadingGroup& phaseNeutralVoltageGroup() { return m_phaseNeutralVoltages; }
    MeasurementReadingGroup& phasePhaseVoltageGroup() { return m_phasePhaseVoltages; }
    MeasurementReadingGroup& currentGroup() { return m_currents; }

private:
    void alignGroups();

    const uint16_t m_featureMask;
    MeasurementReadingGroup m_phaseNeutralVoltages;
    MeasurementReadingGroup m_phasePhaseVoltages;
    MeasurementReadingGroup m_currents;
};

} // namespace model
