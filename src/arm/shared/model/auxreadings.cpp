/*
 * Keeps both auxiliary readings current: values come from a live record, ranges from the DSP and
 * probe configuration, and the group is aligned again after either update.
 */
#include "model/auxreadings.h"

#include "kova/kovastructures.h"
#include "model/readingvalues.h"

namespace model {

AuxReadings::AuxReadings() = default;

AuxReadings::~AuxReadings() = default;

void AuxReadings::createReadings()
{
    createAndInsertReading(READING_AUX_1);
    createAndInsertReading(READING_AUX_2);
}

void AuxReadings::updateValues(const kova::KOVA_METERS_ENERGY& record)
{
    ensureReadingsCreated();
    updateReadingValue(READING_AUX_1, getReadingValue(READING_AUX_1, record));
    updateReadingValue(READING_AUX_2, getReadingValue(READING_AUX_2, record));
    // Aligned once, after both values are in, so that the group never mixes a new value with an
    // old one.
    m_group.alignRangesAndPrefixes();
}

void AuxReadings::updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    ensureReadingsCreated();
    updateAllRangesFromCatalogue(configuration, probes);
    m_group.alignRangesAndPrefixes();
}

} // namespace model
