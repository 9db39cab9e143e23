/*
 * Keeps a chart's curves in a map sorted by reading and answers questions about title, nominal
 * value and pointers from it, the mode and the chart id. The separate computeYRange turns data
 * limits, or a centre and a span, into the axis range. Chart ids are plain numbers here and must
 * stay in step with the CHART values.
 */
#include "chart/chartsettings.h"

#include "chart/chartscale.h"
#include "model/measured.h"
#include "model/measurementchannel.h"
#include "model/measurementtype.h"
#include "widgets/channeltext.h"

namespace chart {

namespace {

const int CHART_COUNT = 24;

// The charts whose minima the history view can point at: the line-to-line
// voltage and current charts have none worth marking.
const bool MIN_POINTER[CHART_COUNT] = {true, true, true,  false, false, true, true, true, true, true, true, true,
                                       false, false, true, true, true, true, true, true, true, true, true, true};

bool isPowerFactorChart(int chart)
{
    return chart == 17 || chart == 18 || chart == 22 || chart == 23;
}

} // namespace

ChartSettings::ChartSettings(int chart, const model::MeasurementType* type, int mode, int lineWidth,
                             int scaleMarginPercent, int plotMargin)
    : m_chart(chart)
    , m_type(type)
    , m_mode(mode)
    , m_lineWidth(lineWidth)
    , m_scaleMarginPercent(scaleMarginPercent)
    , m_plotMargin(plotMargin)
{
}

ChartSettings::~ChartSettings() = default;

QString ChartSettings::getTitle() const
{
    // upperBound finds the first key above 2: key 3 means the line voltages, while a later key or
    // none, as in an empty chart, means the phase voltages.
    if (m_chart == 2) {
        // The voltage chart shows either the phase or the line voltages.
        const auto next = m_channels.upperBound(static_cast<model::READING>(2));
        const bool lineToLine = next != m_channels.end() && next.key() == 3;
        return nivra_ui::typeText(lineToLine ? model::Measured::VOLTAGE_P_P : model::Measured::VOLTAGE_P_N);
    }
    return m_type ? nivra_ui::typeText(*m_type) : QString();
}

bool ChartSettings::hasMinPointer() const
{
    // The bounds test must precede the lookup, as CHART_NONE, 24, lies past the table.
    return m_mode == 1 && m_chart >= 0 && m_chart < CHART_COUNT && MIN_POINTER[m_chart];
}

bool ChartSettings::hasMaxPointer() const
{
    return m_mode == 1 && m_chart >= 0 && m_chart < CHART_COUNT;
}

// The first curve is the one with the lowest key, not the one added first, as QMap sorts its keys.
float ChartSettings::getFirstNominal() const
{
    return m_channels.isEmpty() ? 0.0f : m_channels.first().nominal;
}

float ChartSettings::getFirstRangeFactor() const
{
    return m_channels.isEmpty() ? 10.0f : m_channels.first().rangeFactor;
}

ChartChannel ChartSettings::getChannel(model::READING key) const
{
    return m_channels.value(key, ChartChannel());
}

// Only name and colours change; nominal, range factor and reading stay as they were set.
void ChartSettings::setChannel(model::READING key, const model::MeasurementChannel& channel)
{
    const auto it = m_channels.find(key);
    if (it == m_channels.end())
        return;
    it->name = nivra_ui::channelText(channel);
    it->setColours(channel);
}

void computeYRange(float& min, float& max, bool fromData, float centre, float span, int scaleMarginPercent, int chart,
                   int signMode, bool stacked)
{
    if (isPowerFactorChart(chart)) {
        min = -1.0f;
        max = 1.0f;
        return;
    }
    // Evaluated before min is overwritten, since in sign mode 1 the incoming minimum decides.
    const bool isSigned = signMode == 2 || (signMode == 1 && min < 0.0f);
    if (fromData) {
        computeNiceRange(min, max, span, stacked ? 2 : 1, scaleMarginPercent, isSigned);
        return;
    }
    min = centre - span / 2.0f;
    if (!isSigned && min < 0.0f)
        min = 0.0f;
    // Computed after the cut at zero to keep the full span: an unsigned centre of 2 with span 10
    // gives -3 to 7, then 0 to 10.
    max = min + span;
}

} // namespace chart
