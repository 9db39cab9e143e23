/*
 * Turns the powers of the live records into running energies and shows them as readings.
 * updateValues() weights each power with the live interval, adds it to the state in m_accumulation
 * together with the time it covers, and copies the sums into the readings before the groups are
 * aligned. Time between records that no record covers is collected apart and handed to each sum,
 * which decides from it whether it can be shown. reset() empties that state and reads the interval
 * again; createReadings() ends with it.
 */
#include "model/readings/energyreadings.h"
#include "model/buffers/ipcbuffers.h"

#include "kova/kovastructures.h"
#include "model/buffers/modelbuffer.h"
#include "model/measurementreading.h"
#include "nivra/logging.h"
#include "session/kovadatetimearithmetic.h"
#include "session/sessionstatistics.h"

#include <QMutexLocker>

#include <cmath>

namespace model {

namespace {

// The configuration counts the live interval in steps of this length, so a setting of 5 means 1000
// ms.
constexpr uint32_t LIVE_INTERVAL_UNIT_MS = 200;

// Splits into whole seconds and the rest in microseconds: 1200 ms becomes {1, 200000}.
kova::KOVA_DATE_TIME millisecondsAsDuration(uint32_t milliseconds)
{
    return kova::KOVA_DATE_TIME{milliseconds / 1000u, (milliseconds % 1000u) * 1000u};
}

// The power of one record over one live interval, in hours.
float energyIncrement(float power, uint32_t intervalMs)
{
    // The product is formed in double and narrowed once at the end. A power of 1800 over 1000 ms
    // gives 0.5; a NaN power gives a NaN increment.
    return static_cast<float>(double(power) * (double(intervalMs) / 1000.0) / 3600.0);
}

// Adds `increment` to the energy's state and shows the result: the sum
// while the invalid time stays below the limit.
void accumulate(float& value, session::META_ACCUMULATOR& state, float increment, const kova::KOVA_DATE_TIME& duration,
                const kova::KOVA_DATE_TIME& elapsed, const kova::KOVA_DATE_TIME& missing)
{
    // The sample enters the state first, so the result below already includes it.
    session::accumulateSample(state, increment, duration);
    value = session::accumulatedResult(state, elapsed, missing);
}

} // namespace

// The interval stays 0 until reset() has run, and with 0 each finite power would add no energy.
EnergyReadings::EnergyReadings() : m_accumulation(session::DEFAULT_META_TREND_ENERGY), m_liveIntervalMs(0) { }

EnergyReadings::~EnergyReadings() = default;

void EnergyReadings::createReadings()
{
    // Walks the enumerators by number, both ends included, so the energy readings must stay
    // consecutive in READING.
    for (int r = READING_ACTIVE_ENERGY_A; r <= READING_SUPPLIED_ACTIVE_ENERGY; ++r)
        createAndInsertReading(static_cast<READING>(r));
    fillGroup(m_activeEnergy, {READING_ACTIVE_ENERGY_A, READING_ACTIVE_ENERGY_B, READING_ACTIVE_ENERGY_C,
                               READING_ACTIVE_ENERGY_TOTAL});
    fillGroup(m_apparentEnergy, {READING_APPARENT_ENERGY_A, READING_APPARENT_ENERGY_B, READING_APPARENT_ENERGY_C,
                                 READING_APPARENT_ENERGY_TOTAL});
    fillGroup(m_nonActiveEnergy, {READING_NON_ACTIVE_ENERGY_A, READING_NON_ACTIVE_ENERGY_B,
                                  READING_NON_ACTIVE_ENERGY_C, READING_NON_ACTIVE_ENERGY_TOTAL});
    fillGroup(m_consumedSupplied, {READING_CONSUMED_ACTIVE_ENERGY, READING_SUPPLIED_ACTIVE_ENERGY});
    // The interval must be known before the first sample.
    reset();
}

void EnergyReadings::updateValues(const kova::KOVA_METERS_ENERGY& record)
{
    ensureReadingsCreated();
    session::META_TREND_ENERGY& m = m_accumulation;
    const kova::KOVA_DATE_TIME& t = record.timestamp;
    const kova::KOVA_DATE_TIME interval = millisecondsAsDuration(m_liveIntervalMs);

    kova::KOVA_DATE_TIME duration;
    // The default start time marks an accumulation without records. The first record then moves
    // the start back by one interval, so a stamp of 10 s with a 1 s interval gives a start of 9 s
    // and a duration of 1 s.
    if (m.start == kova::DEFAULT_NIVRA_DATE_TIME) {
        m.start = t - interval;
        duration = t - m.start;
    } else {
        // With a 1 s interval, a gap of 3 s has an excess of 2 s: that goes to gapDuration and the
        // record counts for 1 s. A gap of 1.8 s is taken as jitter and becomes the record's
        // duration as a whole.
        const kova::KOVA_DATE_TIME gap = t - m.end;
        const kova::KOVA_DATE_TIME excess = gap - interval;
        // Only a gap of more than two intervals leaves records missing; the
        // record itself still covers one interval.
        if (session::isLaterThan(excess, interval)) {
            m.gapDuration += excess;
            duration = interval;
        } else {
            duration = gap;
        }
    }
    const kova::KOVA_DATE_TIME elapsed = t - m.start;
    // The end may move only now, because the gap above is measured from the previous record's
    // stamp.
    m.end = t;

    // This table and the next are paired by index, so both must list the kinds in the same order.
    session::META_ENERGY_PHASES* const energies[] = {&m.activeEnergy, &m.apparentEnergy, &m.nonActiveEnergy};
    const float* const powers[] = {record.activePower, record.apparentPower, record.nonActivePower};
    for (int k = 0; k < session::PHASE_COUNT_WITH_TOTAL; ++k) {
        for (int kind = 0; kind < 3; ++kind) {
            accumulate(energies[kind]->value[k], energies[kind]->acc[k], energyIncrement(powers[kind][k], m_liveIntervalMs),
                       duration, elapsed, m.gapDuration);
        }
    }

    // Energy taken from the grid counts as consumed, energy fed back as
    // supplied (negative); an unknown total power leaves both unknown.
    const float totalPower = record.activePower[3];
    const float totalIncrement = energyIncrement(totalPower, m_liveIntervalMs);
    // Both start with the full increment and one is then zeroed. The zero is still accumulated
    // with its duration, so both sums cover the same time. NaN fails both comparisons and stays in
    // both.
    float consumed = totalIncrement;
    float supplied = totalIncrement;
    if (totalPower >= 0.0f)
        supplied = 0.0f;
    else if (totalPower < 0.0f)
        consumed = 0.0f;
    accumulate(m.consumedActiveEnergy.value, m.consumedActiveEnergy.acc, consumed, duration, elapsed, m.gapDuration);
    accumulate(m.suppliedActiveEnergy.value, m.suppliedActiveEnergy.acc, supplied, duration, elapsed, m.gapDuration);

    // Index 3 is the total, so in READING it must directly follow phases A, B and C.
    for (int k = 0; k < session::PHASE_COUNT_WITH_TOTAL; ++k)
        updateReadingValue(static_cast<READING>(READING_ACTIVE_ENERGY_A + k), m.activeEnergy.value[k]);
    for (int k = 0; k < session::PHASE_COUNT_WITH_TOTAL; ++k)
        updateReadingValue(static_cast<READING>(READING_APPARENT_ENERGY_A + k), m.apparentEnergy.value[k]);
    for (int k = 0; k < session::PHASE_COUNT_WITH_TOTAL; ++k)
        updateReadingValue(static_cast<READING>(READING_NON_ACTIVE_ENERGY_A + k), m.nonActiveEnergy.value[k]);
    updateReadingValue(READING_CONSUMED_ACTIVE_ENERGY, m.consumedActiveEnergy.value);
    updateReadingValue(READING_SUPPLIED_ACTIVE_ENERGY, m.suppliedActiveEnergy.value);
    // Alignment comes last so that it sees the complete set of new values.
    alignGroups();
}

void EnergyReadings::updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    ensureReadingsCreated();
    updateAllRangesFromCatalogue(configuration, probes);
    alignGroups();
}

