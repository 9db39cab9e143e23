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

void insertTopValue(SAMPLE (&slots)[TOP_VALUE_COUNT], float x, const kova::KOVA_DATE_TIME& time)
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
// demand records. The time a resumed session was away is a gap like any
// other: the stored gap time tells a PC how much of the session was not
// measured, and the sums and averages stay unknown while it is too large.
template <class Meta, class Record>
void takeRecordTimes(Meta& m, const Record& r)
{
    if (m.start == kova::DEFAULT_NIVRA_DATE_TIME) {
        m.start = r.begin;
    } else {
        const kova::KOVA_DATE_TIME gap = r.begin - m.end;
        if (isLaterThan(gap, GAP_THRESHOLD))
            m.gapDuration += gap;
    }
    m.end = r.end;
    m.recordCount += 1;
}

} // namespace

void accumulateAverage(META_ACCUMULATOR& acc, float x, double weight, const kova::KOVA_DATE_TIME& d)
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

void accumulateSample(META_ACCUMULATOR& acc, float x, const kova::KOVA_DATE_TIME& d)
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

float accumulatedResult(const META_ACCUMULATOR& acc, const kova::KOVA_DATE_TIME& total, const kova::KOVA_DATE_TIME& gap)
{
    const kova::KOVA_DATE_TIME invalid = gap + acc.posInfDuration + acc.negInfDuration + acc.nanDuration;
    if (durationRatio(invalid, total) < TRUST_LIMIT)
        return acc.value;
    const kova::KOVA_DATE_TIME zero{0u, 0u};
    if (isLaterThan(acc.posInfDuration, zero))
        return INF;
    if (isLaterThan(acc.negInfDuration, zero))
        return -INF;
    return NaN;
}

void updateMinMax(META_MIN_MAX_AVG& record, const kova::KOVA_MIN_MAX_AVG& triple, const kova::KOVA_DATE_TIME& time)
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

void updateMinMaxPf(META_MIN_MAX_AVG_PF& record, const kova::KOVA_MIN_MAX_AVG& pf, const kova::KOVA_MIN_MAX_AVG& sign,
                    const kova::KOVA_MIN_MAX_AVG& symbolSource, const kova::KOVA_DATE_TIME& time)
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

void updateTopValues(META_TOP_MIN_MAX_AVG& record, float x, const kova::KOVA_DATE_TIME& time)
{
    if (std::isnan(x) || x == 0.0f)
        return;
    insertTopValue(x < 0.0f ? record.topNegative : record.topPositive, x, time);
}

void updateMinMaxAvg(META_MIN_MAX_AVG& record, const kova::KOVA_MIN_MAX_AVG& triple, const kova::KOVA_DATE_TIME& time,
                     double weight, const kova::KOVA_DATE_TIME& d, const kova::KOVA_DATE_TIME& total,
                     const kova::KOVA_DATE_TIME& gap)
{
    updateMinMax(record, triple, time);
    accumulateAverage(record.acc, triple.avg, weight, d);
    record.avg = accumulatedResult(record.acc, total, gap);
}

namespace {

// What every step of folding one trend record needs: the record, how much
// it weighs against what was folded before, its duration, and the
// session's length and gaps that decide whether an average can be trusted.
struct TrendFold
{
    const kova::KOVA_TREND_ENERGY& record;
    const TrendStatisticsContext& context;
    // The record's share of the running average: its intervals over all
    // intervals folded so far (itself included).
    double weight;
    kova::KOVA_DATE_TIME duration;
    kova::KOVA_DATE_TIME sessionLength;
    kova::KOVA_DATE_TIME gaps;

