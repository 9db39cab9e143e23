/*
 * Paints the vertical value axis of a plot: a tick per label value, text beside some of the ticks,
 * and the unit rotated along the left edge. The settings and the range must be set before
 * addLabel(), because the label text and unit are formatted against them. The value-to-row mapping
 * is kept in m_transform, and paintEvent() computes it afresh so that it fits the current height.
 */
#include "charts/yaxiswidget.h"

#include "chart/chartscale.h"
#include "chart/chartsettings.h"
#include "formatting/valueformatting.h"
#include "model/measurementtype.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace nivra_ui {

namespace {

bool isFoldedPowerFactor(int chart)
{
    return chart == 17 || chart == 22;
}

bool isSignedPowerFactor(int chart)
{
    return chart == 18 || chart == 23;
}

bool isAuxChart(int chart)
{
    return chart == 9 || chart == 10 || chart == 11;
}

} // namespace

YAxisWidget::YAxisWidget(QWidget* parent)
    : QWidget(parent)
    , m_settings(nullptr)
    , m_minimum(0.0f)
    , m_maximum(100.0f)
{
}

YAxisWidget::~YAxisWidget() = default;

void YAxisWidget::setChartSettings(const chart::ChartSettings* settings)
{
    m_settings = settings;
    setVisible(settings != nullptr);
    updateTransform();
    update();
}

void YAxisWidget::setRange(float minimum, float maximum)
{
    // A NaN limit never equals the stored one, so it counts as a change.
    const bool changed = !(minimum == m_minimum && maximum == m_maximum);
    m_minimum = minimum;
    m_maximum = maximum;
    if (changed) {
        updateTransform();
        update();
    }
}

void YAxisWidget::updateTransform()
{
    if (!m_settings || !std::isfinite(m_minimum) || !std::isfinite(m_maximum) || !(m_maximum > m_minimum)) {
        // No mapping: the axis draws no ticks rather than rows at infinity.
        m_transform = QTransform(1, 0, 0, 0, std::nan(""), 0, 0, std::nan(""), 1);
        return;
    }
    const int m = m_settings->getPlotMargin();
    const double h = height() - 2 * m;
    // The scale is negative because rows grow downwards. With a height of 120, a margin of 10 and
    // a range of 0 to 100, h is 100, the scale -1 and the offset 110: value 0 lands on row 110 and
    // value 100 on row 10.
    const double scale = -h / (static_cast<double>(m_maximum) - m_minimum);
    const double offset = h - m_minimum * scale + m;
    m_transform = QTransform(1, 0, 0, 0, scale, 0, 0, offset, 1);
}

// Adds one label, replacing an earlier one at the same value. NaN is turned away because it has no
// place in the ordering QMap needs for its keys.
void YAxisWidget::addLabel(float value)
{
    if (!m_settings || !m_settings->getMeasurementType() || std::isnan(value) || std::isnan(m_minimum) ||
        std::isnan(m_maximum))
        return;
    const model::MeasurementType& type = *m_settings->getMeasurementType();
    // One reference for the whole axis, so that the labels are scaled alike: limits of -20 and 100
    // give 101, and limits of -50 and 0 give 50.
    const float reference = std::max(std::fabs(m_maximum) * 1.01f, std::fabs(m_minimum));
    m_unitText = formatting::formatScaledUnit(type, value, reference);
    QString text = chart::formatAxisValue(type, value, reference);
    const int chartId = m_settings->getChart();
    if (isFoldedPowerFactor(chartId)) {
        // Folded: both limits mean 0, the middle line means 1.
        text = (value == 1.0f || value == -1.0f) ? QStringLiteral("0")
               : value == 0.0f                   ? QStringLiteral("1")
                                                 : QString();
    } else if (isSignedPowerFactor(chartId)) {
        text = value == 1.0f    ? QStringLiteral("+1")
               : value == 0.0f  ? QStringLiteral("0")
               : value == -1.0f ? QStringLiteral("-1")
                                : QString();
    }
    // The text may be empty, as for 0.5 on a power factor chart; the label then still gets its
    // tick.
    m_labels.insert(value, text);
}

void YAxisWidget::paintEvent(QPaintEvent*)
{
    if (!m_settings)
        return;
    // The range may have come before the layout gave the axis its height;
    // the labels must sit on the plot's grid rows all the same.
    updateTransform();
    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont labelFont = painter.font();
    const QFontMetrics metrics(labelFont);

    const int chartId = m_settings->getChart();
    const int n = m_labels.size();
    const bool auxFive = isAuxChart(chartId) && n == 5;
    const bool powerFactor = isFoldedPowerFactor(chartId) || isSignedPowerFactor(chartId);
    int middleLeft = width();
    int i = 0;
    for (auto it = m_labels.constBegin(); it != m_labels.constEnd(); ++it, ++i) {
        const double mapped = m_transform.m22() * it.key() + m_transform.dy();
        if (!std::isfinite(mapped))
            continue;
        const int y = qRound(mapped);
        painter.drawLine(width() - 2, y, width() - 1, y);
        // The map runs from the lowest value up. Of five labels the first, third and fifth get
        // text; of three the middle one stays bare except on power factor charts.
        const bool withText = n == 5 ? (i % 2 == 0) : !(n == 3 && !powerFactor && i == 1);
        if (!withText)
            continue;
        const QSize size = metrics.size(Qt::TextSingleLine, it.value());
        const QRect rect(width() - size.width() - 4, y - size.height() / 2 - 1, size.width(), size.height());
        if (auxFive && i == 2)
            middleLeft = rect.left();
        painter.drawText(rect, Qt::TextSingleLine, it.value());
    }
    if (n > 0) {
        QFont captionFont = labelFont;
        captionFont.setWeight(75);
        // Takes whichever size the font was given, since QFont reports -1 for the unit it was not
        // set in.
        captionFont.setPointSize((labelFont.pixelSize() > 0 ? labelFont.pixelSize() : labelFont.pointSize()) + 2);
        painter.setFont(captionFont);
        const int ch = QFontMetrics(captionFont).size(Qt::TextSingleLine, m_unitText).height();
        // Where the middle label of an AUX axis reaches under the caption, the
        // caption moves to the upper half, clear of it.
        const bool upperHalf = (auxFive && middleLeft < ch) || (m_settings->getMode() == 2 && n == 5);
        // Turned this way, x runs up the widget and y to the right, so the widget's height lies at
        // negative x. The full rectangle spans x from 2 - height() to about -2; the other one
        // starts at the middle and covers the upper half.
        painter.rotate(-90);
        const QRect rect =
            upperHalf ? QRect(-(height() / 2), 0, height() / 2 - 2, ch) : QRect(2 - height(), 0, height() - 4, ch);
        painter.drawText(rect, Qt::TextSingleLine | Qt::AlignHCenter | Qt::AlignTop, m_unitText);
        painter.rotate(90);
        painter.setFont(labelFont);
    }
    painter.restore();
}

} // namespace nivra_ui
