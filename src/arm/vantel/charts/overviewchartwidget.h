#pragma once

#include "charts/twopanechartwidget.h"

#include <QWidget>

#include <memory>

namespace chart {
class ChartSettings;
}

namespace nivra_ui {

// The small overview of a logging session in the logger view: one chart
// or a stacked pair from the session's overview points, with value axes and
// a line under them; no time axis, legend or markers.
class OverviewChartWidget : public TwoPaneChartWidget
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

protected:
    void showEvent(QShowEvent* event) override;
    // The curve's extremes over the valid points of the session overview.
    void searchCurve(model::READING reading, RangeSearch& search) override;

private:
    struct Form;

    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