    void average(META_ACCUMULATOR& acc, float x) const { accumulateAverage(acc, x, weight, duration); }
    void sum(META_ACCUMULATOR& acc, float x) const { accumulateSample(acc, x, duration); }
    float result(const META_ACCUMULATOR& acc) const { return accumulatedResult(acc, sessionLength, gaps); }
};

// Interval, times, gaps and record count; the weight of the record and the
// spans the averages are judged by.
TrendFold startTrendFold(META_TREND_ENERGY& m, const kova::KOVA_TREND_ENERGY& r, const TrendStatisticsContext& context)
{
    if (m.start == kova::DEFAULT_NIVRA_DATE_TIME)
        m.interval = r.interval;
    takeRecordTimes(m, r);
    const float intervals = intervalCount(r.interval, r.begin, r.end);
    m.intervalCount += intervals;
    return TrendFold{r, context, double(intervals) / double(m.intervalCount), r.end - r.begin, m.end - m.start,
                     m.gapDuration};
}

// The session RMS of a voltage or current: the root of the time-weighted
// mean of the squared record RMS values.
void foldRms(META_MIN_MAX_AVG& stat, const kova::KOVA_MIN_MAX_AVG& value, const TrendFold& f)
{
    updateMinMax(stat, value, f.record.end);
    f.average(stat.acc, value.avg * value.avg);
    stat.avg = std::sqrt(f.result(stat.acc));
}

void foldVoltagesAndCurrents(META_TREND_ENERGY& m, const TrendFold& f)
{
    for (int j = 0; j < 6; ++j)
        foldRms(m.voltage[j], f.record.voltage[j], f);
    for (int j = 0; j < 3; ++j)
        foldRms(m.current[j], f.record.current[j], f);
}

// The voltage channel whose fundamental a phase voltage's THD is taken
// against: the phase-to-neutral voltage (0..2) for the wirings that have
// one, the phase-to-phase voltage (3..5) for the others.
int thdReferenceVoltage(int phase, uint16_t topology)
{
    const bool phaseToNeutral =
        topology < THD_REFERENCE_TOPOLOGY_LIMIT && ((PHASE_TO_NEUTRAL_THD_TOPOLOGIES >> topology) & 1u);
    return phaseToNeutral ? phase : phase + 3;
}

// The session THD (channels 0..2 voltage, 3..5 current) is the mean of the
// record THDs weighted by their fundamental's RMS (harmonic content in
// volts or amperes), over the session RMS of that fundamental.
void foldThd(META_TREND_ENERGY& m, const TrendFold& f)
{
    const kova::KOVA_TREND_ENERGY& r = f.record;
    for (int j = 0; j < 6; ++j) {
        updateMinMax(m.thd[j], r.thd[j], r.end);
        float recordRms;
        float sessionRms;
        if (j < 3) {
            const int ref = thdReferenceVoltage(j, f.context.topology);
            recordRms = r.voltage[ref].avg;
            sessionRms = m.voltage[ref].avg;
        } else {
            recordRms = r.current[j - 3].avg;
            sessionRms = m.current[j - 3].avg;
        }
        f.average(m.thd[j].acc, recordRms * r.thd[j].avg);
        m.thd[j].avg = f.result(m.thd[j].acc) / sessionRms;
    }
}

// The total's largest positive and negative values of every power, and the
// session means of the powers that are averaged directly (active,
// fundamental active and reactive); the others follow from these.
void foldAveragedPowers(META_TREND_ENERGY& m, const TrendFold& f)
{
    for (int k = 0; k < POWER_QUANTITY_COUNT; ++k)
        updateTopValues(m.power[k], f.record.power[k][3].avg, f.record.end);
    for (int k : {POWER_ACTIVE, POWER_FUNDAMENTAL_ACTIVE, POWER_FUNDAMENTAL_REACTIVE}) {
        for (int i = 0; i < PHASE_COUNT_WITH_TOTAL; ++i) {
            f.average(m.power[k].acc[i], f.record.power[k][i].avg);
            m.power[k].avg[i] = f.result(m.power[k].acc[i]);
        }
    }
}

// Effective apparent power of a three-phase four-wire system (IEEE 1459):
//   Ve^2 = (3 (Va^2 + Vb^2 + Vc^2) + Vab^2 + Vbc^2 + Vca^2) / 18
//   Ie^2 = Se^2 / (9 Ve^2)             (from Se = 3 Ve Ie)
// with the record's RMS voltages and total apparent power; the session
// means of Ve^2 and Ie^2 give the session's Se = 3 sqrt(Ve^2 Ie^2).
float foldEffectiveApparentPower(META_TREND_ENERGY& m, const TrendFold& f)
{
    const kova::KOVA_TREND_ENERGY& r = f.record;
    double squares[6];
    for (int j = 0; j < 6; ++j)
        squares[j] = r.voltage[j].avg * r.voltage[j].avg;
    const float ve2 =
        static_cast<float>((3.0 * (squares[0] + squares[1] + squares[2]) + squares[3] + squares[4] + squares[5]) / 18.0);
    const float se = r.power[POWER_APPARENT][3].avg;
    const float ie2 = ve2 > 0.0f ? static_cast<float>(double(se) * se / (9.0 * ve2)) : 0.0f;
    f.average(m.effectiveVoltageSquare.acc, ve2);
    m.effectiveVoltageSquare.avg = f.result(m.effectiveVoltageSquare.acc);
    f.average(m.effectiveCurrentSquare.acc, ie2);
    m.effectiveCurrentSquare.avg = f.result(m.effectiveCurrentSquare.acc);
    return 3.0f * std::sqrt(m.effectiveVoltageSquare.avg * m.effectiveCurrentSquare.avg);
}

// A phase's session apparent power is the product of its session RMS
// voltage and current. The total is the sum of the phases, or with three
// phases in use the effective apparent power.
void foldApparentPower(META_TREND_ENERGY& m, const TrendFold& f)
{
    float* apparent = m.power[POWER_APPARENT].avg;
    apparent[3] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        apparent[i] = m.voltage[i].avg * m.current[i].avg;
        if (!std::isnan(apparent[i]))
            apparent[3] += apparent[i];
    }
    if (f.context.phaseCount == 3)
        apparent[3] = foldEffectiveApparentPower(m, f);
}

