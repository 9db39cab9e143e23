// Repainting a live trend chart pair (420 samples, four curves in each
// plot, with axes, pointers and legend) against drawing the same points as
// plain polylines into an image of the chart's size.
#include "bench/ratioreporter.h"

#include "chart/chartsettings.h"
#include "charts/livechartwidget.h"
#include "kova/kovastructures.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/buffers/modeldefaults.h"
#include "model/measured.h"
#include "model/readingvalues.h"
#include "support/ringfeeder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using nivra_test::RingFeeder;

// Sets both the ring's capacity and the number of samples fed into it.
const int SAMPLES = 420;
// BM_PlainPainter tells the two lists apart by address, and settings() accepts only arrays of
// exactly four readings, so a fifth curve needs changes in both places.
const model::READING TOP[] = {model::READING_V_AN, model::READING_V_BN, model::READING_V_CN, model::READING_V_AB};
const model::READING BOTTOM[] = {model::READING_kW_A, model::READING_kW_B, model::READING_kW_C,
                                 model::READING_kW_Total};

// The ring is fed as the live-data events feed it.
void fillRing(model::LiveTrendBuffer& ring)
{
    RingFeeder::start(ring);
    // A fixed UTC start gives each run the same timestamps. The clock moves before each sample, so
    // the first is stamped 12:00:01 and the last, 420 seconds on, 12:07:00.
    QDateTime t(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    for (int k = 0; k < SAMPLES; ++k) {
        t = t.addSecs(1);
        // Starting from the defaults gives a value to the fields that are not set below.
        kova::KOVA_METERS_ENERGY sample = model::DEFAULT_METERS_ENERGY;
        kova::fromQDateTime(sample.timestamp, t);
        for (int p = 0; p < 4; ++p) {
            // Adding p shifts each curve by one radian, so the four do not cover each other.
            // Voltage stays within 225 to 235 and power within 1700 to 2300; at k = 0 and p = 0
            // they are 230 and 2300.
            sample.voltage[p] = 230.0f + 5.0f * std::sin(0.05f * k + p);
            sample.activePower[p] = 2000.0f + 300.0f * std::cos(0.03f * k + p);
        }
        RingFeeder::feed(ring, sample);
    }
}

// Builds the settings of one plot with a curve for each reading, keyed by the reading itself. The
// caller owns the result.
std::unique_ptr<chart::ChartSettings> settings(int chartId, const model::MeasurementType& type,
                                               const model::READING (&readings)[4])
{
    std::unique_ptr<chart::ChartSettings> s(new chart::ChartSettings(chartId, &type, 0, 1, 5, 10));
    for (model::READING reading : readings) {
        chart::ChartChannel curve;
        curve.reading = reading;
        curve.setColours(model::Measured::getReadingMeasurementChannel(reading));
        s->setChannel(reading, curve);
    }
    return s;
}

// The settings are declared before the chart, so they are destroyed after it; the chart is given
// only raw pointers to them.
struct Fixture
{
    Fixture()
        : top(settings(2, model::Measured::VOLTAGE_P_N, TOP)), bottom(settings(3, model::Measured::CURRENT, BOTTOM))
    {
        // The ring is made as the shared instance, which BM_PlainPainter later fetches with
        // getInstance(). Its capacity is set before the samples go in.
        model::LiveTrendBuffer* ring = model::LiveTrendBuffer::createInstance();
        ring->setCapacity(SAMPLES);
        fillRing(*ring);
        chart.setChartSettings(top.get(), bottom.get(), false);
        chart.show();
        chart.updateTrend();
        // Made last because showing a widget can still change its size, and the image has to match
        // the final one.
        image = QImage(chart.size(), QImage::Format_ARGB32_Premultiplied);
    }

    std::unique_ptr<chart::ChartSettings> top;
    std::unique_ptr<chart::ChartSettings> bottom;
    nivra_ui::LiveChartWidget chart;
    QImage image;
};

// Made after the application object and gone before it.
Fixture* g_fixture = nullptr;

// Valid only while main holds the fixture: the pointer is null before that, and there is no check.
// Benchmark bodies meet this because they run from RunSpecifiedBenchmarks.
Fixture& fixture()
{
    return *g_fixture;
}

void BM_LiveChartRepaint(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Both benchmarks clear the image in each pass, so this cost is in both times.
        f.image.fill(Qt::white);
        // render() paints the widget and its children straight into the image, without waiting for
        // the event loop.
        f.chart.render(&f.image);
        benchmark::DoNotOptimize(f.image.constBits());
    }
}
BENCHMARK(BM_LiveChartRepaint);

// The same eight curves as polylines at the same rows, nothing else.
void BM_PlainPainter(benchmark::State& state)
{
    Fixture& f = fixture();
    const model::LiveTrendBuffer* ring = model::LiveTrendBuffer::getInstance();
    const int plotHeight = f.image.height() / 2;
    // The polygons are built before the timed loop, so reading the ring and converting values is
    // not part of the measured time.
    std::vector<QPolygon> curves;
    for (const model::READING* readings : {TOP, BOTTOM}) {
        for (int c = 0; c < 4; ++c) {
            QPolygon polygon;
            for (int k = 0; k < ring->getCount(); ++k) {
                const float v = model::getReadingValue(readings[c], ring->getItem(k).data);
                // Wraps the value into the height of one plot and moves the bottom list down by
                // that height. With a plot height of 200, a value of 230 lands on row 30 in the
                // top half or row 230 in the bottom half.
                polygon << QPoint(k + 1, int(std::fmod(v, float(plotHeight))) + (readings == BOTTOM ? plotHeight : 0));
            }
            curves.push_back(polygon);
        }
    }
    for (auto _ : state) {
        f.image.fill(Qt::white);
        QPainter painter(&f.image);
        for (const QPolygon& polygon : curves) {
            painter.setPen(QPen(Qt::red, 1));
            painter.drawPolyline(polygon);
        }
        painter.end();
        benchmark::DoNotOptimize(f.image.constBits());
    }
}
BENCHMARK(BM_PlainPainter);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which loads the platform plugin in its constructor. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Declared after the application so that the widget inside is destroyed first; a QWidget must
    // not exist without a QApplication.
    std::unique_ptr<Fixture> f(new Fixture);
    g_fixture = f.get();
    nivra_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_LiveChartRepaint", "BM_PlainPainter",
                        "live chart repaint / plain QPainter polylines of the same points");
    return nivra_bench::Goals::exitStatus();
}
