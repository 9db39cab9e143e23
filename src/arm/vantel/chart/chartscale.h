#pragma once

// The value ranges of the charts' vertical axes: a smallest span per measured
// quantity, so that a nearly constant signal is not blown up into noise, and
// a range whose tick step is 1, 1.5, 2, 2.5, 3, 4 or 5 times a power of ten.
// Free functions without state.

#include <QString>

namespace kova {
struct KOVA_DSP_CONFIG;
struct KOVA_DSP_PROBE_CONFIG;
} // namespace kova

namespace model {
class MeasurementType;
}

namespace chart {

// What the charts call.
float getMinimumSpan(const kova::KOVA_DSP_CONFIG& config, const kova::KOVA_DSP_PROBE_CONFIG& probes,
                     int measurementType);
// `mode` 1 gives 5 ticks (or 3 when that range is narrower), 2 gives 3
// ticks. Without `allowNegative` the range does not reach below zero when
// the data does not. A span of 0 with lo = hi, or data that are not numbers,
// give not-a-number limits.
void computeNiceRange(float& lo, float& hi, float minSpan, int mode, int tolerancePercent, bool allowNegative);
QString formatAxisValue(const model::MeasurementType& type, float value, float reference);

// What those are made of. A step search starts at the state (0, 0); each
// call with the same state and request gives the next larger step.
float niceStep(float x, int& stepIndex, int& decadeOffset);
float fitRangeToSteps(float& lo, float& hi, int tickCount, float minSpan, int tolerancePercent, int& stepIndex,
                      int& decadeOffset, bool allowNegative);
bool raiseMinimumSpan(float lo, float hi, float& minSpan);
bool isHalfSpanOffGrid(float lo, float hi);
float getCurrentSpan(const kova::KOVA_DSP_CONFIG& config, const kova::KOVA_DSP_PROBE_CONFIG& probes, bool requireProbe,
                     int input, bool forCurrent);
float getLargestCurrentSpan(const kova::KOVA_DSP_CONFIG& config, const kova::KOVA_DSP_PROBE_CONFIG& probes,
                            bool requireProbe);
float getLargestPowerSpan(const kova::KOVA_DSP_CONFIG& config, const kova::KOVA_DSP_PROBE_CONFIG& probes,
                          bool requireProbe);
float getAuxSpan(const kova::KOVA_DSP_CONFIG& config, int auxInput, int minUnitExponent);

} // namespace chart
