#include "session/sessionstatistics.h"

#include "model/readingvalues.h"

#include "session/kovadatetimearithmetic.h"

#include <cmath>
#include <limits>

namespace session {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// Voltage THD is normalised by the phase-to-neutral voltage for these
// wirings (bit per topology code) and by the phase-to-phase voltage for the
// others.
constexpr uint32_t PHASE_TO_NEUTRAL_THD_TOPOLOGIES = 0x83B;
constexpr int THD_REFERENCE_TOPOLOGY_LIMIT = 12;

bool replacesMin(float candidate, float current)
{
    return candidate < current || (std::isnan(current) && (std::isfinite(candidate) || candidate == -INF));
}

bool replacesMax(float candidate, float current)
{
    return candidate > current || (std::isnan(current) && (std::isfinite(candidate) || candidate == INF));
}

// Whether the slot value y is at least as extreme as x.
bool atLeastAsExtreme(float y, float x)
{
    if (std::isfinite(x) && std::isinf(y))
        return true;
    if (std::isinf(x) && std::isinf(y))
        return (x > 0) == (y > 0);
    if (std::isfinite(x) && std::isfinite(y)) {
        const bool sameSign = x == 0.0f || y == 0.0f || (x > 0) == (y > 0);
        return sameSign && std::fabs(y) >= std::fabs(x);
    }
    return false;
}

void insertTopValue(SAMPLE (&slots)[TOP_VALUE_COUNT], float x, const KOVA_DATE_TIME& time)
{
    const SAMPLE sample{x, time};
    if (atLeastAsExtreme(slots[0].value, x))
        return;
    if (atLeastAsExtreme(slots[1].value, x)) {
        slots[0] = sample;
        return;
    }
    slots[0] = slots[1];
    if (atLeastAsExtreme(slots[2].value, x)) {
        slots[1] = sample;
        return;
    }
    slots[1] = slots[2];
    slots[2] = sample;
}

float powerFactorOf(float p, float s, float threshold)
{
    if (!std::isfinite(p) || !std::isfinite(s) || s == 0.0f || !(s > threshold))
        return NaN;
    const float pf = p / s;
    return pf < -1.0f ? -1.0f : (pf > 1.0f ? 1.0f : pf);
}

// Start, end, count and gaps of the statistics, the same for trend and
// demand records.
template <class Meta, class Record>
void takeRecordTimes(Meta& m, const Record& r)
{
    if (m.start == DEFAULT_NIVRA_DATE_TIME) {
        m.start = r.begin;
    } else {
        const KOVA_DATE_TIME gap = r.begin - m.end;
        if (isLaterThan(gap, GAP_THRESHOLD))
            m.gapDuration += gap;
    }
    m.end = r.end;
    m.recordCount += 1;
}

} // namespace

void accumulateAverage(META_ACCUMULATOR& acc, float x, double weight, const KOVA_DATE_TIME& d)
{
    if (std::isnan(x)) {
        acc.nanDuration += d;
    } else if (x == INF) {
        acc.posInfDuration += d;
    } else if (x == -INF) {
        acc.negInfDuration += d;
    } else if (std::isnan(acc.value)) {
        acc.value = x;
    } else {
        const float difference = x - acc.value;
        acc.value = static_cast<float>(double(acc.value) + double(difference) * weight);
    }
}

void accumulateSample(META_ACCUMULATOR& acc, float x, const KOVA_DATE_TIME& d)
{
    if (std::isnan(x))
        acc.nanDuration += d;
    else if (x == INF)
        acc.posInfDuration += d;
    else if (x == -INF)
        acc.negInfDuration += d;
    else
        acc.value = std::isnan(acc.value) ? x : acc.value + x;
}

float accumulatedResult(const META_ACCUMULATOR& acc, const KOVA_DATE_TIME& total, const KOVA_DATE_TIME& gap)
{
    const KOVA_DATE_TIME invalid = gap + acc.posInfDuration + acc.negInfDuration + acc.nanDuration;
    if (durationRatio(invalid, total) < TRUST_LIMIT)
        return acc.value;
    const KOVA_DATE_TIME zero{0u, 0u};
    if (isLaterThan(acc.posInfDuration, zero))
        return INF;
    if (isLaterThan(acc.negInfDuration, zero))
        return -INF;
    return NaN;
}

void updateMinMax(META_MIN_MAX_AVG& record, const KOVA_MIN_MAX_AVG& triple, const KOVA_DATE_TIME& time)
{
    if (replacesMin(triple.min, record.min)) {
        record.min = triple.min;
        record.minTime = time;
    }
    if (replacesMax(triple.max, record.max)) {
        record.max = triple.max;
        record.maxTime = time;
    }
}

