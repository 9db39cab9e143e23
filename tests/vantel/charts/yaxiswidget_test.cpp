/*
 * Checks the value axis in two ways: the label texts it keeps, and the ticks, texts and caption it
 * paints. makeAxis() builds a new axis for a chart number and measurement type, and the tests then
 * read labels() or probe a grabbed image at rows worked out from the range. The range has to be
 * set before the labels, because a label added while the range is not a number is dropped.
 */
#include "charts/yaxiswidget.h"

#include "chart/chartsettings.h"
#include "model/measured.h"
#include "support/guiapplication.h"
#include "support/widgetgrab.h"

#include <limits>
#include <memory>

#include <gtest/gtest.h>

namespace {

class YAxisTest : public ::testing::Test
{
protected:
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    // An axis of 120 rows, margin 10: value v of 0..100 on row 110 - v.
    void makeAxis(int chart, const model::MeasurementType& type, float minimum, float maximum,
                  std::initializer_list<float> values)
    {
        settings.reset(new chart::ChartSettings(chart, &type, 0, 1, 5, 10));
        axis.reset(new nivra_ui::YAxisWidget);
        QFont font = axis->font();
        // A size in pixels keeps the text height independent of the screen's resolution, which the
        // narrow band probed by hasText() relies on.
        font.setPixelSize(11);
        axis->setFont(font);
        axis->setFixedSize(40, 120);
        axis->setChartSettings(settings.get());
        axis->setRange(minimum, maximum);
        for (float v : values)
            axis->addLabel(v);
    }

    // Whether the label area level with a row shows anything besides the tick.
    bool hasText(const nivra_test::WidgetGrab& grab, int row) const
    {
        // Columns 20 to 35 stop short of the tick, which is probed at column 38. The nine rows are
        // centred on the label's row, and row 0 lies above the topmost label's band, so it gives
        // the background.
        return !grab.inkBounds(QRect(20, row - 4, 16, 9), grab.colourAt(QPoint(30, 0))).isNull();
    }

    // Declared before `axis` so that it is destroyed after it: the axis was given a plain pointer
    // to these settings.
    std::unique_ptr<chart::ChartSettings> settings;
    std::unique_ptr<nivra_ui::YAxisWidget> axis;
};

TEST_F(YAxisTest, FiveLabelsTextOnEveryOther)
{
    makeAxis(0, model::Measured::VOLTAGE, 0.0f, 100.0f, {0.0f, 25.0f, 50.0f, 75.0f, 100.0f});
    const nivra_test::WidgetGrab grab(axis.get());
    const bool expected[] = {true, false, true, false, true};
    const int rows[] = {110, 85, 60, 35, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(QColor(Qt::black), grab.colourAt(QPoint(38, rows[i]))) << "tick " << i;
        EXPECT_EQ(expected[i], hasText(grab, rows[i])) << "label " << i;
    }
    EXPECT_FALSE(axis->unitText().isEmpty());
    EXPECT_FALSE(grab.isBlank(QRect(0, 2, 14, 116))) << "the caption along the left edge";
}

TEST_F(YAxisTest, ThreeLabelsMiddleTextOnlyOnPowerFactorCharts)
{
    makeAxis(0, model::Measured::VOLTAGE, 0.0f, 100.0f, {0.0f, 50.0f, 100.0f});
    nivra_test::WidgetGrab voltage(axis.get());
    EXPECT_TRUE(hasText(voltage, 110));
    EXPECT_FALSE(hasText(voltage, 60));

    // On -1..1 the value 0 lies halfway, again on row 60, so both charts are probed at the same
    // place.
    makeAxis(18, model::Measured::POWER_FACTOR_FR, -1.0f, 1.0f, {-1.0f, 0.0f, 1.0f});
    EXPECT_EQ((QStringList{"-1", "0", "+1"}), axis->labels().values());
    nivra_test::WidgetGrab powerFactor(axis.get());
    EXPECT_TRUE(hasText(powerFactor, 60));
}

TEST_F(YAxisTest, FoldedPowerFactorTexts)
{
    // The text is one minus the distance from zero: -1 and 1 read "0", and 0 reads "1". The labels
    // at -0.5 and 0.5 are kept, with empty text.
    makeAxis(17, model::Measured::POWER_FACTOR_IC, -1.0f, 1.0f, {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f});
    EXPECT_EQ((QStringList{"0", "", "1", "", "0"}), axis->labels().values());
}

TEST_F(YAxisTest, LabelIgnoredWhileTheRangeIsNotANumber)
{
    makeAxis(0, model::Measured::VOLTAGE, 0.0f, 100.0f, {50.0f});
    const QString unit = axis->unitText();
    axis->setRange(0.0f, std::numeric_limits<float>::quiet_NaN());
    // Clears the 50 added under the valid range, so the list can stay empty only if the 25 is
    // refused.
    axis->clearLabels();
    axis->addLabel(25.0f);
    EXPECT_TRUE(axis->labels().isEmpty());
    EXPECT_EQ(unit, axis->unitText());
}

TEST_F(YAxisTest, UnmappableRangeDrawsNoTicks)
{
    makeAxis(0, model::Measured::VOLTAGE, 0.0f, 100.0f, {0.0f, 50.0f, 100.0f});
    // A range of zero width gives no scale to place a value by, though the three labels are still
    // there.
    axis->setRange(5.0f, 5.0f);
    const nivra_test::WidgetGrab grab(axis.get());
    EXPECT_TRUE(grab.isBlank(QRect(20, 0, 20, 120)));
}

} // namespace

namespace {

TEST_F(YAxisTest, TicksFollowAHeightGivenAfterTheRange)
{
    // As in a chart form laid out after its ranges were set.
    makeAxis(0, model::Measured::VOLTAGE, 0.0f, 100.0f, {0.0f, 50.0f, 100.0f});
    // The range is not set again. Value v now belongs on row 210 - 2v; with the old rows 110, 60
    // and 10, rows 110 and 10 would still match, so row 210 is the one that tells.
    axis->setFixedSize(40, 220);
    const nivra_test::WidgetGrab grab(axis.get());
    // 200 rows for 0..100 between the margins.
    for (int row : {210, 110, 10})
        EXPECT_EQ(QColor(Qt::black), grab.colourAt(QPoint(38, row))) << row;
}

} // namespace
