#pragma once

// The simulated mains: a deterministic, seeded three-phase scenario with a
// nominal voltage and frequency and a load per phase (current, power factor,
// harmonic distortion). The same seed and sample number give the same values.

#include "kova/kovastructures.h"

#include <cstdint>

namespace dspsim {

struct Scenario
{
    uint32_t seed = 1;
    float nominalVoltage = 230.0f;
    float nominalFrequency = 50.0f;
    float loadCurrent[3] = {10.0f, 8.0f, 12.0f};
    float powerFactor[3] = {0.95f, 0.90f, 0.85f};
    float voltageThd = 2.0f;  // percent
    float currentThd = 8.0f;  // percent
    // The configured voltage and current ratios per input: the board reports
    // the primary side of the transformers, so every voltage, current,
    // power and energy carries them.
    float voltageRatio[3] = {1.0f, 1.0f, 1.0f};
    float currentRatio[3] = {1.0f, 1.0f, 1.0f};

    // Host-order records for sample `n` taken at DSP time `now`.
    kova::KOVA_METERS_ENERGY meters(uint32_t n, kova::KOVA_DATE_TIME now) const;
    kova::KOVA_TREND_ENERGY trend(uint32_t n, kova::KOVA_DATE_TIME now, uint32_t interval) const;
    kova::KOVA_DEMAND_ENERGY demand(uint32_t n, kova::KOVA_DATE_TIME now, uint32_t interval) const;

private:
    // A small deterministic wobble in [-1, 1] for channel `c` of sample `n`.
    float wobble(uint32_t n, uint32_t c) const;
};

} // namespace dspsim
