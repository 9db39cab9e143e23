#pragma once

#include "charts/twopanechartwidget.h"
#include "model/measurementenums.h"
#include "model/measurementreadinggroup.h"

#include <QMap>
#include <QWidget>

#include <memory>

class QDateTime;

namespace chart {
class ChartChannel;
class ChartSettings;
} // namespace chart

namespace model {
class MeasurementReading;
}

namespace nivra_ui {

// The trend of a logging session over its whole recorded time, from the
// session history: one chart or a stacked pair with value axes, the first
// and last time under them and a column with the session's maximum and
// minimum of each curve.
class HistoryChartWidget : public TwoPaneChartWidget
{
    Q_OBJECT

public:
    explicit HistoryChartWidget(QWidget* parent = nullptr);
    ~HistoryChartWidget() override;

    // Both borrowed; a bottom chart without curves counts as none.
    void setChartSettings(const chart::ChartSettings* top, const chart::ChartSettings* bottom, bool notify);
    // After a change of the history: refits the scales once the history is
    // complete, and shows the statistics.
    void updateChart();
    // Times that are not later than the instrument's default time are not
    // shown.
    void setTimeAxisLabels(const QDateTime& first, const QDateTime& last);

signals:
    void chartGeometryNeedsUpdate();

public slots:
    void updateChartGeometry();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The curve's extremes in the session history; they also fill the
    // curve's statistics.
    void searchCurve(model::READING reading, RangeSearch& search) override;

private:
    struct Form;

    void retranslateHeadings();
    void deleteStatisticsReadings();
    void rebuildStatistics();
    void addReadings(model::READING reading, const kova::KOVA_DSP_CONFIG& dsp,
                     const kova::KOVA_DSP_PROBE_CONFIG& probes);
    void addStatisticsEntry(const chart::ChartChannel& curve, const chart::ChartSettings* settings);
    void showStatisticsValues(const chart::ChartChannel& curve);
    QList<chart::ChartChannel> statisticsCurves() const;

    std::unique_ptr<Form> m_form;
    QMap<model::READING, model::MeasurementReading*> m_minimumReadings;
    model::MeasurementReadingGroup m_minimumGroup;
    QMap<model::READING, model::MeasurementReading*> m_maximumReadings;
    model::MeasurementReadingGroup m_maximumGroup;
};

} // namespace nivra_ui
