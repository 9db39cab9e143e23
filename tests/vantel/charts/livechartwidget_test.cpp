/*
 * Feeds invented samples into the live trend ring and checks what the live chart makes of them:
 * time axis, value ranges, grid, log lines and legend. The ring and the DSP configuration are
 * singletons shared by the tests and the widget, so the fixture builds them anew for each test and
 * drops them afterwards. Samples go in through the feed helper, and the chart picks them up when
 * it is shown, when its trend is updated or when its range search is called directly. The interval
 * has to be configured before a chart is constructed.
 */
#include "charts/livechartwidget.h"

#include "chart/chartsettings.h"
#include "charts/liveplotwidget.h"
#include "charts/xaxiswidget.h"
#include "charts/yaxiswidget.h"
#include "kova/kovastructures.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/buffers/modeldefaults.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "model/powerreadings.h"
#include "support/guiapplication.h"
#include "support/logcapture.h"
#include "support/ringfeeder.h"
#include "widgets/simplereadingwidget.h"

#include <QLabel>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using nivra_test::RingFeeder;

class LiveChartTest : public ::testing::Test
{
protected:
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    LiveChartTest()
    {
        // The interval is stored before a chart can exist; chart() builds the widget on first use.
        setLiveIntervalCode(kova::DEFAULT_DSP_CONFIG.liveInterval);
        makeRing();
    }

    void makeRing()
    {
        // Dropping the singleton first discards the old samples, which lets a test start over in
        // mid-run. The clock in t is not turned back, so later samples still carry later times.
        model::LiveTrendBuffer::BASE_InitSingleton_OF_ModelCircularBuffer::reset();
        ring = model::LiveTrendBuffer::createInstance();
        // 420 samples are seven minutes at one sample per second.
        ring->setCapacity(420);
        RingFeeder::start(*ring, 1000);
    }
    ~LiveChartTest() override
    {
        // The widget goes before the buffers it reads. Left to the member's own destruction, it
        // would be deleted after this body and so outlive them.
        chartWidget.reset();
        model::LiveTrendBuffer::BASE_InitSingleton_OF_ModelCircularBuffer::reset();
        model::DspConfigBuffer::reset();
    }

    static void setLiveIntervalCode(uint16_t code)
    {
        // Starting from the defaults keeps the nominal values intact, which the range tests
        // compare against.
        kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
        config.liveInterval = code;
        model::DspConfigBuffer::createInstance()->setData(config);
    }

    // One sample a second later than the last, changed by `edit`.
    void feed(const std::function<void(kova::KOVA_METERS_ENERGY&)>& edit)
    {
        // The clock moves before the sample is stamped, so the first one is at 12:00:01.
        t = t.addSecs(1);
        kova::KOVA_METERS_ENERGY sample = model::DEFAULT_METERS_ENERGY;
        kova::fromQDateTime(sample.timestamp, t);
        // The edit runs last and can therefore override any default, the timestamp included.
        edit(sample);
        RingFeeder::feed(*ring, sample);
    }

    // A chart whose curves are keyed by the screen's own numbers (0, 1, ...),
    // as the power screen keys them.
    static std::unique_ptr<chart::ChartSettings> makeSettings(int chart, const model::MeasurementType& type,
                                                              std::initializer_list<model::READING> readings)
    {
        // The type is handed over by address, so it must outlive the settings; the callers pass
        // the constants of model::Measured.
        std::unique_ptr<chart::ChartSettings> settings(new chart::ChartSettings(chart, &type, 0, 1, 5, 10));
        int key = 0;
        for (model::READING reading : readings) {
            chart::ChartChannel curve;
            curve.reading = reading;
            curve.name = model::readingName(reading);
            curve.colour = QColor(Qt::red);
            curve.nominal = type.getNominalValue();
            // The cast turns a plain counter into a key, so the key says nothing about the
            // reading. With frequency as the first curve, key 0 still maps to a channel whose
            // reading is READING_FREQ.
            settings->setChannel(static_cast<model::READING>(key++), curve);
        }
        return settings;
    }

    nivra_ui::LiveChartWidget& chart()
    {
        // Built late so that a test can change the configuration first; later calls return the
        // same widget.
        if (!chartWidget)
            chartWidget.reset(new nivra_ui::LiveChartWidget);
        return *chartWidget;
    }
    // Looks the child up by object name and type, creating the chart if needed. findChild returns
    // null when nothing matches, and the callers dereference the result unchecked, so renaming a
    // child widget crashes these tests.
    template <class W> W* part(const char* name) { return chart().findChild<W*>(QLatin1String(name)); }

