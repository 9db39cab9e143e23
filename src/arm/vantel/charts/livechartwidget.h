#pragma once

#include "charts/twopanechartwidget.h"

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
class LiveChartWidget : public TwoPaneChartWidget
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
    // The live-data interval the time axis was laid out for.
    int liveIntervalMs() const { return m_intervalMs; }

signals:
    void chartGeometryNeedsUpdate();

public slots:
    void updateTrend();
    void updateChartGeometry();

protected:
    void showEvent(QShowEvent* event) override;
    // The curve's extremes over the samples of the live-data ring.
    void searchCurve(model::READING reading, RangeSearch& search) override;
    // The buffered configuration the live data is measured with.
    void searchConfiguration(kova::KOVA_DSP_CONFIG& dsp, kova::KOVA_DSP_PROBE_CONFIG& probes) const override;

private:
    struct Form;

    void updateLegendTitles();

    std::unique_ptr<Form> m_form;
    int m_intervalMs;
};

} // namespace nivra_ui
