#pragma once

#include "model/powerreadingsbase.h"

namespace model {

// Live active, apparent and non-active power of each phase and the total,
// with the combined power factor.
class PowerReadings : public PowerReadingsBase
{
public:
    PowerReadings();
    ~PowerReadings() override;
};

} // namespace model
