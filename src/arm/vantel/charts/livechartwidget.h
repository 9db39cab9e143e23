#pragma once

#include "charts/chartrange.h"

#include <QWidget>

#include <memory>

namespace chart {
class ChartSettings;
}

namespace model {
class MeasurementReadingContainer;
}

namespace nivra_ui {

// The live trend of the meter and power screens: one chart or a stacked
// pair over the newest samples of the live-data ring, with a legend of the
// curves' current values, value axes, newest-value pointers and a time axis
// in minutes.
class LiveChartWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LiveChartWidget(QWidget* parent = nullptr);
    ~LiveChartWidget() override;

    // Both borrowed: the screen sets others (or null) before it deletes
    // them. With `notify` the geometry pass runs once more from the event
    // loop, after the layout has followed the frames shown or hidden here.
    void setChartSettings(const chart::ChartSettings* top, const chart::ChartSettings* bottom, bool notify);
    void updateLegendValues(const model::MeasurementReadingContainer* readings, chart::ChartSettings* top,
                            chart::ChartSettings* bottom);
    // The range of one chart from the samples of the ring; true when it
    // changed (or was not valid before).
    bool findMinMax(const chart::ChartSettings* settings, float& minimum, float& maximum, bool& valid);

    // The live-data interval the time axis was laid out for.
    int liveIntervalMs() const { return m_intervalMs; }
    const ChartRange& topRange() const { return m_top; }
    const ChartRange& bottomRange() const { return m_bottom; }

signals:
    void chartGeometryNeedsUpdate();

public slots:
    void updateTrend();
    void updateChartGeometry();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Form;

    void updateScales();
    void updateLegendTitles();

    std::unique_ptr<Form> m_form;
    const chart::ChartSettings* m_topSettings;
    const chart::ChartSettings* m_bottomSettings;
    ChartRange m_top;
    ChartRange m_bottom;
    float m_lastNegativeMinimum;
    int m_intervalMs;
};

} // namespace nivra_ui
