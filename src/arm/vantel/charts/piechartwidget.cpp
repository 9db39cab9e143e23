/*
 * Paints three values as shares of a circle, or a black ring when their sum is zero. setValues
 * stores magnitudes and colours and requests a repaint; paintEvent derives the angles from them.
 */
#include "charts/piechartwidget.h"

#include <QPainter>

#include <cmath>

namespace nivra_ui {

namespace {

// Qt's angles are in sixteenths of a degree.
const int FULL_CIRCLE = 5760;
const int TWELVE_O_CLOCK = 1440;

// Signs are dropped, and NaN or infinity counts as 0 so that it cannot spoil the total.
float magnitude(float value)
{
    return std::isfinite(value) ? std::fabs(value) : 0.0f;
}

} // namespace

PieChartWidget::PieChartWidget(QWidget* parent)
    : QWidget(parent), m_values{0.0f, 0.0f, 0.0f}, m_colours{QColor(Qt::white), QColor(Qt::white), QColor(Qt::white)}
{ }

PieChartWidget::~PieChartWidget() = default;

void PieChartWidget::setValues(float value1, const QColor& colour1, float value2, const QColor& colour2, float value3,
                               const QColor& colour3)
{
    m_values[0] = magnitude(value1);
    m_values[1] = magnitude(value2);
    m_values[2] = magnitude(value3);
    m_colours[0] = colour1;
    m_colours[1] = colour2;
    m_colours[2] = colour3;
    update();
}

void PieChartWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    const int s = qMin(width(), height());
    painter.setRenderHint(QPainter::Antialiasing, true);
    const float total = m_values[0] + m_values[1] + m_values[2];
    if (total != 0.0f) {
        painter.setPen(QPen(QBrush(Qt::white), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        int spans[3];
        for (int i = 0; i < 3; ++i)
            spans[i] = static_cast<int>(std::round(m_values[i] / total * FULL_CIRCLE));
        // Negative spans run clockwise, so starting half a slice early centres the first one at
        // the top. Values 1, 1, 2 give spans 1440, 1440, 2880; the first runs from 2160 to 720,
        // around 1440.
        int start = TWELVE_O_CLOCK + spans[0] / 2;
        const QRect pie(5, 5, s - 10, s - 10);
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(QBrush(m_colours[i], Qt::SolidPattern));
            painter.drawPie(pie, start, -spans[i]);
            start -= spans[i];
        }
        // A white rim over the slices' joints.
        painter.setPen(QPen(QBrush(Qt::white), 3));
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawArc(QRect(3, 3, s - 6, s - 6), 0, FULL_CIRCLE);
    } else {
        // With a total of 0 there are no shares to divide, so an outline stands in for the pie.
        painter.setPen(QPen(QBrush(Qt::black), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRect(4, 4, s - 8, s - 8), 0, FULL_CIRCLE);
    }
    painter.restore();
}

} // namespace nivra_ui
