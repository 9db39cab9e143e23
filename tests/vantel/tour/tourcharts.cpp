#include "tourcharts.h"

#include "tourdata.h"

#include "charts/chartbuilder.h"
#include "charts/chartsettings.h"
#include "charts/historychartwidget.h"
#include "charts/livechartwidget.h"
#include "charts/overviewchartwidget.h"
#include "charts/piechartwidget.h"
#include "history/sessionhistorybuffer.h"
#include "history/sessionoverviewbuffer.h"
#include "kova/kovastructures.h"
#include "model/basicreadings.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/buffers/modelclassbuffer.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "support/storagetestsupport.h"
#include "support/temproot.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <cmath>
#include <memory>

namespace nivra_tour {

namespace {

using LiveTrendBuffer = model::ModelCircularBuffer<KOVA_METERS_ENERGY, &model::getLiveDataTimestamp>;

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
// the meter screen shows its voltage chart. The simulator sends its live records fast for
// a while, so that the ring fills in seconds rather than minutes.
QWidget* liveChart(TourData& data)
{
    LiveTrendBuffer* trend = LiveTrendBuffer::createInstance();
    trend->setCapacity(420);
    trend->initialize(0, {ipc::IPC_MSG_EVENT_LIVE_DATA}, &data.client());
    trend->restartDataCheckTimer(1000);
    data.controlSimulator(QStringLiteral("live 25"));
    nivra_test::waitFor([trend] { return trend->getCount() > 0 && trend->getItem(0).received; }, 60000);
    data.controlSimulator(QStringLiteral("live 1000"));

    auto* widget = new nivra_ui::LiveChartWidget;
    // The simulator starts without a study; the meter screen draws its
    // charts in one.
    KOVA_DSP_CONFIG study = model::ModelBuffer<KOVA_DSP_CONFIG>::getInstance()->getData();
    study.studyType = STUDY_TYPE_ENERGY;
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
        basic->updateRanges(model::ModelBuffer<KOVA_DSP_CONFIG>::getInstance()->getData(),
                            &model::ModelBuffer<KOVA_DSP_PROBE_CONFIG>::getInstance()->getData());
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

using SessionBuffer = model::ModelClassBuffer<session::LoggingSession>;

const QString TOUR_SESSION = QStringLiteral("ES Tour");

// One minute of a working day: the loads rise in the morning, dip at noon
// and fall in the evening; the voltages sag a little under load. Each
// record's band is the spread within its minute.
KOVA_TREND_ENERGY dayRecord(int minute)
{
    KOVA_TREND_ENERGY r = storage_test::trendRecord(minute);
    const float hour = minute / 60.0f + 10.0f; // the session starts at 10:00
    const float day = std::max(0.0f, std::sin(float(M_PI) * (hour - 6.0f) / 14.0f));
    const float noon = 1.0f - 0.3f * std::exp(-(hour - 12.5f) * (hour - 12.5f));
    const float spread = 0.02f + 0.01f * std::sin(minute * 0.7f);
    const float phaseLoad[3] = {1.0f, 0.8f, 1.2f};
    const float powerFactor[3] = {0.95f, 0.9f, 0.85f};
    float active = 0.0f, apparent = 0.0f;
    for (int p = 0; p < 3; ++p) {
        const float current =
            phaseLoad[p] * (3.0f + 12.0f * day * noon) * (1.0f + 0.03f * std::sin(minute * 0.31f + p));
        const float voltage = 231.0f - 0.25f * current + 0.4f * std::sin(minute * 0.05f + p);
        r.current[p] = KOVA_MIN_MAX_AVG{current * (1 - 3 * spread), current * (1 + 3 * spread), current};
        r.voltage[p] = KOVA_MIN_MAX_AVG{voltage * (1 - spread / 4), voltage * (1 + spread / 4), voltage};
        const float s = voltage * current;
        r.power[0][p] = KOVA_MIN_MAX_AVG{s * powerFactor[p] * 0.9f, s * powerFactor[p] * 1.1f, s * powerFactor[p]};
        r.power[6][p] = KOVA_MIN_MAX_AVG{powerFactor[p], powerFactor[p], powerFactor[p]};
        active += s * powerFactor[p];
        apparent += s;
    }
    r.power[0][3] = KOVA_MIN_MAX_AVG{active * 0.9f, active * 1.1f, active};
    const float totalFactor = active / apparent;
    r.power[6][3] = KOVA_MIN_MAX_AVG{totalFactor, totalFactor, totalFactor};
    return r;
}

// A day of one-minute records stored as a finished session below the
// tour's root, then loaded as the logger view loads it; once per tour.
bool loadTourSession()
{
    static bool loaded = false;
    if (loaded)
        return true;
    storage_test::SessionSetup s(60);
    s.dsp.studyType = 1;
    s.config.name = TOUR_SESSION;
    {
        FileDataStorage storage;
        if (!storage.create(TOUR_SESSION, s.config, s.dsp, s.probes, s.instrument))
            return false;
        for (int minute = 0; minute < 24 * 60; ++minute)
            if (storage.append(dayRecord(minute)) != IDataStorage::APPEND_OK)
                return false;
        if (!storage.close())
            return false;
    }
    FileDataStorage storage;
    META_SESSION_DATA sessionData;
    META_TREND_ENERGY trendMeta;
    META_DEMAND_ENERGY demandMeta;
    if (!storage.reopen(TOUR_SESSION, s.config, s.dsp, s.probes, s.instrument) || !storage.read(sessionData) ||
        !storage.read(trendMeta) || !storage.read(demandMeta))
        return false;
    storage.close();
    session::LoggingSession& record = SessionBuffer::createInstance()->getData();
    record.setData(TOUR_SESSION, s.config, sessionData, s.dsp, s.probes, s.instrument, trendMeta, demandMeta);
    model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::createInstance();
    history->initialize();
    model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::createInstance();
    history->loadSession(record, true);
    overview->loadSession(record);
    loaded = nivra_test::waitFor(
        [&] {
            return !history->isTaskRunning() && !overview->isTaskRunning() &&
                   history->getSampleCount() == model::SESSION_HISTORY_POINT_COUNT;
        },
        60000);
    return loaded;
}

// The logger view's history of the phase voltages over the currents.
QWidget* historyChart(TourData&)
{
    loadTourSession();
    auto* widget = new nivra_ui::HistoryChartWidget;
    WidgetCharts& charts = chartsOf(widget);
    const chart::ChartBuilder builder(SessionBuffer::getInstance()->getData().getDspConfig(), 1);
    chart::ChartSettings* voltages = builder.settingsIn(charts.top, chart::CHART_VOLTAGE, model::Measured::VOLTAGE_P_N);
    for (model::READING reading : {model::READING_V_AN, model::READING_V_BN, model::READING_V_CN})
        builder.addCurve(voltages, reading, reading);
    chart::ChartSettings* currents = builder.settingsIn(charts.top, chart::CHART_CURRENT, model::Measured::CURRENT);
    for (model::READING reading : {model::READING_I_A, model::READING_I_B, model::READING_I_C})
        builder.addCurve(currents, reading, reading);
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    widget->setTimeAxisLabels(toQDateTime(history->getHistoryBegin()), toQDateTime(history->getHistoryEnd()));
    widget->setChartSettings(voltages, currents, true);
    widget->show();
    widget->updateChart();
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::processEvents();
    return widget;
}

// The logger view's overview: total active power over the total power
// factor, at the size the logger view gives a chart pair.
QWidget* overviewChart(TourData&)
{
    loadTourSession();
    auto* widget = new nivra_ui::OverviewChartWidget;
    WidgetCharts& charts = chartsOf(widget);
    const chart::ChartBuilder builder(SessionBuffer::getInstance()->getData().getDspConfig(), 2);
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
    entries.push_back({QStringLiteral("history-chart-voltages-currents"),
                       QStringLiteral("History chart of a stored day: phase voltages over currents, statistics"),
                       historyChart});
    entries.push_back({QStringLiteral("overview-chart-power-factor"),
                       QStringLiteral("Overview chart of a stored day: total active power over power factor"),
                       overviewChart});
    entries.push_back({QStringLiteral("pie-chart-phase-power"),
                       QStringLiteral("Pie chart: active power of the three phases, simulator's live data"), pieChart});
    return entries;
}

} // namespace nivra_tour
