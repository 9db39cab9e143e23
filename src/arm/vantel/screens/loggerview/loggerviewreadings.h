#pragma once

#include "model/readings/sessiondemandreadings.h"
#include "model/readings/sessiontrendreadings.h"

namespace session {
class LoggingSession;
}

namespace nivra_ui {

// The readings the logger view's pages show: the session's trend summary
// and its demand, each ranged after the session's configuration.
class LoggerViewReadings
{
public:
    model::SessionTrendReadings& trend() { return m_trend; }
    model::SessionDemandReadings& demand() { return m_demand; }

    void updateTrend(const session::LoggingSession& active);
    void updateDemand(const session::LoggingSession& active);
    // Both as for no session at all.
    void reset();
    // The session's total active energy, null but in an energy study.
    const model::MeasurementReading* totalEnergy(const session::LoggingSession& active);

private:
    model::SessionTrendReadings m_trend;
    model::SessionDemandReadings m_demand;
};

} // namespace nivra_ui
