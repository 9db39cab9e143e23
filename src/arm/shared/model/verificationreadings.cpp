/*
 * Keeps thirteen readings, twelve of them sorted into four groups of three phases. One table
 * drives both creation and value updates, and each update ends by aligning the groups again.
 */
#include "model/verificationreadings.h"

#include "kova/kovastructures.h"
#include "model/readingvalues.h"

namespace model {

namespace {
// In the order they are created and set.
const READING READINGS[] = {READING_V_AN, READING_V_BN, READING_V_CN, READING_V_AB, READING_V_BC,
                            READING_V_CA, READING_I_A,  READING_I_B,  READING_I_C,  READING_kW_A,
                            READING_kW_B, READING_kW_C, READING_FREQ};
} // namespace

VerificationReadings::VerificationReadings() = default;

VerificationReadings::~VerificationReadings() = default;

void VerificationReadings::createReadings()
{
    // A reading added to the table is created and updated without further edits, but joins a group
    // only if it is also listed in a fillGroup() call below. READING_FREQ is in none, so
    // alignGroups() does not reach it.
    for (READING r : READINGS)
        createAndInsertReading(r);
    fillGroup(m_phaseNeutral, {READING_V_AN, READING_V_BN, READING_V_CN});
    fillGroup(m_phasePhase, {READING_V_AB, READING_V_BC, READING_V_CA});
    fillGroup(m_current, {READING_I_A, READING_I_B, READING_I_C});
    fillGroup(m_activePower, {READING_kW_A, READING_kW_B, READING_kW_C});
}

void VerificationReadings::updateValues(const kova::KOVA_METERS_ENERGY& record)
{
    ensureReadingsCreated();
    for (READING r : READINGS)
        updateReadingValue(r, getReadingValue(r, record));
    alignGroups();
}

void VerificationReadings::updateRanges(const kova::KOVA_DSP_CONFIG& configuration,
                                        const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    ensureReadingsCreated();
    updateAllRangesFromCatalogue(configuration, probes);
    alignGroups();
}

void VerificationReadings::alignGroups()
{
    // Phase-neutral and phase-phase voltages are aligned apart, so neither group's range or prefix
    // is imposed on the other.
    m_phaseNeutral.alignRangesAndPrefixes();
    m_phasePhase.alignRangesAndPrefixes();
    m_current.alignRangesAndPrefixes();
    m_activePower.alignRangesAndPrefixes();
}

} // namespace model
