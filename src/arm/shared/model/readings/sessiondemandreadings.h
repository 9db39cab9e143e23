#pragma once

// A session's demand statistics as readings: the consumed active energy and
// the largest total active power with its time.

#include "model/minmaxavgreadingcontainer.h"
#include "session/sessionstructures.h"

namespace model {

class SessionDemandReadings : public MinMaxAvgReadingContainer<session::META_DEMAND_ENERGY>
{
public:
    SessionDemandReadings();
    ~SessionDemandReadings() override;

    void createReadings() override;
    void updateValues(const session::META_DEMAND_ENERGY& meta) override;
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override;
};

} // namespace model
