/*
 * Picks the limits of a vertical axis in two stages. getMinimumSpan turns configured ranges,
 * probes and gains into a smallest span for a measurement type; computeNiceRange then widens the
 * data limits until they lie on evenly stepped ticks. That search keeps its place in a step index
 * and a decade offset, which niceStep moves on, so each new fit gets a larger step. A failed fit
 * is passed up as not-a-number limits, and the search loop stops on them.
 */
#include "chart/chartscale.h"

#include "formatting/valueformatting.h"
#include "kova/kovamessages.h"
#include "kova/kovastructures.h"
#include "model/measured.h"
#include "model/measurementtype.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

namespace {

// Must ascend, because niceStep takes the first factor that is large enough, and STEP_COUNT must
// match the length.
const float STEP_FACTORS[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f};
constexpr int STEP_COUNT = 7;
// Slack of every comparison against a step grid.
constexpr float GRID_SLACK = 1e-5f;
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// Exponents stay floats all the way: the decade of 0 or of a value that is
// not a number must not pass through an int.
float powerOfTen(float exponent)
{
    return std::pow(10.0f, exponent);
}

// A span of 5.45 becomes 1 and 40 becomes 10; 0 stays 0, as its logarithm has no decade.
float roundDownToPowerOfTen(float span)
{
    return span > 0.0f ? powerOfTen(std::floor(std::log10(span))) : 0.0f;
}

// Takes a value only when it is greater, so values that are not numbers
// are skipped and the result never falls below the start of 0.
void takeLarger(float& largest, float value)
{
    if (value > largest)
        largest = value;
}

float largestVoltageSpan(const kova::KOVA_DSP_CONFIG& config)
{
    model::CHANNEL channels[3];
    model::Measured::getTopologyChannels(config.topology, model::VOLTAGE, channels[0], channels[1], channels[2]);
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (channels[i] != model::CHANNEL_NONE &&
            model::Measured::isMeasurementAvailable(model::VOLTAGE, channels[i], config))
            takeLarger(largest, model::Measured::getVoltageRange(config, i) / 110.0f);
    }
    return largest;
}

} // namespace

float getMinimumSpan(const kova::KOVA_DSP_CONFIG& config, const kova::KOVA_DSP_PROBE_CONFIG& probes,
                     int measurementType)
{
    switch (measurementType) {
    case model::VOLTAGE:
    case model::VOLTAGE_P_N:
    case model::VOLTAGE_P_P:
        return roundDownToPowerOfTen(largestVoltageSpan(config));
    case model::CURRENT: {
        // Inputs without a probe in an accepted state count as 0 here; only when no input gives a
        // span are they taken regardless of their probes.
        float span = getLargestCurrentSpan(config, probes, true);
        if (span == 0.0f)
            span = getLargestCurrentSpan(config, probes, false);
        return roundDownToPowerOfTen(span);
    }
    case model::FREQUENCY:
    case model::UNBALANCE:
        return 0.2f;
    case model::POWER_FACTOR_FR:
    case model::POWER_FACTOR_IC:
    case model::POWER_FACTOR_COMBINED:
    case model::FUNDAMENTAL_POWER_FACTOR_FR:
    case model::FUNDAMENTAL_POWER_FACTOR_COMBINED:
    case model::FUNDAMENTAL_POWER_FACTOR_IC:
        return 0.1f;
    case model::THD_VOLTAGE:
    case model::THD_CURRENT:
        return 2.0f;
    case model::AUX_1:
        return getAuxSpan(config, 0, model::Measured::AUX_1.getMinUnitExponent());
    case model::AUX_2:
        return getAuxSpan(config, 1, model::Measured::AUX_2.getMinUnitExponent());
    case model::ACTIVE_POWER:
    case model::APPARENT_POWER:
    case model::REACTIVE_POWER:
    case model::FUNDAMENTAL_ACTIVE_POWER:
    case model::FUNDAMENTAL_APPARENT_POWER:
    case model::FUNDAMENTAL_REACTIVE_POWER:
    case model::ACTIVE_ENERGY:
    case model::ACTIVE_ENERGY_RECEIVED:
    case model::ACTIVE_ENERGY_DELIVERED:
    case model::APPARENT_ENERGY:
    case model::REACTIVE_ENERGY: {
        float span = getLargestPowerSpan(config, probes, true);
        if (span == 0.0f)
            span = getLargestPowerSpan(config, probes, false);
        return roundDownToPowerOfTen(span);
    }
    default:
        return 0.0f;
    }
}

