// A session's demand statistics as readings, made on first use.
#include "../livereadingfixture.h"
#include "model/measurementreadingtimestamped.h"
#include "model/readings/sessiondemandreadings.h"

using namespace model;

namespace {

class SessionDemandReadingsTest : public live_test::LiveReadingTest
{
};

} // namespace

TEST_F(SessionDemandReadingsTest, ReadingsAreMadeOnFirstUse)
{
    SessionDemandReadings demand;
    // Before the first update the lookup gives null, not a reading with an unknown value.
    EXPECT_EQ(demand.getReading(READING_kW_Total, CONTAINER_MAX), nullptr);
    session::META_DEMAND_ENERGY meta = session::DEFAULT_META_DEMAND_ENERGY;
    meta.energy = 12.5f;
    meta.maxDemand = session::SAMPLE{3.2f, kova::KOVA_DATE_TIME{4242u, 0u}};
    demand.updateValues(meta);
    EXPECT_EQ(demand.getReading(READING_CONSUMED_ACTIVE_ENERGY, CONTAINER_VALUE)->getValue(), 12.5f);
    // The maximum carries the time it occurred, so it must be the timestamped type; the assertion
    // below stops the test before a null would be dereferenced.
    auto* max = dynamic_cast<MeasurementReadingTimestamped*>(demand.getReading(READING_kW_Total, CONTAINER_MAX));
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->getValue(), 3.2f);
    EXPECT_EQ(max->getTimestamp(), (kova::KOVA_DATE_TIME{4242u, 0u}));
    // Still null after the update: demand has no average reading.
    EXPECT_EQ(demand.getReading(READING_kW_Total, CONTAINER_AVG), nullptr);
}