    // Not owned here, and replaced whenever makeRing runs.
    model::LiveTrendBuffer* ring = nullptr;
    QDateTime t = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<nivra_ui::LiveChartWidget> chartWidget;
};

TEST_F(LiveChartTest, TimeAxisAndGridFollowTheLiveIntervalAndSurviveABadOne)
{
    // One unit of the code is 200 ms, so 5 gives 1000 ms. The span is the whole minutes that 420
    // samples cover: at 2000 ms that is 14 minutes of 30 samples, at 200 ms 1.4 minutes, cut to 1.
    // Code 301 would mean 60200 ms, leaving no whole sample per minute.
    struct Case
    {
        uint16_t code;
        int intervalMs;
        int minutes;
        int samplesPerMinute;
    };
    // 0 and a code above a minute would divide by zero: the chart takes 1000 ms.
    for (const Case& c : {Case{5, 1000, 7, 60}, Case{10, 2000, 14, 30}, Case{1, 200, 1, 300}, Case{0, 1000, 7, 60},
                          Case{301, 1000, 7, 60}}) {
        SCOPED_TRACE(c.code);
        setLiveIntervalCode(c.code);
        // The capture must be in place before the widget is constructed, because the line is
        // logged during construction.
        nivra_test::LogCapture log;
        nivra_ui::LiveChartWidget widget;
        EXPECT_EQ(1, log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("INFO"),
                               QStringLiteral("Initializing live chart to show %1min of live data, live data "
                                              "interval is %2msec")
                                   .arg(c.minutes)
                                   .arg(c.intervalMs)))
            << log.dump();
        QMap<int, QString> labels;
        QList<int> grid;
        // Both ends are included, so seven minutes give eight marks, from 0 to 420.
        for (int k = 0; k <= c.minutes; ++k) {
            labels.insert(k * c.samplesPerMinute, QStringLiteral("%1min").arg(k));
            grid << k * c.samplesPerMinute;
        }
        EXPECT_EQ(labels, widget.findChild<nivra_ui::XAxisWidget*>(QStringLiteral("m_xAxis"))->labels());
        EXPECT_EQ(grid, widget.findChild<nivra_ui::LivePlotWidget*>(QStringLiteral("m_topPlot"))->verticalGridLines());
        EXPECT_EQ(grid,
                  widget.findChild<nivra_ui::LivePlotWidget*>(QStringLiteral("m_bottomPlot"))->verticalGridLines());
    }
}

TEST_F(LiveChartTest, AloneAChartHasFiveLabelsInAPairThreeAndTheNewestSampleSitsAtTheRightEnd)
{
    for (int k = 0; k < 30; ++k)
        feed([k](kova::KOVA_METERS_ENERGY& s) {
            // The voltage cycles from 225 to 234, the two values the range has to enclose below.
            s.voltage[0] = 225.0f + k % 10;
            s.current[0] = 10.0f;
        });
    auto voltage = makeSettings(2, model::Measured::VOLTAGE_P_N, {model::READING_V_AN});
    auto current = makeSettings(3, model::Measured::CURRENT, {model::READING_I_A});

    chart().setChartSettings(voltage.get(), nullptr, true);
    // Not on screen yet: the trend is not followed.
    chart().updateTrend();
    EXPECT_FALSE(chart().topRange().valid);
    // Showing the chart is enough to fill the range; no further update is asked for before it is
    // checked.
    chart().show();
    auto* topAxis = part<nivra_ui::YAxisWidget>("m_topYAxis");
    auto* topPlot = part<nivra_ui::LivePlotWidget>("m_topPlot");
    // The 420 samples of the ring at one column apiece, plus two columns.
    EXPECT_EQ(422, topPlot->width());
    EXPECT_FALSE(part<QFrame>("m_frameBottomChart")->isVisible());
    EXPECT_EQ(5, topAxis->labels().size());
    EXPECT_EQ(5, topPlot->horizontalGridLines().size());
    const nivra_ui::ChartRange& range = chart().topRange();
    EXPECT_TRUE(range.valid);
    EXPECT_LE(range.minimum, 225.0f);
    EXPECT_GE(range.maximum, 234.0f);
    // The labels must sit exactly on the five marks of the range, from minimum to maximum.
    EXPECT_EQ(QList<float>({range.minimum, range.quarter, range.middle, range.threeQuarter, range.maximum}),
              topAxis->labels().keys());
    EXPECT_EQ(QStringLiteral("Voltage P-N:"), part<QLabel>("m_chartTitle")->text());

    // Key 0 (the newest sample) at the plot's right end.
    auto* xAxis = part<nivra_ui::XAxisWidget>("m_xAxis");
    EXPECT_EQ(QStringLiteral("0min"), xAxis->labels().value(0));

    // New settings invalidate the range even on a visible chart, and it stays so until the next
    // update.
    chart().setChartSettings(voltage.get(), current.get(), true);
    EXPECT_FALSE(chart().topRange().valid);
    chart().updateTrend();
    EXPECT_TRUE(part<QFrame>("m_frameBottomChart")->isVisible());
    EXPECT_EQ(3, topAxis->labels().size());
    EXPECT_EQ(3, part<nivra_ui::YAxisWidget>("m_bottomYAxis")->labels().size());
    EXPECT_EQ(3, part<nivra_ui::LivePlotWidget>("m_bottomPlot")->horizontalGridLines().size());
    EXPECT_TRUE(chart().bottomRange().valid);
    // The current is a constant 10, so minimum and maximum coincide in the data and the range
    // still has to enclose that value.
    EXPECT_LE(chart().bottomRange().minimum, 10.0f);
    EXPECT_GE(chart().bottomRange().maximum, 10.0f);
}

