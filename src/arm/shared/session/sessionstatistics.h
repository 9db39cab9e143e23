#pragma once

// Folding of every trend and demand record of a running session into the
// whole-session statistics. The accumulators keep NaN and infinite values
// apart and report an average only while the invalid time stays below 5 %
// of the session.

#include "session/sessionstructures.h"

namespace session {

// What the open session contributes besides the record: its wiring, the
// number of voltage channels that wiring uses, and per phase (A, B, C,
// total) the apparent power above which a power factor is computed.
struct TrendStatisticsContext
{
    uint16_t topology = 0;
    int phaseCount = 3;
    float powerThresholds[PHASE_COUNT_WITH_TOTAL] = {0.0f, 0.0f, 0.0f, 0.0f};
};

constexpr kova::KOVA_DATE_TIME GAP_THRESHOLD = {0u, 200000u};
constexpr kova::KOVA_DATE_TIME DEMAND_LENGTH_TOLERANCE = {0u, 260000u};
constexpr kova::KOVA_DATE_TIME ONE_HOUR = {3600u, 0u};
constexpr float TRUST_LIMIT = 0.05f;

void accumulateAverage(META_ACCUMULATOR& acc, float x, double weight, const kova::KOVA_DATE_TIME& d);
void accumulateSample(META_ACCUMULATOR& acc, float x, const kova::KOVA_DATE_TIME& d);
float accumulatedResult(const META_ACCUMULATOR& acc, const kova::KOVA_DATE_TIME& total,
                        const kova::KOVA_DATE_TIME& gap);

void updateMinMax(META_MIN_MAX_AVG& record, const kova::KOVA_MIN_MAX_AVG& triple, const kova::KOVA_DATE_TIME& time);
void updateMinMaxPf(META_MIN_MAX_AVG_PF& record, const kova::KOVA_MIN_MAX_AVG& pf, const kova::KOVA_MIN_MAX_AVG& sign,
                    const kova::KOVA_MIN_MAX_AVG& symbolSource, const kova::KOVA_DATE_TIME& time);
void updateTopValues(META_TOP_MIN_MAX_AVG& record, float x, const kova::KOVA_DATE_TIME& time);
void updateMinMaxAvg(META_MIN_MAX_AVG& record, const kova::KOVA_MIN_MAX_AVG& triple, const kova::KOVA_DATE_TIME& time,
                     double weight, const kova::KOVA_DATE_TIME& d, const kova::KOVA_DATE_TIME& total,
                     const kova::KOVA_DATE_TIME& gap);

// Fold one record into the statistics (in memory; the caller stores them).
void updateTrendMetaData(META_TREND_ENERGY& meta, const kova::KOVA_TREND_ENERGY& record,
                         const TrendStatisticsContext& context);
void updateDemandMetaData(META_DEMAND_ENERGY& meta, const kova::KOVA_DEMAND_ENERGY& record);

} // namespace session
