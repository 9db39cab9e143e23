/*
 * Draws a column of small triangles beside a live plot, one per curve, each at the height of the
 * curve's newest reading. setChartSettings() and setRange() store what paintEvent() needs and ask
 * for a repaint; the mapping itself is left to LivePlotWidget, so that a pointer lands on the row
 * the plot would use.
 */
#include "charts/plotpointerswidget.h"

#include "chart/chartsettings.h"
#include "charts/liveplotwidget.h"
#include "kova/kovastructures.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/readingvalues.h"

#include <QPainter>
#include <QPolygon>

namespace nivra_ui {

namespace {


} // namespace

PlotPointersWidget::PlotPointersWidget(QWidget* parent)
    : QWidget(parent)
    , m_settings(nullptr)
    , m_minimum(0.0f)
    , m_maximum(100.0f)
{
}

PlotPointersWidget::~PlotPointersWidget() = default;

void PlotPointersWidget::setChartSettings(const chart::ChartSettings* settings)
{
    m_settings = settings;
    setVisible(settings != nullptr);
    update();
}

void PlotPointersWidget::setRange(float minimum, float maximum)
{
    // Written as a negated equality so that a NaN limit counts as a change and repaints.
    const bool changed = !(minimum == m_minimum && maximum == m_maximum);
    m_minimum = minimum;
    m_maximum = maximum;
    if (changed)
        update();
}

float PlotPointersWidget::mapValueToY(float value) const
{
    return LivePlotWidget::mapValueToY(value, m_settings, m_minimum, m_maximum, height());
}

void PlotPointersWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const model::LiveTrendBuffer* ring = model::LiveTrendBuffer::getInstance();
    // The count is tested before the newest item is read, since an empty ring would be asked for
    // index -1. An item not marked received draws no pointers.
    if (m_settings && ring && ring->getCount() > 0 && ring->getItem(ring->getCount() - 1).received) {
        const kova::KOVA_METERS_ENERGY& newest = ring->getItem(ring->getCount() - 1).data;
        for (model::READING key : m_settings->getChannels()) {
            const chart::ChartChannel curve = m_settings->getChannel(key);
            int y = 0;
            // A value that gives no row is skipped; the other curves still get their pointers.
            if (!LivePlotWidget::toRow(mapValueToY(model::getReadingValue(curve.reading, newest)), y))
                continue;
            painter.setPen(QPen(curve.colour, m_settings->getLineWidth()));
            painter.setBrush(QBrush(curve.colour, Qt::SolidPattern));
            painter.drawPolygon(QPolygon({QPoint(0, y), QPoint(8, y - 4), QPoint(8, y + 4)}), Qt::OddEvenFill);
        }
    }
    painter.restore();
}

} // namespace nivra_ui
