#pragma once

// A session's trend statistics as readings for the logger screens: minimum,
// maximum and average of each quantity with the times of the extremes, the
// three largest positive and negative power totals, and the accumulated
// energies. Readings of one quantity share a group, so they show with one
// range and unit prefix.

#include "model/measurementreadinggroup.h"
#include "model/minmaxavgreadingcontainer.h"
#include "session/sessionstructures.h"

namespace model {

class SessionTrendReadings : public MinMaxAvgReadingContainer<session::META_TREND_ENERGY>
{
public:
    static constexpr int GROUP_COUNT = 18;
    // Groups 1 to 14 hold measured quantities, 15 to 18 the energies.
    static constexpr int MEASURED_GROUP_COUNT = 14;

    SessionTrendReadings();
    ~SessionTrendReadings() override;

    void createReadings() override;
    void updateValues(const session::META_TREND_ENERGY& meta) override;
    void updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes) override;

    // Group 0 .. 17 in the order above.
    MeasurementReadingGroup& group(int index) { return m_groups[index]; }

private:
    void createMinMaxAvg(READING reading);
    void createMaxAvg(READING reading);
    void createAveragesAndTops(READING a, READING b, READING c, READING total);
    void createValues(READING first, int count);
    void setMinMaxAvg(READING reading, const session::META_MIN_MAX_AVG& record);
    void setMaxAvg(READING reading, const session::META_MIN_MAX_AVG& record);
    void setAveragesAndTops(READING a, READING b, READING c, READING total,
                            const session::META_TOP_MIN_MAX_AVG& record);
    void setMinMaxAvgWithSymbols(READING reading, const session::META_MIN_MAX_AVG_PF& record);
    // Puts the readings of `first` .. `first + count - 1` found in the given
    // kinds into the group.
    void fillGroup(int group, READING first, int count, std::initializer_list<CONTAINER> kinds);

    MeasurementReadingGroup m_groups[GROUP_COUNT];
};

} // namespace model
