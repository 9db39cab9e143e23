#pragma once

namespace model {

// How the screens and the status page judge a phase's voltage THD (percent
// of the fundamental): high above 8 %, low below 2 %, in between otherwise.
// Current THD has no such judgement.
enum THD_LEVEL { THD_LEVEL_LOW, THD_LEVEL_MIDDLE, THD_LEVEL_HIGH };

constexpr float THD_VOLTAGE_HIGH_PERCENT = 8.0f;
constexpr float THD_VOLTAGE_LOW_PERCENT = 2.0f;

// The caller decides what an unknown (not finite) value shows; this one
// would call it THD_LEVEL_MIDDLE.
constexpr THD_LEVEL voltageThdLevel(float percent)
{
    return percent > THD_VOLTAGE_HIGH_PERCENT  ? THD_LEVEL_HIGH
           : percent < THD_VOLTAGE_LOW_PERCENT ? THD_LEVEL_LOW
                                               : THD_LEVEL_MIDDLE;
}

} // namespace model