// Divides the input's full range by a factor chosen from probe type and configured range. With
// type 1, range 0 and a full range of 3300, the span is 3300 / 75 = 44 for current and 3300 / 165
// = 20 for power.
float getCurrentSpan(const kova::KOVA_DSP_CONFIG& config, const kova::KOVA_DSP_PROBE_CONFIG& probes, bool requireProbe,
                     int input, bool forCurrent)
{
    const kova::KOVA_DSP_PROBE* probe = kova::probeAt(probes, kova::getProbeIndexOfInput(input, config));
    if (requireProbe && (probe == nullptr || (probe->status != kova::PROBE_STATUS_RECONNECTED &&
                                              probe->status != kova::PROBE_STATUS_CONNECTED &&
                                              probe->status != kova::PROBE_STATUS_UKNOWN_PROBE)))
        return 0.0f;
    const float full = model::Measured::getCurrentRange(config, &probes, input, true);
    // A missing probe gets a type that matches no case below, so the full range is returned
    // undivided.
    const int kind = probe != nullptr ? probe->type : std::numeric_limits<int>::min();
    if (kind == 0)
        return full / 50.1f;
    if (kind == -2 || kind == -1 || kind == 1) {
        // The substitute 2 for an input outside 0 to 2 selects neither divisor.
        const int16_t range = input >= 0 && input < 3 ? config.currentRange[input] : 2;
        if (range == 0)
            return forCurrent ? full / 75.0f : full / 165.0f;
        if (range == 1 || range == -1)
            return full / 25.0f;
    }
    return full;
}

float getLargestCurrentSpan(const kova::KOVA_DSP_CONFIG& config, const kova::KOVA_DSP_PROBE_CONFIG& probes,
                            bool requireProbe)
{
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (model::Measured::isMeasurementAvailable(model::CURRENT, model::CHANNEL(model::CHANNEL_A + i), config))
            takeLarger(largest, getCurrentSpan(config, probes, requireProbe, i, true));
    }
    return largest;
}

// Multiplies each input's current span by the voltage range of the same index and keeps the
// largest product: 20 with a range of 600 gives 12000, which getMinimumSpan rounds down to 10000.
float getLargestPowerSpan(const kova::KOVA_DSP_CONFIG& config, const kova::KOVA_DSP_PROBE_CONFIG& probes,
                          bool requireProbe)
{
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (model::Measured::isMeasurementAvailable(model::CURRENT, model::CHANNEL(model::CHANNEL_A + i), config))
            takeLarger(largest, getCurrentSpan(config, probes, requireProbe, i, false) *
                                    model::Measured::getVoltageRange(config, i));
    }
    return largest;
}

// Three decades below the gain's own, but no finer than two below the unit's smallest exponent. A
// gain of 250 with exponent 0 gives max(2 - 3, 0 - 2) = -1, so 0.1; the gain's sign does not
// matter.
float getAuxSpan(const kova::KOVA_DSP_CONFIG& config, int auxInput, int minUnitExponent)
{
    const float gain = auxInput == 0 ? config.aux1Gain : config.aux2Gain;
    const float floorExponent = float(minUnitExponent - 2);
    // A gain of 0 (or a corrupt one) has no decade: the unit's own floor.
    if (gain == 0.0f || !std::isfinite(gain))
        return powerOfTen(floorExponent);
    return powerOfTen(std::max(std::floor(std::log10(std::fabs(gain))) - 3.0f, floorExponent));
}

float niceStep(float x, int& stepIndex, int& decadeOffset)
{
    // Without a positive finite request there is no decade to start from.
    if (!(x > 0.0f) || !std::isfinite(x))
        return NOT_A_NUMBER;
    const float decade = std::floor(std::log10(x));
    float base = powerOfTen(decade + float(decadeOffset));
    float scaled = x / base - GRID_SLACK;
    if (stepIndex < 0)
        stepIndex = 0;
    float factor = 0.0f;
    do {
        // For x = 0.7 the scaled request 7 exceeds even the factor 5, so the search goes on one
        // decade up, where 0.7 fits under 1.
        if (stepIndex >= STEP_COUNT) {
            stepIndex = 0;
            ++decadeOffset;
            base = powerOfTen(decade + float(decadeOffset));
            scaled = x / base - GRID_SLACK;
        }
        factor = STEP_FACTORS[stepIndex++];
    } while (scaled > factor);
    return base * factor;
}