// Non-active power N = sqrt(S^2 - P^2) (infinite when S or P is), and the
// fundamental apparent power S1 = sqrt(P1^2 + Q1^2).
void deriveNonActiveAndFundamentalApparent(META_TREND_ENERGY& m, int i)
{
    const float s = m.power[POWER_APPARENT].avg[i];
    const float p = m.power[POWER_ACTIVE].avg[i];
    float n;
    if (std::isinf(s) || std::isinf(p)) {
        n = INF;
    } else {
        const float n2 = s * s - p * p;
        n = std::isfinite(n2) ? std::sqrt(std::max(n2, 0.0f)) : n2;
    }
    m.power[POWER_NON_ACTIVE].avg[i] = n;

    const float p1 = m.power[POWER_FUNDAMENTAL_ACTIVE].avg[i];
    const float q1 = m.power[POWER_FUNDAMENTAL_REACTIVE].avg[i];
    const float sum = p1 * p1 + q1 * q1;
    m.power[POWER_FUNDAMENTAL_APPARENT].avg[i] = std::isfinite(sum) ? std::sqrt(sum) : sum;
}

// Extremes of the records' power factors (PF with the sign of P, DPF with
// the sign of P1), and the session PF = P / S and DPF = P1 / S1 of the
// session means, above the phase's power threshold only.
void foldPowerFactors(META_TREND_ENERGY& m, const TrendFold& f, int i)
{
    const kova::KOVA_TREND_ENERGY& r = f.record;
    const kova::KOVA_MIN_MAX_AVG& pf = r.power[TREND_POWER_FACTOR_GROUP][i];
    const kova::KOVA_MIN_MAX_AVG& dpf = r.power[TREND_DISPLACEMENT_POWER_FACTOR_GROUP][i];
    const float threshold = f.context.powerThresholds[i];
    updateMinMaxPf(m.powerFactor[i], pf, r.power[POWER_ACTIVE][i], dpf, r.end);
    m.powerFactor[i].avg = powerFactorOf(m.power[POWER_ACTIVE].avg[i], m.power[POWER_APPARENT].avg[i], threshold);
    updateMinMaxPf(m.displacementPowerFactor[i], dpf, r.power[POWER_FUNDAMENTAL_ACTIVE][i], dpf, r.end);
    m.displacementPowerFactor[i].avg = powerFactorOf(m.power[POWER_FUNDAMENTAL_ACTIVE].avg[i],
                                                     m.power[POWER_FUNDAMENTAL_APPARENT].avg[i], threshold);
}

// Energies are sums over the records: active, apparent and non-active per
// phase (the record holds them phase-major), consumed and supplied active
// energy of the total.
void foldEnergies(META_TREND_ENERGY& m, const TrendFold& f)
{
    META_ENERGY_PHASES* energies[3] = {&m.activeEnergy, &m.apparentEnergy, &m.nonActiveEnergy};
    for (int e = 0; e < 3; ++e) {
        for (int i = 0; i < PHASE_COUNT_WITH_TOTAL; ++i) {
            f.sum(energies[e]->acc[i], f.record.energy[e * PHASE_COUNT_WITH_TOTAL + i]);
            energies[e]->value[i] = f.result(energies[e]->acc[i]);
        }
    }
    f.sum(m.consumedActiveEnergy.acc, f.record.consumedActiveEnergy);
    m.consumedActiveEnergy.value = f.result(m.consumedActiveEnergy.acc);
    f.sum(m.suppliedActiveEnergy.acc, f.record.suppliedActiveEnergy);
    m.suppliedActiveEnergy.value = f.result(m.suppliedActiveEnergy.acc);
}

} // namespace

// The order matters: the THD is normalised by the session RMS values just
// folded, and apparent power, non-active power and power factors derive
// from the session means of the step before them.
void updateTrendMetaData(META_TREND_ENERGY& m, const kova::KOVA_TREND_ENERGY& r, const TrendStatisticsContext& context)
{
    const TrendFold fold = startTrendFold(m, r, context);
    foldVoltagesAndCurrents(m, fold);
    foldThd(m, fold);
    updateMinMaxAvg(m.frequency, r.frequency, r.end, fold.weight, fold.duration, fold.sessionLength, fold.gaps);
    foldAveragedPowers(m, fold);
    foldApparentPower(m, fold);
    for (int i = 0; i < PHASE_COUNT_WITH_TOTAL; ++i) {
        deriveNonActiveAndFundamentalApparent(m, i);
        foldPowerFactors(m, fold, i);
    }
    foldEnergies(m, fold);
    for (int a = 0; a < 2; ++a)
        updateMinMaxAvg(m.aux[a], r.aux[a], r.end, fold.weight, fold.duration, fold.sessionLength, fold.gaps);
}

void updateDemandMetaData(META_DEMAND_ENERGY& m, const kova::KOVA_DEMAND_ENERGY& r)
{
    takeRecordTimes(m, r);

    const kova::KOVA_DATE_TIME d = r.end - r.begin;
    const kova::KOVA_DATE_TIME total = r.end - m.start;

    accumulateSample(m.acc, r.consumedActiveEnergy, d);
    m.energy = accumulatedResult(m.acc, total, m.gapDuration);

    const kova::KOVA_DATE_TIME nominal{r.interval, 0u};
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
