#pragma once

#include "model/measurementreadingcontainer.h"
#include "model/measurementreadinggroup.h"

namespace model {

// The shape that the power and the fundamental power readings share: twelve
// powers (active, apparent, non-active; A, B, C, total) in enumeration order
// from `firstPower`, and four signed power factors with load symbols from
// `firstPowerFactor`. The nine per-phase powers share one range, the three
// totals another; the power factors belong to no group.
class PowerReadingsBase : public MeasurementReadingContainer
{
public:
    ~PowerReadingsBase() override;

    using MeasurementReadingContainer::updateValues;
    void createReadings() override;
    void updateValues(const kova::KOVA_METERS_ENERGY& record) override;
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override;

    MeasurementReadingGroup& phaseGroup() { return m_phases; }
    MeasurementReadingGroup& totalGroup() { return m_totals; }

protected:
    PowerReadingsBase(READING firstPower, READING firstPowerFactor);

private:
    static constexpr int POWER_COUNT = 12;
    static constexpr int PHASES_WITH_TOTAL = 4;

    READING power(int i) const { return static_cast<READING>(m_firstPower + i); }
    READING powerFactor(int k) const { return static_cast<READING>(m_firstPowerFactor + k); }
    void alignGroups();

    const READING m_firstPower;
    const READING m_firstPowerFactor;
    MeasurementReadingGroup m_phases;
    MeasurementReadingGroup m_totals;
};

} // namespace model