// Rounds the start down to a tick, aligns it, then shares out unused intervals. The new end may
// still lie below hi, because lowering the start lowers the end too; computeNiceRange checks for
// that and asks again. Data from 12 to 47 with five ticks and no tolerance request 35 / 4 = 8.75,
// get step 10 and become 10 to 50.
float fitRangeToSteps(float& lo, float& hi, int tickCount, float minSpan, int tolerancePercent, int& stepIndex,
                      int& decadeOffset, bool allowNegative)
{
    const int intervals = tickCount - 1;
    float span = hi - lo;
    if (span < minSpan)
        span = minSpan;
    const float step = niceStep(span / float(intervals), stepIndex, decadeOffset);
    if (!std::isfinite(step) || !std::isfinite(lo) || !std::isfinite(hi)) {
        lo = hi = NOT_A_NUMBER;
        return NOT_A_NUMBER;
    }
    // Lets lo lie slightly below the first tick: with step 10 and 5 percent, 19.6 keeps the start
    // at 20, while 19.4 moves it to 10.
    const float tolerance = step * float(tolerancePercent) / 100.0f;

    float first = step * std::ceil(lo / step - GRID_SLACK);
    if (lo < first - tolerance)
        first -= step;

    // The first tick must sit on the grid of the step's own decade.
    const float q = first / powerOfTen(std::floor(std::log10(std::max(step, minSpan * 0.5f))));
    float slack = 0.0f;
    if (q > 0.0f)
        slack = powerOfTen(std::floor(std::log10(q))) * GRID_SLACK;
    else if (q < 0.0f)
        slack = GRID_SLACK;
    // With step 1.5, a start of 1.5 gives q = 1.5, not a whole unit, so the start drops one step
    // to 0.
    if (std::floor(q + slack) < q - slack)
        first -= step;

    const int needed = int(std::ceil((hi - first) / step - GRID_SLACK));
    const int spare = intervals - needed;

    // stepIndex already points past the factor used, so 2 and 4 mean the factors 1.5 and 2.5. Such
    // steps reach whole units only in pairs; moving the start by a single step would undo the
    // alignment above.
    int group = 1;
    int divisor = 2;
    if (stepIndex == 2 || stepIndex == 4 ||
        (stepIndex == STEP_COUNT && std::floor(minSpan / step + GRID_SLACK) == 4.0f)) {
        group = 2;
        divisor = 4;
    }
    // An odd spare interval goes below the data: 3 spare with group 1 give a shift of 2. Too few
    // intervals give no shift.
    const int shift = (spare + group) / divisor;
    if (shift > 0) {
        if (allowNegative) {
            first -= step * float(group * shift);
        } else {
            // Counts only moves that keep the start at zero or above: with step 10, a start of 10
            // may move once, to 0.
            int moved = 0;
            for (int i = 0; i < shift; ++i) {
                if (first - step * float(moved + group) + GRID_SLACK > 0.0f)
                    moved += group;
            }
            first -= step * float(moved);
        }
    }
    lo = first;
    hi = first + float(intervals) * step;
    return step;
}

// Asks for two units of the third significant digit, so that three labels of three digits can
// differ. For 230.0 to 230.4 that is a span of 2; a true result makes the search fit again.
bool raiseMinimumSpan(float lo, float hi, float& minSpan)
{
    const float largest = std::max(std::fabs(lo), std::fabs(hi));
    const float least = largest > 0.0f ? 2.0f * powerOfTen(std::floor(std::log10(largest)) - 2.0f) : 0.0f;
    if (least > hi - lo && least > minSpan) {
        minSpan = least;
        return true;
    }
    return false;
}

// The middle label must also fall on the third significant digit: 100 to 103 has a half span of
// 1.5 units and is refused, 100 to 104 passes.
bool isHalfSpanOffGrid(float lo, float hi)
{
    const float largest = std::max(std::fabs(lo), std::fabs(hi));
    if (!(largest > 0.0f))
        return false;
    const float unit = powerOfTen(std::floor(std::log10(largest)) - 2.0f);
    const float half = (hi - lo) * 0.5f;
    return half / unit - std::floor((half + GRID_SLACK) / unit) > 0.001f;
}

void computeNiceRange(float& lo, float& hi, float minSpan, int mode, int tolerancePercent, bool allowNegative)
{
    const int ticks = mode == 1 ? 5 : 3;
    int stepIndex = 0;
    int decadeOffset = 0;
    float l = lo;
    float h = hi;
    raiseMinimumSpan(l, h, minSpan);
    float step = fitRangeToSteps(l, h, ticks, minSpan, tolerancePercent, stepIndex, decadeOffset, allowNegative);
    // Each pass takes the next larger step, so the search ends once the step
    // covers the data; a range without a step (not a number) ends it at once.
    while (std::isfinite(step) && (h + step * float(tolerancePercent) / 100.0f < hi ||
                                   raiseMinimumSpan(l, h, minSpan) || isHalfSpanOffGrid(l, h))) {
        // Each fit starts from the data again, while stepIndex, decadeOffset and a raised minSpan
        // carry on; resetting the first two would repeat the same step without end.
        l = lo;
        h = hi;
        step = fitRangeToSteps(l, h, ticks, minSpan, tolerancePercent, stepIndex, decadeOffset, allowNegative);
    }
    if (mode == 1) {
        float narrowLo = lo;
        float narrowHi = hi;
        // Mode 2 does not recurse further. For 12 to 47 without tolerance, three ticks give 0 to
        // 50, wider than 10 to 50, so the five ticks stay.
        computeNiceRange(narrowLo, narrowHi, minSpan, 2, tolerancePercent, allowNegative);
        if (narrowHi - narrowLo < h - l) {
            l = narrowLo;
            h = narrowHi;
        }
    }
    lo = l;
    hi = h;
}

QString formatAxisValue(const model::MeasurementType& type, float value, float reference)
{
    int digits = 3;
    const int unit = type.getUnitId();
    const bool aux = type.getId() == model::AUX_1 || type.getId() == model::AUX_2;
    // Units without SI prefixes show big values in full.
    if (aux && (unit == 0 || (unit >= 14 && unit <= 23)) && std::fabs(reference) >= 1000.0f)
        digits = 4;
    return formatting::formatScaledValue(type, value, reference, digits, false);
}

} // namespace chart