TEST_F(LiveChartTest, TheRangeComesFromTheCurvesReadingsNotFromTheirKeys)
{
    // Key 0 would be the first voltage; the curve shows the frequency.
    for (int k = 0; k < 5; ++k)
        feed([k](kova::KOVA_METERS_ENERGY& s) {
            // A search that went by key would pick up this 400 and break the upper limit of 100
            // checked below. The frequency itself runs from 49 to 53.
            s.voltage[0] = 400.0f;
            s.frequency = 49.0f + k;
        });
    auto frequency = makeSettings(5, model::Measured::FREQUENCY, {model::READING_FREQ});
    chart().setChartSettings(frequency.get(), nullptr, false);
    float minimum = 0.0f, maximum = 0.0f;
    bool valid = false;
    // Called directly, the search works on a chart that was never shown. Its result tells whether
    // the range changed, not whether it is valid; validity comes back in the last argument.
    EXPECT_TRUE(chart().findMinMax(frequency.get(), minimum, maximum, valid));
    EXPECT_TRUE(valid);
    EXPECT_LE(minimum, 49.0f);
    EXPECT_GE(maximum, 53.0f);
    EXPECT_LT(maximum, 100.0f);
    // The same data again: nothing changed, the axes are left alone.
    EXPECT_FALSE(chart().findMinMax(frequency.get(), minimum, maximum, valid));
}

TEST_F(LiveChartTest, AnEmptyRingLeavesTheRangeToTheNominalAndRangeFactor)
{
    auto current = makeSettings(3, model::Measured::CURRENT, {model::READING_I_A});
    // This is a copy, so the changed channel has to be stored again under the same key.
    chart::ChartChannel curve = current->getChannel(static_cast<model::READING>(0));
    curve.nominal = 1.0f;
    curve.rangeFactor = 10.0f;
    current->setChannel(static_cast<model::READING>(0), curve);
    float minimum = 0.0f, maximum = 0.0f;
    bool valid = false;
    EXPECT_TRUE(chart().findMinMax(current.get(), minimum, maximum, valid));
    // The expected range is as wide as the range factor, 10, and begins at zero, since the nominal
    // value of 1 lies too near zero to be its middle.
    EXPECT_EQ(0.0f, minimum);
    EXPECT_EQ(10.0f, maximum);
}

