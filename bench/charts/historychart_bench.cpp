// Repainting a history chart (330 points, four curves with their bands and
// extreme markers, axes and statistics) against drawing the same bands and
// averages with a plain QPainter into an image of the chart's size. The
// session is stored with FileDataStorage below a temporary root and its
// history computed by the real buffer.
#include "bench/ratioreporter.h"

#include "chart/chartsettings.h"
#include "charts/historychartwidget.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelclassbuffer.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/measured.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Compares the time a history chart widget takes to render into an image with the time a bare
// QPainter needs for the same points. main first has makeSession store a synthetic session and
// wait for the history singleton to compute its points. Only then does it build the Fixture, whose
// chart, settings and image both benchmarks share. The fixture and the history singleton are torn
// down by hand before the application object goes.
const QString SESSION = QStringLiteral("BENCH");
const QDateTime START(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);
// Ten records for each of the chart's 330 points; at 60 seconds each they span 55 hours from
// START.
const int RECORDS = 3300;
// Both the fixture and the plain painter go through this list, so the two benchmarks draw the same
// readings.
const model::READING CURVES[] = {model::READING_V_AN, model::READING_V_BN, model::READING_V_CN, model::READING_V_AB};

kova::KOVA_TREND_ENERGY record(int k)
{
    kova::KOVA_TREND_ENERGY r;
    std::memset(&r, 0, sizeof(r));
    // Seconds since the KOVA epoch. Record k ends at the second where record k + 1 begins, so the
    // session has no gaps.
    const uint32_t begin = static_cast<uint32_t>(START.toSecsSinceEpoch() - kova::KOVA_EPOCH_UNIX_SECONDS) + 60u * k;
    r.begin = kova::KOVA_DATE_TIME{begin, 0u};
    r.end = kova::KOVA_DATE_TIME{begin + 60u, 0u};
    r.interval = 60;
    for (int p = 0; p < 6; ++p) {
        // A slow sine between 225 and 235, shifted by one radian per channel so that the curves
        // differ. For k = 0 and p = 0 the average is 230, with a band from 228 to 232.
        const float v = 230.0f + 5.0f * std::sin(0.01f * k + p);
        r.voltage[p] = kova::KOVA_MIN_MAX_AVG{v - 2.0f, v + 2.0f, v};
    }
    return r;
}

bool makeSession()
{
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    config.timing = session::SessionTiming(START, session::DURATION_OPTION_30_DAYS, 60, 300, 0);
    config.name = QStringLiteral("Bench");
    // Matches the 60 seconds in the session's timing and in each record's interval.
    dsp.trendInterval = 60;
    dsp.studyType = 1;
    session::FileDataStorage storage;
    if (!storage.create(SESSION, config, dsp, probes, instrument))
        return false;
    for (int k = 0; k < RECORDS; ++k)
        if (storage.append(record(k)) != session::IDataStorage::APPEND_OK)
            return false;
    session::META_SESSION_DATA sessionData;
    session::META_TREND_ENERGY trendMeta;
    session::META_DEMAND_ENERGY demandMeta;
    // The session is closed and opened again so that its metadata is read back after all records
    // are in. The || chain stops at the first step that fails.
    if (!storage.close() || !storage.reopen(SESSION, config, dsp, probes, instrument) || !storage.read(sessionData) ||
        !storage.read(trendMeta) || !storage.read(demandMeta))
        return false;
    session::LoggingSession& s = model::LoggingSessionBuffer::createInstance()->getData();
    s.setData(SESSION, config, sessionData, dsp, probes, instrument, trendMeta, demandMeta);
    model::SessionHistoryBuffer::setPartialUpdatePause(0);
    model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::createInstance();
    history->initialize();
    history->loadSession(s, true);
    // The history is computed by a task that loadSession leaves running; the sample count is
    // checked only after it ends.
    while (history->isTaskRunning())
        QThread::usleep(200);
    // Anything but a full set of points counts as failure, as BM_PlainPainter reads every index up
    // to that count.
    return history->getSampleCount() == model::SESSION_HISTORY_POINT_COUNT;
}

