/*
 * Hands two of the fundamental's reading identifiers to the base and adds nothing else.
 */
#include "model/fundamentalpowerreadings.h"

namespace model {

FundamentalPowerReadings::FundamentalPowerReadings()
    : PowerReadingsBase(READING_kW_F0_A, READING_DPF_CMB_F0_A)
{
}

FundamentalPowerReadings::~FundamentalPowerReadings() = default;

} // namespace model
