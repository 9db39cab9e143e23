#pragma once

// Where each reading's value lies in the DSP's live record, which load symbol
// a power factor gets, and the NaN-aware arithmetic that merges, sums and
// averages minimum/maximum/average records. NaN stands for a missing value;
// nothing here fails.

#include "kova/kovastructures.h"
#include "model/measurementenums.h"

#include <cmath>
#include <limits>

namespace model {

// A min/max/avg record followed by the symbols of its minimum and maximum.
struct MIN_MAX_AVG_WITH_SYMBOLS
{
    float min;
    float max;
    float avg;
    SYMBOL minSymbol;
    SYMBOL maxSymbol;
};
static_assert(sizeof(MIN_MAX_AVG_WITH_SYMBOLS) == 20, "MIN_MAX_AVG_WITH_SYMBOLS size");

// Resistive unless 0.005 < |pf| < 0.995; inside that band the sign of `sign`
// tells inductive (> 0) from capacitive (< 0).
SYMBOL getPowerFactorSymbol(float pf, float sign);

float getReadingValue(READING reading, const kova::KOVA_METERS_ENERGY& record);
SYMBOL getReadingSymbol(READING reading, const kova::KOVA_METERS_ENERGY& record);

// The helpers below run for every entry of every record a session's
// history or overview folds in, so they are inline.
namespace detail {

// Takes the source's value when the target has none or `better` prefers it
// (never a NaN source over a value); tells whether the source was taken.
template <class Better>
inline bool mergeOne(float& target, float source, Better better)
{
    if (std::isnan(target) || better(source, target)) {
        target = source;
        return true;
    }
    return false;
}

} // namespace detail

inline void clearMinMaxAvg(kova::KOVA_MIN_MAX_AVG& record)
{
    record.min = record.max = record.avg = std::numeric_limits<float>::quiet_NaN();
}

void clearMinMaxAvgWithSymbols(MIN_MAX_AVG_WITH_SYMBOLS& record);

inline void setMinMaxAvgFromAvg(kova::KOVA_MIN_MAX_AVG& target, const kova::KOVA_MIN_MAX_AVG& source)
{
    target.min = target.max = target.avg = source.avg;
}

void setMinMaxAvgFromAvgWithSymbols(MIN_MAX_AVG_WITH_SYMBOLS& target, const kova::KOVA_MIN_MAX_AVG& source,
                                    const kova::KOVA_MIN_MAX_AVG& signSource);

inline void mergeMinMax(kova::KOVA_MIN_MAX_AVG& target, const kova::KOVA_MIN_MAX_AVG& source)
{
    if (std::isnan(source.avg))
        return;
    if (std::isnan(target.avg)) {
        target.min = source.min;
        target.max = source.max;
        return;
    }
    detail::mergeOne(target.min, source.min, [](float s, float t) { return s < t; });
    detail::mergeOne(target.max, source.max, [](float s, float t) { return s > t; });
}

void mergeMinMaxWithSymbols(MIN_MAX_AVG_WITH_SYMBOLS& target, const MIN_MAX_AVG_WITH_SYMBOLS& source);

inline void addToAvgSum(float& sum, float x)
{
    if (std::isnan(sum)) {
        sum = x;
    } else if (std::isfinite(sum)) {
        if (std::isfinite(x))
            sum += x;
        else if (std::isinf(x))
            sum = x;
    }
}

float divideAvgSum(float sum, float count);

inline void addToCounter(float& counter, float value, float weight)
{
    if (std::isfinite(value) && std::isfinite(weight))
        counter += weight;
}

} // namespace model
