#pragma once

// The 320-point overview of a whole session, kept in a META_TREND_OVERVIEW
// record that the object works on but does not own. The channels follow the
// study type: total active power and total power factor for an energy
// study, the three phase currents for a load study.

#include "session/decimationbase.h"
#include "session/sessionstructures.h"

#include <QObject>

namespace storage {

// The overview keeps no positions of its extremes.
struct WITHOUT_MIN_MAX_POSITIONS
{
};

using MetaTrendOverviewDecimation =
    model::DecimationBase<kova::KOVA_TREND_ENERGY, session::TREND_OVERVIEW_POINT, session::TREND_OVERVIEW_COUNTERS,
                          WITHOUT_MIN_MAX_POSITIONS, session::TREND_OVERVIEW_POINT_COUNT>;

class MetaTrendOverview : public QObject, public MetaTrendOverviewDecimation
{
    Q_OBJECT
public:
    typedef MetaTrendOverviewDecimation BASE_DecimationBase_OF_MetaTrendOverview;

    static constexpr uint32_t STUDY_TYPE_ENERGY = kova::STUDY_TYPE_ENERGY;
    static constexpr uint32_t STUDY_TYPE_LOAD = kova::STUDY_TYPE_LOAD;

    // Binds to the record and clears it (energy study).
    explicit MetaTrendOverview(session::META_TREND_OVERVIEW* record, QObject* parent = nullptr);

    void reset(unsigned studyType);

    // Moves the overview's time on from `from` to `to` without a value, so
    // that its time axis starts at a session's start rather than at its
    // first record.
    void addEmptySpan(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to, nivra::IntervalSec interval);

protected:
    void resetSample(session::TREND_OVERVIEW_POINT& s) override;
    void convertSample(session::TREND_OVERVIEW_POINT& s) override;
    void setSample(session::TREND_OVERVIEW_POINT& s, const kova::KOVA_TREND_ENERGY& raw) override;
    void addSample(session::TREND_OVERVIEW_POINT& acc, const session::TREND_OVERVIEW_POINT& s, float weight) override;
    void averageSample(session::TREND_OVERVIEW_POINT& acc, const session::TREND_OVERVIEW_COUNTERS& c) override;
    void copySample(session::TREND_OVERVIEW_POINT& dst, const session::TREND_OVERVIEW_POINT& src) override;
    void resetMinMax(WITHOUT_MIN_MAX_POSITIONS& m) override;
    void setMinMax(WITHOUT_MIN_MAX_POSITIONS& m, int position, const session::TREND_OVERVIEW_POINT& point) override;
    void resetCounters(session::TREND_OVERVIEW_COUNTERS& c) override;
    void incrementCounters(session::TREND_OVERVIEW_COUNTERS& c, const session::TREND_OVERVIEW_POINT& s,
                           float weight) override;

private:
    uint32_t* m_studyType;
};

} // namespace storage