struct Fixture
{
    Fixture() : settings(new chart::ChartSettings(2, &model::Measured::VOLTAGE_P_N, 1, 1, 5, 10))
    {
        for (model::READING reading : CURVES) {
            chart::ChartChannel curve;
            curve.reading = reading;
            curve.setColours(model::Measured::getReadingMeasurementChannel(reading));
            settings->setChannel(reading, curve);
        }
        // The chart gets a bare pointer to the settings, which the fixture goes on owning.
        chart.setChartSettings(settings.get(), nullptr, false);
        chart.show();
        chart.updateChart();
        // Taken after the chart is shown and updated, so the image has the size at which the
        // widget really paints.
        image = QImage(chart.size(), QImage::Format_ARGB32_Premultiplied);
    }

    // Declared before the chart and therefore destroyed after it, so the chart never outlives its
    // settings.
    std::unique_ptr<chart::ChartSettings> settings;
    nivra_ui::HistoryChartWidget chart;
    QImage image;
};

// Made after the application object and gone before it.
Fixture* g_fixture = nullptr;

void BM_HistoryChartRepaint(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        // BM_PlainPainter clears the image in the same way, so this cost is in both times.
        f.image.fill(Qt::white);
        f.chart.render(&f.image);
        benchmark::DoNotOptimize(f.image.constBits());
    }
}
BENCHMARK(BM_HistoryChartRepaint);

// The same bands and averages at fixed rows, nothing else.
void BM_PlainPainter(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    const int height = f.image.height();
    // Folds ten times the value into the image's height: 230 in an image 240 high gives 2300 mod
    // 240 = row 140. The rows are not the chart's scale; they only have to lie inside the image.
    auto row = [height](float v) { return int(std::fmod(std::fabs(v) * 10.0f, float(height))); };
    // Lines and polygons are prepared before the loop, so that the timed part is painting alone
    // and not the reading of the history.
    std::vector<std::vector<QLine>> bands;
    std::vector<QPolygon> averages;
    for (model::READING reading : CURVES) {
        std::vector<QLine> band;
        QPolygon average;
        for (int i = 0; i < model::SESSION_HISTORY_POINT_COUNT; ++i) {
            const kova::KOVA_MIN_MAX_AVG p = history->getPoint(reading, i);
            band.emplace_back(i + 1, row(p.min), i + 1, row(p.max));
            average << QPoint(i + 1, row(p.avg));
        }
        bands.push_back(band);
        averages.push_back(average);
    }
    for (auto _ : state) {
        f.image.fill(Qt::white);
        QPainter painter(&f.image);
        for (size_t c = 0; c < bands.size(); ++c) {
            painter.setPen(QPen(Qt::gray, 1));
            painter.drawLines(bands[c].data(), int(bands[c].size()));
            painter.setPen(QPen(Qt::red, 1));
            painter.drawPolyline(averages[c]);
        }
        // Painting must be finished before the image's bits are read and before the next round
        // fills the image again.
        painter.end();
        benchmark::DoNotOptimize(f.image.constBits());
    }
}
BENCHMARK(BM_PlainPainter);

} // namespace

int main(int argc, char** argv)
{
    // Declared first, so it is destroyed last and removes the stored session after everything else
    // in main is gone.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/nvc.XXXXXX"));
    if (!root.isValid())
        return 1;
    qputenv("NIVRA_ROOT", root.path().toLocal8Bit());
    qputenv("NIVRA_DATA_FREE_BYTES", "1000000000000");
    qputenv("LOG4CPLUS_APPENDER", "NONE");
    // Lets the benchmark run without a display, yet keeps a platform chosen by the caller. It has
    // to be set before QApplication, which reads it when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (!makeSession()) {
        std::fprintf(stderr, "historychart_bench: the session could not be stored or computed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    // Built after makeSession because its constructor already updates the chart, and outside the
    // timed loops.
    std::unique_ptr<Fixture> f(new Fixture);
    g_fixture = f.get();
    nivra_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_HistoryChartRepaint", "BM_PlainPainter",
                        "history chart repaint / plain QPainter bands and averages of the same points");
    // A widget must not outlive the QApplication, so the fixture is destroyed here, and before the
    // history singleton that its chart draws from.
    f.reset();
    model::SessionHistoryBuffer::BASE_InitSingletonT_OF_SessionHistoryBuffer::reset();
    return nivra_bench::Goals::exitStatus();
}
