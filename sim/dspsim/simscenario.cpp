/*
 * Computes the electrical values of a three-phase supply for a given sample number. The meters
 * method derives one consistent set from the nominal values, loads and ratios, and the trend and
 * demand methods build their period records on that set. Nothing is stored between calls, so
 * repeating a call with the same fields and arguments gives the same record.
 */
#include "dspsim/simscenario.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dspsim {

namespace {

// A zeroed record of a period of `interval` seconds that ends at `now`.
template <class Record> Record periodRecord(kova::KOVA_DATE_TIME now, uint32_t interval)
{
    Record r;
    std::memset(&r, 0, sizeof(r));
    r.end = now;
    // Expects now to be at least one interval after the epoch, as the unsigned subtraction would
    // otherwise wrap.
    r.begin = {now.seconds - interval, now.microseconds};
    r.interval = interval;
    return r;
}

} // namespace

float Scenario::wobble(uint32_t n, uint32_t c) const
{
    // Mixes seed, sample and channel with unsigned arithmetic, where wrapping is well defined. The
    // remainder runs from 0 to 2000, so 1500 becomes 0.5. Channel 0 serves the frequency, 1 to 3
    // the voltages and 4 to 6 the currents.
    uint32_t x = seed * 2654435761u ^ (n * 40503u + c * 97u + 1u);
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return float(x % 2001u) / 1000.0f - 1.0f;
}

kova::KOVA_METERS_ENERGY Scenario::meters(uint32_t n, kova::KOVA_DATE_TIME now) const
{
    kova::KOVA_METERS_ENERGY m;
    std::memset(&m, 0, sizeof(m));
    m.timestamp = now;
    m.frequency = nominalFrequency + 0.02f * wobble(n, 0);
    float total[8] = {};
    for (int p = 0; p < 3; ++p) {
        const float u = voltageRatio[p] * nominalVoltage * (1.0f + 0.005f * wobble(n, 1 + p));
        const float i = currentRatio[p] * loadCurrent[p] * (1.0f + 0.02f * wobble(n, 4 + p));
        m.voltage[p] = u;
        m.current[p] = i;
        m.thd[p] = voltageThd;
        m.thd[3 + p] = currentThd;
        const float s = u * i;
        const float pf = powerFactor[p];
        const float active = s * pf;
        m.activePower[p] = active;
        m.apparentPower[p] = s;
        // Rounding can push the difference slightly below zero when the power factor is near 1;
        // the clamp keeps the square root from giving NaN.
        m.nonActivePower[p] = std::sqrt(std::max(0.0f, s * s - active * active));
        m.powerFactor[p] = pf;
        // The fundamental carries all but the distortion of the current.
        const float fundamentalShare = 1.0f / std::sqrt(1.0f + (currentThd / 100.0f) * (currentThd / 100.0f));
        // At 8 percent distortion the share is about 0.9968, so a power factor of 0.95 becomes
        // about 0.953. A power factor of 1 would come out above 1, hence the limit.
        const float dpf = std::min(1.0f, pf / fundamentalShare);
        m.fundamentalApparentPower[p] = s * fundamentalShare;
        m.fundamentalActivePower[p] = s * fundamentalShare * dpf;
        m.fundamentalReactivePower[p] = s * fundamentalShare * std::sqrt(std::max(0.0f, 1.0f - dpf * dpf));
        m.displacementPowerFactor[p] = dpf;
        total[0] += m.activePower[p];
        total[1] += m.apparentPower[p];
        total[2] += m.nonActivePower[p];
        total[3] += m.fundamentalActivePower[p];
        total[4] += m.fundamentalApparentPower[p];
        total[5] += m.fundamentalReactivePower[p];
    }
    // Phase-to-phase voltages of a balanced system.
    for (int p = 0; p < 3; ++p)
        m.voltage[3 + p] = std::sqrt(3.0f) * 0.5f * (m.voltage[p] + m.voltage[(p + 1) % 3]);
    m.activePower[3] = total[0];
    m.apparentPower[3] = total[1];
    m.nonActivePower[3] = total[2];
    // The overall factor is the ratio of the sums, so heavier phases weigh more than in a plain
    // mean. Without any load it is 0 instead of a division by zero.
    m.powerFactor[3] = total[1] > 0 ? total[0] / total[1] : 0.0f;
    m.fundamentalActivePower[3] = total[3];
    m.fundamentalApparentPower[3] = total[4];
    m.fundamentalReactivePower[3] = total[5];
    m.displacementPowerFactor[3] = total[4] > 0 ? total[3] / total[4] : 0.0f;
    return m;
}

kova::KOVA_TREND_ENERGY Scenario::trend(uint32_t n, kova::KOVA_DATE_TIME now, uint32_t interval) const
{
    const kova::KOVA_METERS_ENERGY m = meters(n, now);
    kova::KOVA_TREND_ENERGY t = periodRecord<kova::KOVA_TREND_ENERGY>(now, interval);
    // The minimum and maximum are set 1 percent either side of the value, which itself serves as
    // the average.
    auto mma = [](float v) { return kova::KOVA_MIN_MAX_AVG{v * 0.99f, v * 1.01f, v}; };
    for (int i = 0; i < 6; ++i) {
        t.voltage[i] = mma(m.voltage[i]);
        t.thd[i] = mma(m.thd[i]);
    }
    for (int i = 0; i < 3; ++i)
        t.current[i] = mma(m.current[i]);
    t.frequency = mma(m.frequency);
    // The position in this list decides the row of the power table, so reordering it would move
    // values to other fields of the record.
    const float* groups[8] = {m.activePower, m.apparentPower, m.nonActivePower, m.fundamentalActivePower,
                              m.fundamentalApparentPower, m.fundamentalReactivePower, m.powerFactor,
                              m.displacementPowerFactor};
    for (int g = 0; g < 8; ++g)
        for (int p = 0; p < 4; ++p)
            t.power[g][p] = mma(groups[g][p]);
    // Energy is power held constant over the period: 6000 W for 60 s gives 100 Wh.
    const float hours = float(interval) / 3600.0f;
    for (int p = 0; p < 4; ++p) {
        t.energy[p] = m.activePower[p] * hours;
        t.energy[4 + p] = m.apparentPower[p] * hours;
        t.energy[8 + p] = m.nonActivePower[p] * hours;
    }
    // Index 3 is the sum of the phases, so this must follow the loop that fills it.
    t.consumedActiveEnergy = t.energy[3];
    return t;
}

kova::KOVA_DEMAND_ENERGY Scenario::demand(uint32_t n, kova::KOVA_DATE_TIME now, uint32_t interval) const
{
    const kova::KOVA_METERS_ENERGY m = meters(n, now);
    kova::KOVA_DEMAND_ENERGY d = periodRecord<kova::KOVA_DEMAND_ENERGY>(now, interval);
    for (int p = 0; p < 3; ++p) {
        d.values20[p] = m.current[p];
        d.values32[p] = m.current[p] * 1.05f;
    }
    for (int p = 0; p < 4; ++p) {
        d.values44[p] = m.activePower[p];
        d.values60[p] = m.apparentPower[p];
        d.values76[p] = m.nonActivePower[p];
    }
    // The same rule as for the trend energy, applied to the total power: 6000 W over 900 s gives
    // 1500 Wh.
    d.consumedActiveEnergy = m.activePower[3] * float(interval) / 3600.0f;
    return d;
}

} // namespace dspsim