TEST_F(LiveChartTest, ANegativeMinimumOnAnUnsignedTypeIsLoggedOncePerValueAndCutAtZero)
{
    auto voltage = makeSettings(2, model::Measured::VOLTAGE_P_N, {model::READING_V_AN});
    chart().setChartSettings(voltage.get(), nullptr, false);
    chart().show();
    const QString line =
        QStringLiteral("In chart Voltage P-N min is negative: %1. There should be no negative values.");
    // Capturing starts after the chart is shown, so the counts cover the updates below. They are
    // cumulative: a count that stays at 1 means that no second line was written.
    nivra_test::LogCapture log;
    auto sample = [this](float v) { feed([v](kova::KOVA_METERS_ENERGY& s) { s.voltage[0] = v; }); };

    sample(5.0f);
    sample(-0.2f);
    chart().updateTrend();
    EXPECT_EQ(1, log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("ERROR"), line.arg(-0.2))) << log.dump();
    EXPECT_EQ(0.0f, chart().topRange().minimum);

    // A new sample with the old minimum: the ring has changed, but the value was already reported.
    sample(-0.2f);
    chart().updateTrend();
    EXPECT_EQ(1, log.count(line.arg(-0.2)));

    // A lower minimum is a new value and gets a line of its own, while the axis still starts at
    // zero.
    sample(-0.3f);
    chart().updateTrend();
    EXPECT_EQ(1, log.count(line.arg(-0.3)));
    EXPECT_EQ(0.0f, chart().topRange().minimum);

    // A curve wholly below zero takes no part: the range falls back to the
    // nominal.
    makeRing();
    // The fresh ring matters here, because the earlier one still holds 5.0 and its curve would
    // reach above zero.
    sample(-1.0f);
    float minimum = 0.0f, maximum = 0.0f;
    bool valid = false;
    chart().findMinMax(voltage.get(), minimum, maximum, valid);
    EXPECT_LE(minimum, kova::DEFAULT_DSP_CONFIG.nominalVoltage);
    EXPECT_GE(maximum, kova::DEFAULT_DSP_CONFIG.nominalVoltage);
}

TEST_F(LiveChartTest, LegendSlotsShowNamesColoursAndTheCombinedPowerFactor)
{
    auto pf = makeSettings(17, model::Measured::POWER_FACTOR_IC, {model::READING_PF_IC_B});
    auto voltages = makeSettings(2, model::Measured::VOLTAGE_P_N, {model::READING_V_AN, model::READING_V_AB});
    chart::ChartChannel ab = voltages->getChannel(static_cast<model::READING>(1));
    // A second colour makes it visible which of the two curves in slot A has won.
    ab.colour = QColor(Qt::blue);
    voltages->setChannel(static_cast<model::READING>(1), ab);

    chart().setChartSettings(pf.get(), voltages.get(), false);
    auto* titleB = part<QLabel>("labelBTitle");
    // isHidden is asked instead of isVisible because the chart is never shown, and children of an
    // unshown parent all count as invisible.
    EXPECT_FALSE(titleB->isHidden());
    EXPECT_EQ(QStringLiteral(" READING_PF_IC_B:"), titleB->text());
    EXPECT_EQ(QStringLiteral("color: #ff0000;"), titleB->styleSheet());
    EXPECT_TRUE(part<QLabel>("labelCTitle")->isHidden());
    // Two curves in slot A: the later one wins.
    EXPECT_EQ(QStringLiteral(" READING_V_AB:"), part<QLabel>("labelATitle")->text());
    EXPECT_EQ(QStringLiteral("color: #0000ff;"), part<QLabel>("labelATitle")->styleSheet());

    kova::KOVA_METERS_ENERGY record = model::DEFAULT_METERS_ENERGY;
    // Index 1 feeds the readings ending in B, matching the curve of the power factor chart.
    record.powerFactor[1] = 0.8f;
    record.activePower[1] = -1000.0f;
    model::PowerReadings readings;
    // The readings must exist before they are given ranges and values.
    readings.ensureReadingsCreated();
    readings.updateRanges(kova::DEFAULT_DSP_CONFIG, &kova::DEFAULT_DSP_PROBE_CONFIG);
    readings.updateValues(record);
    const model::MeasurementReading* combined = readings.getReading(model::READING_PF_CMB_B);
    ASSERT_NE(nullptr, combined);
    // Formatted by the widgets' own function, so the comparison at the end is about which reading
    // is shown, not about how numbers are written. The curve itself names READING_PF_IC_B.
    const QString expected = nivra_ui::ReadingWidgetBase::valueText(*combined, 0, 3);
    // Reverse power flow: the combined factor carries the sign the Ind/Cap one lacks.
    ASSERT_TRUE(expected.contains(QLatin1Char('-'))) << expected.toStdString();

    chart().updateLegendValues(&readings, pf.get(), voltages.get());
    auto* display = part<nivra_ui::SimpleReadingWidget>("widgetReadingB");
    EXPECT_EQ(expected, display->findChild<QLabel*>(QStringLiteral("labelValue"))->text());
}

} // namespace