void EnergyReadings::reset()
{
    // This also restores the default start time, which makes the next record take the first-record
    // path in updateValues().
    m_accumulation = session::DEFAULT_META_TREND_ENERGY;
    const DspConfigBuffer* buffer = DspConfigBuffer::getInstance();
    if (buffer != nullptr) {
        m_liveIntervalMs = LIVE_INTERVAL_UNIT_MS * buffer->getData().liveInterval;
    } else {
        m_liveIntervalMs = DEFAULT_LIVE_INTERVAL_MS;
        NLOG_WARN(nivra::loggers::READING_CONTAINER,
                  "No buffered DSP configuration when resetting the energy, using the "
                  "default live data interval of "
                      << DEFAULT_LIVE_INTERVAL_MS << " ms.");
    }

    QMutexLocker lock(&mutex());
    for (MeasurementReading* reading : readings())
        reading->setValue(0.0f, true);
}

// After a single record this spans one live interval, because the start lies that far before the
// first stamp.
int EnergyReadings::getDurationSec() const
{
    return kova::secsBetween(m_accumulation.start, m_accumulation.end);
}

void EnergyReadings::alignGroups()
{
    m_activeEnergy.alignRangesAndPrefixes();
    m_apparentEnergy.alignRangesAndPrefixes();
    m_nonActiveEnergy.alignRangesAndPrefixes();
    m_consumedSupplied.alignRangesAndPrefixes();
}

} // namespace model
