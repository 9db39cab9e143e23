#pragma once

#include "model/measurementreadingcontainer.h"
#include "model/measurementreadinggroup.h"
#include "session/sessionstructures.h"

#include <cstdint>

namespace model {

// Energies accumulated from the live records since the last reset: active,
// apparent and non-active energy of each phase and the total, and the
// consumed and supplied active energy. Each live record stands for one live
// interval ending at its time stamp; missing records and NaN or infinite
// powers are accounted as time, and an energy is shown only while that time
// stays below 5 % of the accumulation.
class EnergyReadings : public MeasurementReadingContainer
{
public:
    // The interval used when no buffered DSP configuration exists.
    static constexpr uint32_t DEFAULT_LIVE_INTERVAL_MS = 1000;

    EnergyReadings();
    ~EnergyReadings() override;

    using MeasurementReadingContainer::updateValues;
    void createReadings() override;
    void updateValues(const kova::KOVA_METERS_ENERGY& record) override;
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override;

    // Starts a new accumulation; the live interval is read again from the
    // buffered DSP configuration.
    void reset();
    // Whole seconds from the start to the end of the accumulation.
    int getDurationSec() const;

    MeasurementReadingGroup& activeEnergyGroup() { return m_activeEnergy; }
    MeasurementReadingGroup& apparentEnergyGroup() { return m_apparentEnergy; }
    MeasurementReadingGroup& nonActiveEnergyGroup() { return m_nonActiveEnergy; }
    MeasurementReadingGroup& consumedSuppliedGroup() { return m_consumedSupplied; }

private:
    void alignGroups();

    MeasurementReadingGroup m_activeEnergy;
    MeasurementReadingGroup m_apparentEnergy;
    MeasurementReadingGroup m_nonActiveEnergy;
    MeasurementReadingGroup m_consumedSupplied;
    session::META_TREND_ENERGY m_accumulation;
    uint32_t m_liveIntervalMs;
};

} // namespace model