void updateMinMaxPf(META_MIN_MAX_AVG_PF& record, const KOVA_MIN_MAX_AVG& pf, const KOVA_MIN_MAX_AVG& sign,
                    const KOVA_MIN_MAX_AVG& symbolSource, const KOVA_DATE_TIME& time)
{
    const float v = std::copysign(std::fabs(pf.avg), sign.avg);
    const int32_t symbol = model::getPowerFactorSymbol(pf.avg, symbolSource.avg);
    if (replacesMin(v, record.min)) {
        record.min = v;
        record.minSymbol = symbol;
        record.minTime = time;
    }
    if (replacesMax(v, record.max)) {
        record.max = v;
        record.maxSymbol = symbol;
        record.maxTime = time;
    }
}

void updateTopValues(META_TOP_MIN_MAX_AVG& record, float x, const KOVA_DATE_TIME& time)
{
    if (std::isnan(x) || x == 0.0f)
        return;
    insertTopValue(x < 0.0f ? record.topNegative : record.topPositive, x, time);
}

void updateMinMaxAvg(META_MIN_MAX_AVG& record, const KOVA_MIN_MAX_AVG& triple, const KOVA_DATE_TIME& time,
                     double weight, const KOVA_DATE_TIME& d, const KOVA_DATE_TIME& total,
                     const KOVA_DATE_TIME& gap)
{
    updateMinMax(record, triple, time);
    accumulateAverage(record.acc, triple.avg, weight, d);
    record.avg = accumulatedResult(record.acc, total, gap);
}

