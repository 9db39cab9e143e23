/*
 * Derives reading ids by adding an offset to a first id, so one implementation serves several runs
 * of power readings. Both update methods create the readings on first use, write the values or
 * ranges, and align the two groups last.
 */
#include "model/powerreadingsbase.h"

#include "kova/kovastructures.h"
#include "model/readingvalues.h"

namespace model {

PowerReadingsBase::PowerReadingsBase(READING firstPower, READING firstPowerFactor)
    : m_firstPower(firstPower)
    , m_firstPowerFactor(firstPowerFactor)
{
}

PowerReadingsBase::~PowerReadingsBase() = default;

// Inserts the readings before filling the groups, because fillGroup() skips those the container
// does not hold yet.
void PowerReadingsBase::createReadings()
{
    for (int i = 0; i < POWER_COUNT; ++i)
        createAndInsertReading(power(i));
    for (int k = 0; k < PHASES_WITH_TOTAL; ++k)
        createAndInsertReading(powerFactor(k));
    // Powers run A, B, C, total within each kind.
    fillGroup(m_phases, {power(0), power(1), power(2), power(4), power(5), power(6), power(8), power(9), power(10)});
    // The total is the fourth entry of each kind, hence offsets 3, 7 and 11.
    fillGroup(m_totals, {power(3), power(7), power(11)});
}

void PowerReadingsBase::updateValues(const kova::KOVA_METERS_ENERGY& record)
{
    ensureReadingsCreated();
    for (int i = 0; i < POWER_COUNT; ++i)
        updateReadingValue(power(i), getReadingValue(power(i), record));
    // The value's sign tells the direction of the active power, the symbol
    // the inductive or capacitive character of the load.
    for (int k = 0; k < PHASES_WITH_TOTAL; ++k)
        updateReadingValueAndSymbol(powerFactor(k), getReadingValue(powerFactor(k), record),
                                    getReadingSymbol(powerFactor(k), record));
    // Runs after the values are written, since the common range and prefix are computed from them.
    alignGroups();
}

void PowerReadingsBase::updateRanges(const kova::KOVA_DSP_CONFIG& configuration,
                                     const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    ensureReadingsCreated();
    updateAllRangesFromCatalogue(configuration, probes);
    // The catalogue sets each range separately, so the groups need a common one again.
    alignGroups();
}

void PowerReadingsBase::alignGroups()
{
    m_phases.alignRangesAndPrefixes();
    m_totals.alignRangesAndPrefixes();
}

} // namespace model
