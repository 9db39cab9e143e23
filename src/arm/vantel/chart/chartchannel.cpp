/*
 * Builds a curve's defaults and derives its three colours from one channel colour.
 */
#include "chart/chartchannel.h"

#include "model/measurementchannel.h"

namespace chart {

ChartChannel::ChartChannel()
    : name(QStringLiteral("???"))
    , colour(Qt::black)
    , colour2(Qt::lightGray)
    , colour3(Qt::lightGray)
    , nominal(0.0f)
    , rangeFactor(10.0f)
    , reading(model::READING_GUARD)
    , channel(model::CHANNEL_NONE)
{
}

void ChartChannel::setColours(const model::MeasurementChannel& measurementChannel)
{
    colour.setNamedColor(measurementChannel.getColor());
    colour2 = colour;
    colour2.setAlpha(191);
    // Averages each component with 255, so red 100 becomes 177; the alpha of 191 is set afresh and
    // not taken from `colour`.
    colour3 = QColor((colour.red() + 255) / 2, (colour.green() + 255) / 2, (colour.blue() + 255) / 2, 191);
}

} // namespace chart
