#pragma once

// Where each reading's value lies in the DSP's live record, which load symbol
// a power factor gets, and the NaN-aware arithmetic that merges, sums and
// averages minimum/maximum/average records. NaN stands for a missing value;
// nothing here fails.

#include "model/measurementenums.h"

struct KOVA_METERS_ENERGY;
struct KOVA_MIN_MAX_AVG;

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

float getReadingValue(READING reading, const KOVA_METERS_ENERGY& record);
SYMBOL getReadingSymbol(READING reading, const KOVA_METERS_ENERGY& record);

void clearMinMaxAvg(KOVA_MIN_MAX_AVG& record);
void clearMinMaxAvgWithSymbols(MIN_MAX_AVG_WITH_SYMBOLS& record);
void setMinMaxAvgFromAvg(KOVA_MIN_MAX_AVG& target, const KOVA_MIN_MAX_AVG& source);
void setMinMaxAvgFromAvgWithSymbols(MIN_MAX_AVG_WITH_SYMBOLS& target, const KOVA_MIN_MAX_AVG& source,
                                    const KOVA_MIN_MAX_AVG& signSource);
void mergeMinMax(KOVA_MIN_MAX_AVG& target, const KOVA_MIN_MAX_AVG& source);
void mergeMinMaxWithSymbols(MIN_MAX_AVG_WITH_SYMBOLS& target, const MIN_MAX_AVG_WITH_SYMBOLS& source);

void addToAvgSum(float& sum, float x);
float divideAvgSum(float sum, float count);
void addToCounter(float& counter, float value, float weight);

} // namespace model