void updateTrendMetaData(META_TREND_ENERGY& m, const KOVA_TREND_ENERGY& r, const TrendStatisticsContext& context)
{
    if (m.start == DEFAULT_NIVRA_DATE_TIME)
        m.interval = r.interval;
    takeRecordTimes(m, r);

    const float w = intervalCount(r.interval, r.begin, r.end);
    m.intervalCount += w;
    const double weight = double(w) / double(m.intervalCount);

    const KOVA_DATE_TIME d = r.end - r.begin;
    const KOVA_DATE_TIME total = m.end - m.start;
    const KOVA_DATE_TIME gap = m.gapDuration;

    // Session RMS of voltages and currents.
    auto rms = [&](META_MIN_MAX_AVG& record, const KOVA_MIN_MAX_AVG& triple) {
        updateMinMax(record, triple, r.end);
        const float square = triple.avg * triple.avg;
        accumulateAverage(record.acc, square, weight, d);
        record.avg = std::sqrt(accumulatedResult(record.acc, total, gap));
    };
    for (int j = 0; j < 6; ++j)
        rms(m.voltage[j], r.voltage[j]);
    for (int j = 0; j < 3; ++j)
        rms(m.current[j], r.current[j]);

    // THD weighted by the fundamental and normalised by its session average.
    for (int j = 0; j < 6; ++j) {
        updateMinMax(m.thd[j], r.thd[j], r.end);
        float f;
        float n;
        if (j < 3) {
            const bool phaseToNeutral = context.topology < THD_REFERENCE_TOPOLOGY_LIMIT &&
                                        ((PHASE_TO_NEUTRAL_THD_TOPOLOGIES >> context.topology) & 1u);
            const int ref = phaseToNeutral ? j : j + 3;
            f = r.voltage[ref].avg;
            n = m.voltage[ref].avg;
        } else {
            f = r.current[j - 3].avg;
            n = m.current[j - 3].avg;
        }
        accumulateAverage(m.thd[j].acc, f * r.thd[j].avg, weight, d);
        m.thd[j].avg = accumulatedResult(m.thd[j].acc, total, gap) / n;
    }

    updateMinMaxAvg(m.frequency, r.frequency, r.end, weight, d, total, gap);

    META_TOP_MIN_MAX_AVG& active = m.power[POWER_ACTIVE];
    META_TOP_MIN_MAX_AVG& apparent = m.power[POWER_APPARENT];
    META_TOP_MIN_MAX_AVG& nonActive = m.power[POWER_NON_ACTIVE];
    META_TOP_MIN_MAX_AVG& p1 = m.power[POWER_FUNDAMENTAL_ACTIVE];
    META_TOP_MIN_MAX_AVG& s1 = m.power[POWER_FUNDAMENTAL_APPARENT];
    META_TOP_MIN_MAX_AVG& q1 = m.power[POWER_FUNDAMENTAL_REACTIVE];
    const auto& pfGroup = r.power[TREND_POWER_FACTOR_GROUP];
    const auto& dpfGroup = r.power[TREND_DISPLACEMENT_POWER_FACTOR_GROUP];

    for (int i = 0; i < PHASE_COUNT_WITH_TOTAL; ++i) {
        if (i == 0)
            apparent.avg[3] = 0.0f;

        for (int k = 0; k < POWER_QUANTITY_COUNT; ++k) {
            if (i == 3)
                updateTopValues(m.power[k], r.power[k][3].avg, r.end);
            if (k == POWER_ACTIVE || k == POWER_FUNDAMENTAL_ACTIVE || k == POWER_FUNDAMENTAL_REACTIVE) {
                accumulateAverage(m.power[k].acc[i], r.power[k][i].avg, weight, d);
                m.power[k].avg[i] = accumulatedResult(m.power[k].acc[i], total, gap);
            }
        }

        if (i < 3) {
            const float s = m.voltage[i].avg * m.current[i].avg;
            apparent.avg[i] = s;
            if (!std::isnan(s))
                apparent.avg[3] += s;
        } else if (context.phaseCount == 3) {
            const double va = r.voltage[0].avg * r.voltage[0].avg;
            const double vb = r.voltage[1].avg * r.voltage[1].avg;
            const double vc = r.voltage[2].avg * r.voltage[2].avg;
            const double vab = r.voltage[3].avg * r.voltage[3].avg;
            const double vbc = r.voltage[4].avg * r.voltage[4].avg;
            const double vca = r.voltage[5].avg * r.voltage[5].avg;
            const float ve2 = static_cast<float>((3.0 * (va + vb + vc) + vab + vbc + vca) / 18.0);
            const float st = r.power[POWER_APPARENT][3].avg;
            const float ie2 = ve2 > 0.0f ? static_cast<float>(double(st) * st / (9.0 * ve2)) : 0.0f;
            accumulateAverage(m.effectiveVoltageSquare.acc, ve2, weight, d);
            m.effectiveVoltageSquare.avg = accumulatedResult(m.effectiveVoltageSquare.acc, total, gap);
            accumulateAverage(m.effectiveCurrentSquare.acc, ie2, weight, d);
            m.effectiveCurrentSquare.avg = accumulatedResult(m.effectiveCurrentSquare.acc, total, gap);
            apparent.avg[3] = 3.0f * std::sqrt(m.effectiveVoltageSquare.avg * m.effectiveCurrentSquare.avg);
        }

        {
            const float s = apparent.avg[i];
            const float p = active.avg[i];
            float n;
            if (std::isinf(s) || std::isinf(p)) {
                n = INF;
            } else {
                const float n2 = s * s - p * p;
                n = std::isfinite(n2) ? std::sqrt(std::max(n2, 0.0f)) : n2;
            }
            nonActive.avg[i] = n;
        }
        {
            const float sum = p1.avg[i] * p1.avg[i] + q1.avg[i] * q1.avg[i];
            s1.avg[i] = std::isfinite(sum) ? std::sqrt(sum) : sum;
        }

        updateMinMaxPf(m.powerFactor[i], pfGroup[i], r.power[POWER_ACTIVE][i], dpfGroup[i], r.end);
        m.powerFactor[i].avg = powerFactorOf(active.avg[i], apparent.avg[i], context.powerThresholds[i]);

        updateMinMaxPf(m.displacementPowerFactor[i], dpfGroup[i], r.power[POWER_FUNDAMENTAL_ACTIVE][i], dpfGroup[i],
                       r.end);
        m.displacementPowerFactor[i].avg = powerFactorOf(p1.avg[i], s1.avg[i], context.powerThresholds[i]);

        META_ENERGY_PHASES* energies[3] = {&m.activeEnergy, &m.apparentEnergy, &m.nonActiveEnergy};
        for (int e = 0; e < 3; ++e) {
            accumulateSample(energies[e]->acc[i], r.energy[e * PHASE_COUNT_WITH_TOTAL + i], d);
            energies[e]->value[i] = accumulatedResult(energies[e]->acc[i], total, gap);
        }
    }

    accumulateSample(m.consumedActiveEnergy.acc, r.consumedActiveEnergy, d);
    m.consumedActiveEnergy.value = accumulatedResult(m.consumedActiveEnergy.acc, total, gap);
    accumulateSample(m.suppliedActiveEnergy.acc, r.suppliedActiveEnergy, d);
    m.suppliedActiveEnergy.value = accumulatedResult(m.suppliedActiveEnergy.acc, total, gap);

    for (int a = 0; a < 2; ++a)
        updateMinMaxAvg(m.aux[a], r.aux[a], r.end, weight, d, total, gap);
}

void updateDemandMetaData(META_DEMAND_ENERGY& m, const KOVA_DEMAND_ENERGY& r)
{
    takeRecordTimes(m, r);

    const KOVA_DATE_TIME d = r.end - r.begin;
    const KOVA_DATE_TIME total = r.end - m.start;

    accumulateSample(m.acc, r.consumedActiveEnergy, d);
    m.energy = accumulatedResult(m.acc, total, m.gapDuration);

    const KOVA_DATE_TIME nominal{r.interval, 0u};
    const bool fullLength =
        !(d < nominal - DEMAND_LENGTH_TOLERANCE) && !((nominal + DEMAND_LENGTH_TOLERANCE) < d);
    if (fullLength) {
        const float h = durationRatio(d, ONE_HOUR);
        const float energy = r.consumedActiveEnergy;
        if (energy > h * m.maxDemand.value || (std::isnan(m.maxDemand.value) && std::isfinite(energy)))
            m.maxDemand = SAMPLE{energy / h, r.end};
    }
}

} // namespace session
