#pragma once

#include <QWidget>

namespace chart {
class ChartSettings;
}

namespace nivra_ui {

// The column right of a live plot: a small triangle per curve pointing at
// its newest value, mapped exactly as the plot maps it.
class PlotPointersWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PlotPointersWidget(QWidget* parent = nullptr);
    ~PlotPointersWidget() override;

    // Borrowed; null hides the column.
    void setChartSettings(const chart::ChartSettings* settings);
    void setRange(float minimum, float maximum);
    float mapValueToY(float value) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const chart::ChartSettings* m_settings;
    float m_minimum;
    float m_maximum;
};

} // namespace nivra_ui
