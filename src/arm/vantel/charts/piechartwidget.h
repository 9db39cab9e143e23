#pragma once

#include <QColor>
#include <QWidget>

namespace nivra_ui {

// Three slices in proportion to the magnitudes of three values, the first
// centred on twelve o'clock and the others following clockwise; an empty
// black circle when there is nothing to divide.
class PieChartWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PieChartWidget(QWidget* parent = nullptr);
    ~PieChartWidget() override;

    // Values that are not finite count as 0.
    void setValues(float value1, const QColor& colour1, float value2, const QColor& colour2, float value3,
                   const QColor& colour3);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_values[3];
    QColor m_colours[3];
};

} // namespace nivra_ui
