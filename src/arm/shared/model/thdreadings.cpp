/*
 * Holds the distortion readings as two groups of three phases, one for voltage and one for
 * current. Both update paths first make sure the readings exist, then change them, and align the
 * groups last.
 */
#include "model/thdreadings.h"

#include "kova/kovastructures.h"
#include "model/readingvalues.h"

namespace model {

ThdReadings::ThdReadings() = default;

ThdReadings::~ThdReadings() = default;

void ThdReadings::createReadings()
{
    // Steps through the enum by number, so a value inserted between these two ends would be
    // created and updated here as well.
    for (int r = READING_THD_V_A; r <= READING_THD_I_C; ++r)
        createAndInsertReading(static_cast<READING>(r));
    fillGroup(m_voltageThd, {READING_THD_V_A, READING_THD_V_B, READING_THD_V_C});
    fillGroup(m_currentThd, {READING_THD_I_A, READING_THD_I_B, READING_THD_I_C});
}

void ThdReadings::updateValues(const kova::KOVA_METERS_ENERGY& record)
{
    ensureReadingsCreated();
    for (int r = READING_THD_V_A; r <= READING_THD_I_C; ++r)
        updateReadingValue(static_cast<READING>(r), getReadingValue(static_cast<READING>(r), record));
    alignGroups();
}

void ThdReadings::updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    ensureReadingsCreated();
    updateAllRangesFromCatalogue(configuration, probes);
    alignGroups();
}

void ThdReadings::alignGroups()
{
    m_voltageThd.alignRangesAndPrefixes();
    m_currentThd.alignRangesAndPrefixes();
}

} // namespace model
