/*
 * Feeds the history plot's drawing from the shared session overview instead of the history. Each
 * override looks the buffer up anew and has an answer for a missing one: no samples, not
 * computing, no valid point.
 */
#include "charts/overviewplotwidget.h"

#include "model/history/sessionoverviewbuffer.h"

#include <limits>

namespace nivra_ui {

OverviewPlotWidget::OverviewPlotWidget(QWidget* parent)
    : HistoryPlotWidget(parent)
{
}

OverviewPlotWidget::~OverviewPlotWidget() = default;

// Deliberately empty: the override suppresses the markers and leaves both lists untouched.
void OverviewPlotWidget::drawPointerMarkers(QPainter&, QList<PointerMarker>&, QList<PointerMarker>&)
{
}

// Validity is asked through the virtual isPointValid, so a subclass can turn further points into
// gaps.
kova::KOVA_MIN_MAX_AVG OverviewPlotWidget::getPlotPoint(model::READING reading, int index) const
{
    const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    // A point the session never reached holds no values: draw a gap.
    if (!overview || !isPointValid(reading, index)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return kova::KOVA_MIN_MAX_AVG{nan, nan, nan};
    }
    return overview->getPoint(reading, index);
}

// A constant, so the plot's column count does not depend on how far the session got.
int OverviewPlotWidget::getPointCount() const
{
    return model::SessionOverviewBuffer::POINT_COUNT;
}

int OverviewPlotWidget::getComputedPointCount() const
{
    const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    return overview ? overview->getSampleCount() : 0;
}

bool OverviewPlotWidget::isComputing() const
{
    const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    return overview && overview->isBusy();
}

bool OverviewPlotWidget::isPointValid(model::READING reading, int index) const
{
    const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    return overview && overview->isPointValid(reading, index);
}

} // namespace nivra_ui
