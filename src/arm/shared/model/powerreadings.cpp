/*
 * Applies the shared power logic to the readings that start at READING_kW_A and READING_PF_CMB_A.
 */
#include "model/powerreadings.h"

namespace model {

PowerReadings::PowerReadings()
    : PowerReadingsBase(READING_kW_A, READING_PF_CMB_A)
{
}

PowerReadings::~PowerReadings() = default;

} // namespace model
