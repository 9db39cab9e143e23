#include "tourcharts.h"

#include "tourdata.h"

#include "charts/chartsettings.h"
#include "charts/livechartwidget.h"
#include "kova/kovastructures.h"
#include "model/basicreadings.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/measured.h"
#include "shared/syspath.h"
#include "support/temproot.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace nivra_tour {

namespace {

using LiveTrendBuffer = model::ModelCircularBuffer<KOVA_METERS_ENERGY, &model::getLiveDataTimestamp>;

// One line to the simulator's control FIFO (it lies beside its serial line).
bool controlSimulator(const QByteArray& line)
{
    const std::string path = nivra::sysPath(std::string("/dev/ttyS2.ctl"));
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const QByteArray bytes = line + '\n';
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

chart::ChartSettings* makeSettings(int chartId, const model::MeasurementType& type,
                                   std::initializer_list<model::READING> readings, QObject* owner)
{
    auto* settings = new chart::ChartSettings(chartId, &type, 0, 1, 5, 10);
    for (model::READING reading : readings) {
        chart::ChartChannel curve;
        const model::MeasurementChannel& channel = model::Measured::getReadingMeasurementChannel(reading);
        curve.name = channel.getLabel();
        curve.setColours(channel);
        curve.nominal = type.getNominalValue();
        curve.rangeFactor = type.getRangeFactor();
        curve.reading = reading;
        curve.channel = channel.getId();
        settings->setChannel(reading, curve);
    }
    // The settings go with the picture's widget.
    QObject::connect(owner, &QObject::destroyed, [settings] { delete settings; });
    return settings;
}

// The live trend of the three phase voltages over the three currents, as
// the meter screen shows it. The simulator sends its live records fast for
// a while, so that the ring fills in seconds rather than minutes.
QWidget* liveChart(TourData& data)
{
    LiveTrendBuffer* trend = LiveTrendBuffer::createInstance();
    trend->setCapacity(420);
    trend->initialize(0, {ipc::IPC_MSG_EVENT_LIVE_DATA}, &data.client());
    trend->restartDataCheckTimer(1000);
    controlSimulator("live 25");
    nivra_test::waitFor([trend] { return trend->getCount() > 0 && trend->getItem(0).received; }, 60000);
    controlSimulator("live 1000");

    auto* widget = new nivra_ui::LiveChartWidget;
    chart::ChartSettings* voltages = makeSettings(
        2, model::Measured::VOLTAGE_P_N, {model::READING_V_AN, model::READING_V_BN, model::READING_V_CN}, widget);
    chart::ChartSettings* currents =
        makeSettings(3, model::Measured::CURRENT, {model::READING_I_A, model::READING_I_B, model::READING_I_C}, widget);
    widget->setChartSettings(voltages, currents, true);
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
    widget->updateLegendValues(basic, voltages, currents);
    widget->updateTrend();
    // A changed value text reaches the legend's line one layout level per
    // pass of the event loop.
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::processEvents();
    return widget;
}

} // namespace

std::vector<TourEntry> chartTourEntries()
{
    std::vector<TourEntry> entries;
    entries.push_back({QStringLiteral("live-chart-voltages-currents"),
                       QStringLiteral("Live trend chart: phase voltages over currents, simulator's live data"),
                       liveChart});
    return entries;
}

} // namespace nivra_tour
