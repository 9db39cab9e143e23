#pragma once

#include "charts/chartrange.h"

#include <QWidget>

#include <memory>

namespace chart {
class ChartSettings;
}

namespace nivra_ui {

// The small overview of a logging session in the logger view: one chart
// or a stacked pair from the session's overview points, with value axes and
// a line under them; no time axis, legend or markers.
class OverviewChartWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OverviewChartWidget(QWidget* parent = nullptr);
    ~OverviewChartWidget() override;

    // Both borrowed. With either missing the chart takes the logger view's
    // single-chart size, and keeps it.
    void setChartSettings(const chart::ChartSettings* top, const chart::ChartSettings* bottom);
    // After a change of the overview; the scales stay while it is being
    // recalculated.
    void updateChart();
    bool findMinMax(const chart::ChartSettings* settings, float& minimum, float& maximum, bool& valid);

    const ChartRange& topRange() const { return m_top; }
    const ChartRange& bottomRange() const { return m_bottom; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Form;

    void updateScales();

    std::unique_ptr<Form> m_form;
    const chart::ChartSettings* m_topSettings;
    const chart::ChartSettings* m_bottomSettings;
    ChartRange m_top;
    ChartRange m_bottom;
    float m_lastNegativeMinimum;
};

} // namespace nivra_ui
