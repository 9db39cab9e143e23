#pragma once

// The measurement set-up values that the setup pages keep in their list rows
// (Qt::UserRole), registered with Qt's meta-type system under these names.

#include "kova/kovastructures.h"

#include <QMetaType>

#include <cstdint>

namespace nivra_ui {

// The wiring topology of the DSP configuration, 0 to 12.
enum POWER_TYPE : int32_t {
    POWER_TYPE_SINGLE_PHASE = 0,
    POWER_TYPE_WYE = 1,
    POWER_TYPE_DELTA = 2,
    POWER_TYPE_SPLIT_PHASE = 3,
    POWER_TYPE_SINGLE_PHASE_IT = 4,
    POWER_TYPE_WYE_IT = 5,
    POWER_TYPE_HIGH_LEG_DELTA = 6,
    POWER_TYPE_DELTA_OPEN_LEG = 7,
    POWER_TYPE_CORNER_GROUNDED = 8,
    POWER_TYPE_TWO_ELEMENT_DELTA = 9,
    POWER_TYPE_TWO_HALF_ELEMENT = 10,
    POWER_TYPE_WYE_BALANCED = 11,
    POWER_TYPE_DELTA_BALANCED = 12,
};

// The pages keep the DSP configuration's wiring code as it is: the two
// spellings are one number, which these conversions alone cross.
static_assert(int(POWER_TYPE_DELTA) == kova::TOPOLOGY_DELTA &&
                  int(POWER_TYPE_SPLIT_PHASE) == kova::TOPOLOGY_SPLIT_PHASE &&
                  int(POWER_TYPE_HIGH_LEG_DELTA) == kova::TOPOLOGY_HIGH_LEG_DELTA &&
                  int(POWER_TYPE_DELTA_OPEN_LEG) == kova::TOPOLOGY_DELTA_OPEN_LEG &&
                  int(POWER_TYPE_TWO_ELEMENT_DELTA) == kova::TOPOLOGY_TWO_ELEMENT &&
                  int(POWER_TYPE_WYE_BALANCED) == kova::TOPOLOGY_WYE_BALANCED &&
                  int(POWER_TYPE_DELTA_BALANCED) == kova::TOPOLOGY_DELTA_BALANCED,
              "POWER_TYPE and kova::TOPOLOGY name the same wiring codes");

inline POWER_TYPE powerTypeOfTopology(uint32_t topology)
{
    return static_cast<POWER_TYPE>(topology);
}

inline uint16_t topologyOfPowerType(POWER_TYPE type)
{
    return static_cast<uint16_t>(type);
}

// The range of the current inputs.
enum I_RANGE : int32_t {
    I_RANGE_AUTO = -1,
    I_RANGE_HIGH = 0,
    I_RANGE_LOW = 1,
};

} // namespace nivra_ui

Q_DECLARE_METATYPE(kova::STUDY_TYPE)
Q_DECLARE_METATYPE(nivra_ui::POWER_TYPE)
Q_DECLARE_METATYPE(nivra_ui::I_RANGE)
