/*
 * Paints a session's history as a band from minimum to maximum per curve, with the average drawn
 * over it and triangles marking the overall extremes. While the history is still filling, a bar
 * that grows with the computed points replaces all of this. Each paint reads the points afresh
 * from the session history through a few virtual methods, which a subclass can override to plot
 * other data. The bands are drawn first, because that pass also collects the markers drawn next.
 */
#include "charts/historyplotwidget.h"

#include "chart/chartsettings.h"
#include "model/history/sessionhistorybuffer.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <limits>

namespace nivra_ui {

namespace {

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// Markers closer than this share a spot and are stacked instead.
const int MARKER_CROWD = 2;
// The vertical shift in pixels between stacked markers. It is half the height of a triangle, so
// stacked ones overlap but each stays visible.
const int MARKER_STEP = 4;

// Built on the first call and then reused, so repeated paints during the computation create no new
// pen.
const QPen& progressPen()
{
    static const QPen pen(HistoryPlotWidget::progressColour(), 1);
    return pen;
}

const QBrush& progressBrush()
{
    static const QBrush brush(HistoryPlotWidget::progressColour(), Qt::SolidPattern);
    return brush;
}

// Each crowded marker steps away from its right-hand neighbour, towards the
// plot area, so that none hides another.
void stackMarkers(QList<PointerMarker>& markers, int step)
{
    // Sorting puts possible neighbours next to each other. The walk then goes from right to left,
    // so the right marker's row is already final. With step 4 and row 5, markers at x 100, 101 and
    // 103 get rows 13, 9 and 5; a distance of exactly 2 still counts as crowded.
    std::sort(markers.begin(), markers.end(),
              [](const PointerMarker& a, const PointerMarker& b) { return a.x < b.x; });
    for (int i = markers.size() - 2; i >= 0; --i) {
        const PointerMarker& right = markers.at(i + 1);
        PointerMarker& current = markers[i];
        if (right.x >= current.x - MARKER_CROWD && right.x <= current.x + MARKER_CROWD)
            current.y = right.y + step;
    }
}

} // namespace

HistoryPlotWidget::HistoryPlotWidget(QWidget* parent)
    : LivePlotWidget(parent)
{
}

HistoryPlotWidget::~HistoryPlotWidget() = default;

const QColor& HistoryPlotWidget::progressColour()
{
    static const QColor colour(QStringLiteral("#90EE90"));
    return colour;
}

// The averages come after the bands so that they stay on top, and frame and grid come last, over
// everything else. Without settings the drawing steps return early, which leaves background and
// frame.
void HistoryPlotWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    drawBackground(painter);
    if (isComputing() && m_settings) {
        drawProgress(painter);
    } else {
        QList<PointerMarker> minMarkers;
        QList<PointerMarker> maxMarkers;
        drawBands(painter, minMarkers, maxMarkers);
        drawPointerMarkers(painter, minMarkers, maxMarkers);
        drawCurves(painter);
    }
    drawFrameAndGrid(painter);
    painter.restore();
}

void HistoryPlotWidget::drawProgress(QPainter& painter)
{
    // One column stands for one computed point. Below 2 the rectangle's width would be negative;
    // at 2 it is 0 and the outline alone paints one column.
    const int computed = getComputedPointCount();
    if (computed < 2)
        return;
    painter.setPen(progressPen());
    painter.setBrush(progressBrush());
    // The outline covers x..x + width: pixels (0, 0) to (c - 2, h - 2).
    painter.drawRect(0, 0, computed - 2, height() - 2);
}

