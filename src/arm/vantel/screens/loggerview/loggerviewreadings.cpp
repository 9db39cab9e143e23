/*
 * Loads the trend and demand readings from a session, or from the defaults when there is none,
 * each under its own mutex. Ranges are set before values every time.
 */
#include "screens/loggerview/loggerviewreadings.h"

#include "session/loggingsession.h"

namespace nivra_ui {

void LoggerViewReadings::updateTrend(const session::LoggingSession& active)
{
    QMutexLocker lock(&m_trend.mutex());
    m_trend.updateRanges(active.getDspConfig(), &active.getProbeConfig());
    m_trend.updateValues(active.getMetaTrendEnergy());
}

void LoggerViewReadings::updateDemand(const session::LoggingSession& active)
{
    QMutexLocker lock(&m_demand.mutex());
    m_demand.updateRanges(active.getDspConfig(), &active.getProbeConfig());
    m_demand.updateValues(active.getMetaDemandEnergy());
}

void LoggerViewReadings::reset()
{
    {
        // The inner block releases the trend's mutex before the demand's is taken, so this method
        // does not hold both.
        QMutexLocker lock(&m_trend.mutex());
        m_trend.updateRanges(kova::DEFAULT_DSP_CONFIG, &kova::DEFAULT_DSP_PROBE_CONFIG);
        m_trend.updateValues(session::DEFAULT_META_TREND_ENERGY);
    }
    QMutexLocker lock(&m_demand.mutex());
    m_demand.updateRanges(kova::DEFAULT_DSP_CONFIG, &kova::DEFAULT_DSP_PROBE_CONFIG);
    m_demand.updateValues(session::DEFAULT_META_DEMAND_ENERGY);
}

// The pointer leads into m_trend, so updateTrend has to run first for the value to match `active`.
const model::MeasurementReading* LoggerViewReadings::totalEnergy(const session::LoggingSession& active)
{
    return active.getStudyType() == kova::STUDY_TYPE_ENERGY
               ? m_trend.getReading(model::READING_ACTIVE_ENERGY_TOTAL, model::CONTAINER_VALUE)
               : nullptr;
}

} // namespace nivra_ui
