/*
 * Turns the extremes of a chart's curves into one value range and puts it on the widgets. A
 * RangeSearch serves one run: it takes each curve through offer, then fits the joined limits in
 * finish, which tells whether the range changed. ChartRange hands its limits to axis, plot and
 * pointers together, so that labels and grid lines match. The last negative minimum belongs to the
 * caller and so outlives a run.
 */
#include "charts/chartrange.h"

#include "chart/chartscale.h"
#include "chart/chartsettings.h"
#include "charts/liveplotwidget.h"
#include "charts/plotpointerswidget.h"
#include "charts/yaxiswidget.h"
#include "kova/kovastructures.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelclassbuffer.h"
#include "model/measured.h"
#include "model/measurementtype.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "session/loggingsession.h"
#include "thread/lockguard.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nivra_ui {

namespace {

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

int signModeOf(const chart::ChartSettings& settings)
{
    return settings.getMeasurementType() ? settings.getMeasurementType()->getSignMode() : 0;
}

// A limit that stays not a number has not changed either.
bool sameLimit(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Clears the old labels and grid lines, so addValue must come afterwards or its additions would be
// lost.
void setRanges(YAxisWidget* axis, LivePlotWidget* plot, PlotPointersWidget* pointers, float minimum, float maximum)
{
    axis->setRange(minimum, maximum);
    plot->setRange(minimum, maximum);
    if (pointers)
        pointers->setRange(minimum, maximum);
    axis->clearLabels();
    plot->clearHorizontalGridLines();
}

void addValue(YAxisWidget* axis, LivePlotWidget* plot, float value)
{
    axis->addLabel(value);
    plot->addHorizontalGridLine(value);
}

} // namespace

ChartRange::ChartRange()
{
    clear();
}

void ChartRange::clear()
{
    valid = false;
    minimum = quarter = middle = threeQuarter = maximum = 0.0f;
}

// Splits the range at its midpoints: 0 to 100 gives 25, 50 and 75. The quarters are computed for a
// paired chart too, but shown only when it is alone.
void ChartRange::applyTop(YAxisWidget* axis, LivePlotWidget* plot, PlotPointersWidget* pointers, bool alone)
{
    middle = (minimum + maximum) / 2.0f;
    quarter = (minimum + middle) / 2.0f;
    threeQuarter = (maximum + middle) / 2.0f;
    setRanges(axis, plot, pointers, minimum, maximum);
    addValue(axis, plot, minimum);
    if (alone)
        addValue(axis, plot, quarter);
    addValue(axis, plot, middle);
    if (alone)
        addValue(axis, plot, threeQuarter);
    addValue(axis, plot, maximum);
    plot->update();
}

// Leaves quarter and threeQuarter as they were, since the three labels do not use them.
void ChartRange::applyBottom(YAxisWidget* axis, LivePlotWidget* plot, PlotPointersWidget* pointers)
{
    middle = minimum + (maximum - minimum) * 0.5f;
    setRanges(axis, plot, pointers, minimum, maximum);
    addValue(axis, plot, minimum);
    addValue(axis, plot, middle);
    addValue(axis, plot, maximum);
    plot->update();
}

// Keeps references to all four arguments, so they must outlive the search. Until a curve joins,
// the span is the first curve's range factor.
RangeSearch::RangeSearch(const chart::ChartSettings& settings, float& lastNegativeMinimum,
                         const kova::KOVA_DSP_CONFIG& dsp, const kova::KOVA_DSP_PROBE_CONFIG& probes)
    : m_settings(settings)
    , m_lastNegativeMinimum(lastNegativeMinimum)
    , m_dsp(dsp)
    , m_probes(probes)
    , m_span(settings.getFirstRangeFactor())
    , m_totalMin(NOT_A_NUMBER)
    , m_totalMax(NOT_A_NUMBER)
    , m_joined(false)
    , m_found(false)
{ }

bool RangeSearch::offer(model::READING reading, bool found, float curveMin, float curveMax)
{
    // A minimum that is not a number passes the check untouched.
    if (!checkNegativeMinimum(curveMin, curveMax) || !found)
        return false;
    m_found = true;
    // A found curve without numeric extremes sets m_found but joins nothing; if no other curve
    // joins, finish fits the incoming limits as if they were data.
    if (!std::isnan(curveMin) && !std::isnan(curveMax))
        join(curveMin, curveMax,
             chart::getMinimumSpan(m_dsp, m_probes, model::Measured::getMeasurementTypeId(reading, true)));
    return true;
}

bool RangeSearch::checkNegativeMinimum(float& curveMin, float curveMax)
{
    if (!(curveMin < 0.0f) || signModeOf(m_settings) != 0)
        return true;
    // A difference within 0.00001 of the smaller magnitude counts as the same value: after -5, a
    // minimum of -5.00003 is not logged again.
    const float last = m_lastNegativeMinimum;
    if (std::isnan(last) || std::fabs(last - curveMin) > 0.00001f * std::min(std::fabs(last), std::fabs(curveMin))) {
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "In chart " << m_settings.getTitle() << " min is negative: " << curveMin
                                                         << ". There should be no negative values.");
        m_lastNegativeMinimum = curveMin;
    }
    // Extremes of -3 and 10 become 0 and 10, while -3 and -1 drop the curve.
    if (curveMax >= 0.0f) {
        curveMin = 0.0f;
        return true;
    }
    return false;
}

void RangeSearch::join(float curveMin, float curveMax, float minimumSpan)
{
    // The order of offers matters: the first curve to join sets the span, and later ones only
    // widen the limits.
    if (!m_joined) {
        m_totalMin = curveMin;
        m_totalMax = curveMax;
        m_span = minimumSpan;
        m_joined = true;
        return;
    }
    m_totalMin = std::min(m_totalMin, curveMin);
    m_totalMax = std::max(m_totalMax, curveMax);
}

bool RangeSearch::finish(float& minimum, float& maximum, bool& valid, bool stacked) const
{
    const bool found = m_found;
    // Saved before computeYRange overwrites them, for the comparison at the end. When no curve was
    // found, the new range lies around the first nominal value.
    const float incomingMin = minimum;
    const float incomingMax = maximum;
    const bool wasValid = valid;
    if (found && m_joined) {
        minimum = m_totalMin;
        maximum = m_totalMax;
    }
    chart::computeYRange(minimum, maximum, found, m_settings.getFirstNominal(), m_span,
                         m_settings.getScaleMarginPercent(), m_settings.getChart(), signModeOf(m_settings), stacked);
    valid = true;
    return !wasValid || !sameLimit(minimum, incomingMin) || !sameLimit(maximum, incomingMax);
}

// Copies both configurations out while the class lock is held, so the caller can use them
// afterwards without it.
void RangeSearch::sessionConfiguration(kova::KOVA_DSP_CONFIG& dsp, kova::KOVA_DSP_PROBE_CONFIG& probes)
{
    thread::LockGuard guard(model::LoggingSessionBuffer::getClassLock());
    const model::LoggingSessionBuffer* buffer = model::LoggingSessionBuffer::getInstance();
    dsp = buffer ? buffer->getData().getDspConfig() : kova::DEFAULT_DSP_CONFIG;
    probes = buffer ? buffer->getData().getProbeConfig() : kova::DEFAULT_DSP_PROBE_CONFIG;
}

} // namespace nivra_ui