// Draws one vertical line per point and collects the markers on the way. Both lists are appended
// to, so the caller passes them in empty.
void HistoryPlotWidget::drawBands(QPainter& painter, QList<PointerMarker>& minMarkers,
                                  QList<PointerMarker>& maxMarkers)
{
    if (!m_settings)
        return;
    const int m = m_settings->getPlotMargin();
    const int count = getPointCount();
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    for (model::READING key : m_settings->getChannels()) {
        const chart::ChartChannel curve = m_settings->getChannel(key);
        painter.setPen(QPen(curve.colour3, m_settings->getLineWidth()));
        for (int i = 0; i < count; ++i) {
            const kova::KOVA_MIN_MAX_AVG point = getPlotPoint(curve.reading, i);
            int y1 = 0;
            int y2 = 0;
            // Point i goes to column i + 1. A point is left out unless both its ends can be turned
            // into a row, which leaves a gap in the band.
            if (toRow(mapValueToY(point.min), y1) && toRow(mapValueToY(point.max), y2))
                painter.drawLine(i + 1, y1, i + 1, y2);
        }
        if (!history)
            continue;
        int position = 0;
        float value = 0.0f;
        // The row is that of the triangle's tip. With a height of 100 and a margin of 10 the
        // minimum's tip is at row 91 and the maximum's at row 9; the triangles extend 8 rows
        // outwards from there, to rows 99 and 1.
        if (m_settings->hasMinPointer() && history->getMinPoint(curve.reading, position, value))
            minMarkers.append(PointerMarker{position, height() + 1 - m, curve.colour});
        if (m_settings->hasMaxPointer() && history->getMaxPoint(curve.reading, position, value))
            maxMarkers.append(PointerMarker{position, m - 1, curve.colour});
    }
}

void HistoryPlotWidget::drawPointerMarkers(QPainter& painter, QList<PointerMarker>& minMarkers,
                                           QList<PointerMarker>& maxMarkers)
{
    // Rows count downwards, so the negative step lifts crowded minimum markers and the positive
    // one lowers maximum markers.
    stackMarkers(minMarkers, -MARKER_STEP);
    stackMarkers(maxMarkers, MARKER_STEP);
    if (!m_settings)
        return;
    const int lineWidth = m_settings->getLineWidth();
    for (const PointerMarker& marker : minMarkers) {
        painter.setPen(QPen(marker.colour, lineWidth));
        painter.setBrush(QBrush(marker.colour, Qt::SolidPattern));
        const int x = marker.x;
        const int y = marker.y;
        // The tip is at x + 1, the column where drawBands puts the same point, and the base
        // reaches 4 pixels to either side of it.
        painter.drawPolygon(QPolygon({QPoint(x + 1, y), QPoint(x - 3, y + 8), QPoint(x + 5, y + 8)}), Qt::OddEvenFill);
        painter.drawPoint(x + 5, y + 8);
    }
    for (const PointerMarker& marker : maxMarkers) {
        painter.setPen(QPen(marker.colour, lineWidth));
        painter.setBrush(QBrush(marker.colour, Qt::SolidPattern));
        const int x = marker.x;
        const int y = marker.y;
        painter.drawPolygon(QPolygon({QPoint(x + 1, y), QPoint(x - 3, y - 8), QPoint(x + 5, y - 8)}), Qt::OddEvenFill);
    }
}

void HistoryPlotWidget::drawCurves(QPainter& painter)
{
    if (!m_settings)
        return;
    const int count = getPointCount();
    for (model::READING key : m_settings->getChannels()) {
        const chart::ChartChannel curve = m_settings->getChannel(key);
        painter.setPen(QPen(curve.colour, m_settings->getLineWidth()));
        drawStepCurve(painter, count, [&](int i) { return mapValueToY(getPlotPoint(curve.reading, i).avg); });
    }
}

// Without a history the point consists of NaN, so callers need no check of their own for that
// case.
kova::KOVA_MIN_MAX_AVG HistoryPlotWidget::getPlotPoint(model::READING reading, int index) const
{
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    if (!history)
        return kova::KOVA_MIN_MAX_AVG{NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER};
    return history->getPoint(reading, index);
}

int HistoryPlotWidget::getPointCount() const
{
    return model::SESSION_HISTORY_POINT_COUNT;
}

int HistoryPlotWidget::getComputedPointCount() const
{
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    return history ? history->getSampleCount() : 0;
}

// A missing history counts as not computing, so paintEvent takes the normal branch and not the
// progress bar.
bool HistoryPlotWidget::isComputing() const
{
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    return history && history->isFilling();
}

} // namespace nivra_ui
