/*
 * Shows a session's demand record as two readings, the consumed energy as a plain value and the
 * largest total power as a maximum with its time.
 */
#include "model/readings/sessiondemandreadings.h"

namespace model {

SessionDemandReadings::SessionDemandReadings() = default;

SessionDemandReadings::~SessionDemandReadings() = default;

void SessionDemandReadings::createReadings()
{
    createAndInsertReading(READING_CONSUMED_ACTIVE_ENERGY, CONTAINER_VALUE);
    createAndInsertReading(READING_kW_Total, CONTAINER_MAX);
}

void SessionDemandReadings::updateValues(const session::META_DEMAND_ENERGY& meta)
{
    ensureReadingsCreated();
    updateReadingValue(READING_CONSUMED_ACTIVE_ENERGY, meta.energy, CONTAINER_VALUE);
    // The container kinds here must match those in createReadings(), since reading and kind
    // together select the entry.
    updateReadingValue(READING_kW_Total, meta.maxDemand.value, meta.maxDemand.time, CONTAINER_MAX);
}

void SessionDemandReadings::updateRanges(const kova::KOVA_DSP_CONFIG& configuration,
                                         const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    ensureReadingsCreated();
    updateAllReadingRanges(configuration, probes);
}

} // namespace model
