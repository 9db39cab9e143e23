/*
 * Draws curves of live-data samples over a dotted grid and maps values to pixel rows, for itself
 * and for widgets beside it. The settings and the range decide what is drawn; their setters
 * rebuild the matrix and request a repaint. On paint, a sample goes from the shared ring through
 * mapValueToY and toRow to drawStepCurve, with NaN as the sign for "nothing to draw" along the
 * whole path. Charts 17 and 22 are folded, which mapping, grid lines and watermark must all agree
 * on. Settings have to be in place before grid lines are added, because the fold is decided at
 * that moment.
 */
#include "charts/liveplotwidget.h"

#include "chart/chartsettings.h"
#include "images/imageresources.h"
#include "kova/kovastructures.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/readingvalues.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <limits>

namespace nivra_ui {

namespace {

// Rows this far outside any plot are still clipped by the painter, but keep
// a value far beyond the range from overflowing the integer conversion.
const float ROW_LIMIT = 100000.0f;

} // namespace

LivePlotWidget::LivePlotWidget(QWidget* parent)
    : QWidget(parent)
    , m_settings(nullptr)
    , m_minimum(0.0f)
    , m_maximum(100.0f)
{
}

LivePlotWidget::~LivePlotWidget() = default;

const QColor& LivePlotWidget::gridColour()
{
    static const QColor colour(QStringLiteral("#999999"));
    return colour;
}

// The pointer is stored first because updateTransform reads the margin and updateWatermark the
// chart number from it. Range and grid lines stay as they were.
void LivePlotWidget::setChartSettings(const chart::ChartSettings* settings)
{
    m_settings = settings;
    setVisible(settings != nullptr);
    updateTransform();
    updateWatermark();
    update();
}

void LivePlotWidget::setRange(float minimum, float maximum)
{
    // A NaN limit never equals itself; it must not count as a change each time.
    const bool changed = !(minimum == m_minimum || (std::isnan(minimum) && std::isnan(m_minimum))) ||
                         !(maximum == m_maximum || (std::isnan(maximum) && std::isnan(m_maximum)));
    m_minimum = minimum;
    m_maximum = maximum;
    if (changed) {
        updateTransform();
        update();
    }
}

// Equal limits would make the scale divide by zero, and reversed ones would turn the plot upside
// down.
bool LivePlotWidget::isRangeMappable() const
{
    return std::isfinite(m_minimum) && std::isfinite(m_maximum) && m_maximum > m_minimum;
}

bool LivePlotWidget::isPowerFactorFolded() const
{
    return m_settings && (m_settings->getChart() == 17 || m_settings->getChart() == 22);
}

// The matrix counts x back from the right edge and does the linear part of mapValueToY, without
// the fold. It keeps the size and margin found at this call, so a resize needs another one.
void LivePlotWidget::updateTransform()
{
    const int m = m_settings ? m_settings->getPlotMargin() : 0;
    const qreal h = height() - 2 * m;
    if (!isRangeMappable()) {
        m_transform = QTransform();
        return;
    }
    const qreal scale = -h / (static_cast<qreal>(m_maximum) - m_minimum);
    const qreal offset = h - m_minimum * scale + m;
    m_transform.setMatrix(-1, 0, 0, 0, scale, 0, width(), offset, 1);
}

float LivePlotWidget::mapValueToY(float value) const
{
    return mapValueToY(value, m_settings, m_minimum, m_maximum, height());
}

// Larger values get smaller rows. With height 102, margin 1 and a range of 0 to 50 the scale is
// -100 / 50 = -2 and the offset 101, so 50 lands on row 1, 25 on row 51 and 0 on row 101.
float LivePlotWidget::mapValueToY(float value, const chart::ChartSettings* settings, float minimum, float maximum,
                                  int height)
{
    if (!settings || !std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum))
        return std::numeric_limits<float>::quiet_NaN();
    const int m = settings->getPlotMargin();
    const double h = height - 2 * m;
    const double scale = -h / (static_cast<double>(maximum) - minimum);
    const double offset = h - minimum * scale + m;
    // Infinity cannot go through the linear formula; it is pinned one margin beyond the limit on
    // its side, rows 0 and 102 in the example above.
    if (std::isinf(value)) {
        if (value > 0)
            return static_cast<float>(maximum * scale + offset - m);
        return static_cast<float>(minimum * scale + offset + m);
    }
    const int chartId = settings->getChart();
    if ((chartId == 17 || chartId == 22) && std::isfinite(value)) {
        // Unity power factor on the middle line, leading above, lagging below.
        const float sign = value < 0.0f ? -1.0f : 1.0f;
        // 0.8 becomes 0.2 and -0.8 becomes -0.2, while 1 and -1 meet at 0, the middle of a range
        // from -1 to 1.
        value = (1.0f - std::fabs(value)) * sign;
    }
    return static_cast<float>(value * scale + offset);
}

