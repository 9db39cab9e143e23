#pragma once

#include "model/powerreadingsbase.h"

namespace model {

// The powers of the fundamental, with the combined displacement power factor.
class FundamentalPowerReadings : public PowerReadingsBase
{
public:
    FundamentalPowerReadings();
    ~FundamentalPowerReadings() override;
};

} // namespace model
