#include "tourcharts.h"
#include "model/buffers/ipcbuffers.h"

#include "tourdata.h"

#include "chart/chartbuilder.h"
#include "chart/chartsettings.h"
#include "charts/historychartwidget.h"
#include "charts/livechartwidget.h"
#include "charts/overviewchartwidget.h"
#include "charts/piechartwidget.h"
#include "kova/kovastructures.h"
#include "model/basicreadings.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/history/sessionoverviewbuffer.h"
#include "model/measured.h"
#include "model/measurementreading.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace nivra_tour {

namespace {

// The charts of a picture's widget, which go with it.
struct WidgetCharts
{
    chart::ChartMap top;
    chart::ChartMap bottom;
};

WidgetCharts& chartsOf(QObject* owner)
{
    auto* charts = new WidgetCharts;
    QObject::connect(owner, &QObject::destroyed, [charts] {
        chart::ChartBuilder::deleteAll(charts->top);
        chart::ChartBuilder::deleteAll(charts->bottom);
        delete charts;
    });
    return *charts;
}

// The live trend of the three phase voltages with their legend values, as
// the meter screen shows its voltage chart.
QWidget* liveChart(TourData& data)
{
    model::LiveTrendBuffer* trend = data.liveTrend();

    auto* widget = new nivra_ui::LiveChartWidget;
    // The simulator starts without a study; the meter screen draws its
    // charts in one.
    kova::KOVA_DSP_CONFIG study = model::DspConfigBuffer::getInstance()->getData();
    study.studyType = kova::STUDY_TYPE_ENERGY;
    WidgetCharts& charts = chartsOf(widget);
    chart::ChartBuilder(study, 0).buildMeterCharts(charts.top, charts.bottom);
    chart::ChartSettings* voltages = charts.top.value(chart::CHART_VOLTAGE_P_N);
    widget->setChartSettings(voltages, nullptr, true);
    widget->show();
    QCoreApplication::processEvents();

    // The legend reads the newest live record.
    auto* basic = new model::BasicReadings;
    QObject::connect(widget, &QObject::destroyed, [basic] { delete basic; });
    {
        QMutexLocker lock(&basic->mutex());
        basic->ensureReadingsCreated();
        basic->updateRanges(model::DspConfigBuffer::getInstance()->getData(),
                            &model::ProbeConfigBuffer::getInstance()->getData());
        basic->updateValues(trend->getItem(trend->getCount() - 1).data);
    }
    widget->updateLegendValues(basic, voltages, nullptr);
    widget->updateTrend();
    // A changed value text reaches the legend's line one layout level per
    // pass of the event loop.
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::processEvents();
    return widget;
}

// The logger view's history of the phase voltages over the currents, of
// the session meltra recorded for the tour.
QWidget* historyChart(TourData& data)
{
    auto* widget = new nivra_ui::HistoryChartWidget;
    WidgetCharts& charts = chartsOf(widget);
    const chart::ChartBuilder builder(data.storedSession().getDspConfig(), 1);
    chart::ChartSettings* voltages = builder.settingsIn(charts.top, chart::CHART_VOLTAGE, model::Measured::VOLTAGE_P_N);
    for (model::READING reading : {model::READING_V_AN, model::READING_V_BN, model::READING_V_CN})
        builder.addCurve(voltages, reading, reading);
    chart::ChartSettings* currents = builder.settingsIn(charts.top, chart::CHART_CURRENT, model::Measured::CURRENT);
    for (model::READING reading : {model::READING_I_A, model::READING_I_B, model::READING_I_C})
        builder.addCurve(currents, reading, reading);
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    widget->setTimeAxisLabels(kova::toQDateTime(history->getHistoryBegin()),
                              kova::toQDateTime(history->getHistoryEnd()));
    widget->setChartSettings(voltages, currents, true);
    widget->show();
    widget->updateChart();
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::processEvents();
    return widget;
}

// The logger view's overview: total active power over the total power
// factor, at the size the logger view gives a chart pair, of the session
// meltra recorded for the tour.
QWidget* overviewChart(TourData& data)
{
    auto* widget = new nivra_ui::OverviewChartWidget;
    WidgetCharts& charts = chartsOf(widget);
    const chart::ChartBuilder builder(data.storedSession().getDspConfig(), 2);
    // The energy study's totals are drawn whatever the wiring measures.
    chart::ChartSettings* power =
        builder.settingsIn(charts.top, chart::CHART_ACTIVE_POWER, model::Measured::ACTIVE_POWER);
    power->setChannel(model::READING_kW_Total, chart::ChartBuilder::curve(model::READING_kW_Total));
    chart::ChartSettings* factor = builder.settingsIn(charts.top, chart::CHART_PF_IC, model::Measured::POWER_FACTOR_IC);
    factor->setChannel(model::READING_PF_IC_Total, chart::ChartBuilder::curve(model::READING_PF_IC_Total));
    widget->setFixedSize(360, 147);
    widget->setChartSettings(power, factor);
    widget->show();
    return widget;
}

// The energy pie of the power screen: the phases' active power from the
// simulator's live record, in the phases' colours.
QWidget* pieChart(TourData& data)
{
    auto* pie = new nivra_ui::PieChartWidget;
    pie->setFixedSize(120, 120);
    pie->setStyleSheet(QStringLiteral("background: white;"));
    float values[3];
    QColor colours[3];
    const model::READING phases[3] = {model::READING_kW_A, model::READING_kW_B, model::READING_kW_C};
    for (int p = 0; p < 3; ++p) {
        const model::MeasurementReading* reading = data.power().getReading(phases[p]);
        values[p] = reading ? reading->getValue() : 0.0f;
        colours[p].setNamedColor(model::Measured::getReadingMeasurementChannel(phases[p]).getColor());
    }
    pie->setValues(values[0], colours[0], values[1], colours[1], values[2], colours[2]);
    return pie;
}

} // namespace

std::vector<TourEntry> chartTourEntries()
{
    std::vector<TourEntry> entries;
    entries.push_back({QStringLiteral("live-chart-voltages"),
                       QStringLiteral("Live trend chart: phase voltages with their legend, simulator's live data"),
                       liveChart});
    entries.push_back(
        {QStringLiteral("history-chart-voltages-currents"),
         QStringLiteral("History chart of the session meltra recorded: phase voltages over currents, statistics"),
         historyChart});
    entries.push_back(
        {QStringLiteral("overview-chart-power-factor"),
         QStringLiteral("Overview chart of the session meltra recorded: total active power over power factor"),
         overviewChart});
    entries.push_back({QStringLiteral("pie-chart-phase-power"),
                       QStringLiteral("Pie chart: active power of the three phases, simulator's live data"), pieChart});
    return entries;
}

} // namespace nivra_tour
