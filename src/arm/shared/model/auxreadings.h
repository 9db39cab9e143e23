#pragma once

#include "model/measurementreadingcontainer.h"
#include "model/measurementreadinggroup.h"

namespace model {

// The readings of the two auxiliary inputs. Values pass through unscaled: the
// sensor's gain and offset live in the DSP configuration and only set the
// range; the unit comes from the catalogue's AUX types.
class AuxReadings : public MeasurementReadingContainer
{
public:
    AuxReadings();
    ~AuxReadings() override;

    using MeasurementReadingContainer::updateValues;
    void createReadings() override;
    void updateValues(const kova::KOVA_METERS_ENERGY& record) override;
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override;

    // Holds what the owner puts there; empty by default.
    MeasurementReadingGroup& group() { return m_group; }

private:
    MeasurementReadingGroup m_group;
};

} // namespace model
