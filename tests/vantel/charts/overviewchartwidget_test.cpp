/*
 * Tests the chart that shows a whole stored session in condensed form: its size, its value ranges
 * and its behaviour while the condensed data is being recalculated. Sessions with a known power
 * ramp are stored and loaded through the fixture, and the chart then takes its ranges from the
 * session overview buffer. That buffer works in the background, so the last test has to wait for
 * its signals and its busy state.
 */
#include "charts/overviewchartwidget.h"

#include "chart/chartsettings.h"
#include "charts/yaxiswidget.h"
#include "model/measured.h"

#include "storedsession.h"

#include <QFrame>

#include <memory>

namespace {

using charts_test::StoredSessionFixture;

// Total active power ramps from 0 to 2999 W.
kova::KOVA_TREND_ENERGY rampRecord(int k)
{
    kova::KOVA_TREND_ENERGY r = storage_test::trendRecord(k, 10);
    // Minimum, maximum and average are equal, so record k stands for exactly the value k and the
    // expected range follows from the number of records.
    r.power[0][3] = kova::KOVA_MIN_MAX_AVG{float(k), float(k), float(k)};
    return r;
}

std::unique_ptr<chart::ChartSettings> makeSettings(int chart, const model::MeasurementType& type,
                                                   model::READING reading, float nominal, float rangeFactor)
{
    std::unique_ptr<chart::ChartSettings> settings(new chart::ChartSettings(chart, &type, 2, 1, 5, 10));
    chart::ChartChannel curve;
    curve.reading = reading;
    curve.nominal = nominal;
    curve.rangeFactor = rangeFactor;
    // The curve is keyed by its own reading here.
    settings->setChannel(reading, curve);
    return settings;
}

class OverviewChartTest : public StoredSessionFixture
{
protected:
    // The base fixture is constructed before this member and destroyed after it.
    nivra_ui::OverviewChartWidget chart;
};

TEST_F(OverviewChartTest, ASingleChartTakesTheSmallSizeAndKeepsIt)
{
    auto power = makeSettings(6, model::Measured::ACTIVE_POWER, model::READING_kW_Total, 0.0f, 2.0f);
    auto voltage = makeSettings(2, model::Measured::VOLTAGE_P_N, model::READING_V_AN, 230.0f, 2.0f);
    chart.resize(400, 200);
    chart.setChartSettings(power.get(), nullptr);
    chart.show();
    EXPECT_EQ(QSize(360, 147), chart.size());
    EXPECT_FALSE(chart.findChild<QFrame*>(QStringLiteral("m_frameBottomChart"))->isVisible());
    EXPECT_TRUE(chart.findChild<QFrame*>(QStringLiteral("m_frameTopChart"))->isVisible());

    // The size is set again because the single chart had shrunk the widget to 360 by 147; a pair
    // must leave it alone.
    chart.resize(400, 200);
    chart.setChartSettings(power.get(), voltage.get());
    EXPECT_EQ(QSize(400, 200), chart.size());
    EXPECT_TRUE(chart.findChild<QFrame*>(QStringLiteral("m_frameBottomChart"))->isVisible());
}

TEST_F(OverviewChartTest, TheRangeComesFromTheOverviewAndCurvesWithoutPointsTakeNoPart)
{
    ASSERT_TRUE(storeAndLoad(QStringLiteral("ES.001"), 3000, 10, rampRecord));
    auto power = makeSettings(6, model::Measured::ACTIVE_POWER, model::READING_kW_Total, 0.0f, 2.0f);
    chart.setChartSettings(power.get(), nullptr);
    chart.show();
    EXPECT_TRUE(chart.topRange().valid);
    EXPECT_LE(chart.topRange().minimum, 0.0f);
    EXPECT_GE(chart.topRange().maximum, 2999.0f);
    // The upper limit is twice the ramp's end and guards against a scale that is far too wide.
    EXPECT_LT(chart.topRange().maximum, 6000.0f);

    // The overview keeps no phase voltages: every point of that curve is
    // not a number, and the range is the default around the nominal.
    auto voltage = makeSettings(2, model::Measured::VOLTAGE_P_N, model::READING_V_AN, 230.0f, 2.0f);
    float minimum = 0.0f, maximum = 0.0f;
    bool valid = false;
    EXPECT_TRUE(chart.findMinMax(voltage.get(), minimum, maximum, valid));
    // The range is 2 wide, the range factor, with the nominal 230 in its middle.
    EXPECT_EQ(229.0f, minimum);
    EXPECT_EQ(231.0f, maximum);
}

TEST_F(OverviewChartTest, WhileTheOverviewIsRecalculatedTheScalesStay)
{
    ASSERT_TRUE(storeAndLoad(QStringLiteral("ES.001"), 300, 10, rampRecord));
    auto power = makeSettings(6, model::Measured::ACTIVE_POWER, model::READING_kW_Total, 0.0f, 2.0f);
    chart.setChartSettings(power.get(), nullptr);
    chart.show();
    // A copy, since the chart's own range is replaced at the end of the test.
    const nivra_ui::ChartRange before = chart.topRange();
    // The first ramp ends at 299 and the second at 29990, so a scale taken from the new data could
    // not be mistaken for the old one.
    ASSERT_LT(before.maximum, 1000.0f);

    // A ten times higher ramp, recalculated with a long pause after its
    // intermediate result.
    ASSERT_TRUE(store(QStringLiteral("ES.002"), 3000, 10, [](int k) {
        kova::KOVA_TREND_ENERGY r = rampRecord(k);
        r.power[0][3] = kova::KOVA_MIN_MAX_AVG{10.0f * k, 10.0f * k, 10.0f * k};
        return r;
    }));
    model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    // Set before the session is loaded, to hold the recalculation open long enough for the checks
    // in between.
    model::SessionOverviewBuffer::setPartialUpdatePause(5000);
    int partial = 0;
    QObject receiver;
    // Connected before loading, so the partial result cannot slip by unnoticed. The receiver is
    // declared after the counter and destroyed before it, which ends the connection while the
    // captured counter still exists.
    QObject::connect(overview, &model::SessionOverviewBuffer::updatedPartially, &receiver, [&] { ++partial; });
    ASSERT_TRUE(load(QStringLiteral("ES.002")));
    ASSERT_TRUE(nivra_test::waitFor([&] { return partial > 0; }, 20000));
    ASSERT_TRUE(overview->isBusy());
    chart.updateChart();
    // Read straight after the update and asserted after the comparisons: had the calculation
    // finished meanwhile, the new scale would be legitimate, and the message says so.
    const bool busyThroughout = overview->isBusy();
    EXPECT_EQ(before.minimum, chart.topRange().minimum);
    EXPECT_EQ(before.maximum, chart.topRange().maximum);
    ASSERT_TRUE(busyThroughout) << "the recalculation ended during the check";

    ASSERT_TRUE(nivra_test::waitFor([&] { return !overview->isBusy(); }, 20000));
    // The chart is updated explicitly once the buffer is idle, and now takes the new maximum, 10
    // times 2999.
    chart.updateChart();
    EXPECT_GE(chart.topRange().maximum, 29990.0f);
}

} // namespace