bool LivePlotWidget::toRow(float y, int& row)
{
    if (std::isnan(y))
        return false;
    row = qRound(qBound(-ROW_LIMIT, y, ROW_LIMIT));
    return true;
}

void LivePlotWidget::addHorizontalGridLine(float value)
{
    if (!isPowerFactorFolded()) {
        m_horizontalGridLines.append(value);
        return;
    }
    // On a folded chart 0 lies at both limits and 1 on the middle line; the
    // axis's other labels have no line of their own.
    if (value == 0.0f) {
        // The fold turns these into 0.9999 and -0.9999, next to the two limits of a range from -1
        // to 1; a plain 0 would give the upper line alone.
        m_horizontalGridLines.append(0.0001f);
        m_horizontalGridLines.append(-0.0001f);
    } else if (value == 1.0f) {
        m_horizontalGridLines.append(1.0f);
    }
}

void LivePlotWidget::updateWatermark()
{
    if (!isPowerFactorFolded()) {
        setStyleSheet(QString());
        return;
    }
    ensureImageResources();
    const int d = height() - 1;
    // The image fits the height at this call: 161 rows make d 160 and take the large one, 160 rows
    // the middle one, 80 rows the smallest.
    const char* name = d >= 160  ? "power-factor-watermark-large.png"
                       : d >= 80 ? "power-factor-watermark-middle.png"
                                 : "power-factor-watermark.png";
    setStyleSheet(QStringLiteral("background-image: url(:/images/%1);background-repeat: no-repeat;"
                                 "background-position: center;")
                      .arg(QLatin1String(name)));
}

void LivePlotWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    // Each step paints over the one before, so frame and grid stay visible across the curves.
    drawBackground(painter);
    drawCurves(painter);
    drawFrameAndGrid(painter);
    painter.restore();
}

void LivePlotWidget::drawBackground(QPainter& painter)
{
    // Through the style, so that the watermark of the style sheet shows.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void LivePlotWidget::drawCurves(QPainter& painter)
{
    if (!m_settings)
        return;
    const model::LiveTrendBuffer* ring = model::LiveTrendBuffer::getInstance();
    if (!ring)
        return;
    const int n = ring->getCount();
    for (model::READING key : m_settings->getChannels()) {
        const chart::ChartChannel curve = m_settings->getChannel(key);
        painter.setPen(QPen(curve.colour, m_settings->getLineWidth(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        drawStepCurve(painter, n, [&](int k) {
            const model::LiveTrendBuffer::Item& item = ring->getItem(k);
            return item.received ? mapValueToY(model::getReadingValue(curve.reading, item.data))
                                 : std::numeric_limits<float>::quiet_NaN();
        });
    }
}

void LivePlotWidget::drawStepCurve(QPainter& painter, int count, const std::function<float(int)>& mappedRowAt) const
{
    bool havePrevious = false;
    int previousRow = 0;
    for (int i = 0; i < count; ++i) {
        int row = 0;
        if (!toRow(mappedRowAt(i), row)) {
            havePrevious = false;
            continue;
        }
        // Column 0 belongs to the frame, so sample 0 starts at column 1.
        const int x = i + 1;
        if (havePrevious && previousRow != row)
            painter.drawLine(x, previousRow, x, row);
        // A step is drawn in the column of the newer sample: rows 40, 40, 30 give a point, a point
        // and then a stroke from 40 to 30.
        painter.drawPoint(x, havePrevious ? previousRow : row);
        previousRow = row;
        havePrevious = true;
    }
}

void LivePlotWidget::drawFrameAndGrid(QPainter& painter)
{
    const int w = width();
    const int h = height();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel outline covers x..x + width, so this touches (w - 2, h - 1).
    painter.drawRect(0, 0, w - 2, h - 1);

    painter.setPen(QPen(gridColour(), 1));
    // These are values, mapped anew at each paint, so they follow the range; the vertical lines
    // below are fixed pixel columns.
    for (float value : m_horizontalGridLines) {
        int y = 0;
        if (!toRow(mapValueToY(value), y))
            continue;
        for (int x = 5; x <= w - 1 && x < w - 2; x += 5)
            painter.drawPoint(x, y);
    }
    if (h - 1 <= 3)
        return;
    // Columns on or next to the frame's sides are left out.
    for (int x : m_verticalGridLines) {
        if (x <= 2 || x >= w - 2)
            continue;
        for (int y = 4; y <= h - 1 && y < h - 2; y += 5)
            painter.drawPoint(x, y);
    }
}

} // namespace nivra_ui
