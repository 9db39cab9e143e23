/*
 * Checks how a measurement turns into text, unit, load symbol picture and timestamp in the reading
 * widgets. One test runs a table of cases through the static valueText; most others build a
 * reading, hand it to a widget through updateFromReading or updateFromContainers, then find the
 * child labels by object name and compare what they show. After a change to the reading or the
 * size mode, the tests update the widget again before they look at the labels. Rendered grabs add
 * checks of the drawn pixels, and a log capture those of the warnings.
 */
#include "widgets/readingwidget.h"
#include "widgets/simplereadingwidget.h"

#include "model/measurementreading.h"
#include "model/measurementreadingtimestamped.h"
#include "model/measured.h"
#include "model/powerreadings.h"
#include "support/guiapplication.h"
#include "support/logcapture.h"
#include "support/widgetgrab.h"

#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using nivra_ui::ReadingWidgetBase;
using nivra_ui::SimpleReadingWidget;

// Stands for an unknown value. Each reading from the helper below starts with it, and the last
// table row expects dashes in place of the digits.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const QString EN_DASH(QChar(0x2013));
const QString EN_SPACE(QChar(0x2002));
const QString FIGURE_SPACE(QChar(0x2007));

// The caller owns the reading and lends widgets the bare pointer, so keep the result alive across
// the update call. Id and range shape the text together: 1234 with a range of 4000 is expected as
// 1.234 for kW, while 0.5 with a range of 400 keeps one decimal for volts.
std::unique_ptr<model::MeasurementReading> reading(model::READING id, float range, float value,
                                                   model::SYMBOL symbol = model::SYMBOL_NONE)
{
    auto result = std::make_unique<model::MeasurementReading>(id, NaN);
    result->setRange(range);
    result->setValue(value, false);
    result->setSymbol(symbol);
    return result;
}

class ReadingWidgetTest : public testing::Test
{
protected:
    // Widgets need an application object before they are constructed. The tests create theirs in
    // the test body, which runs after SetUp.
    void SetUp() override { nivra_test::ensureGuiApplication(); }

    // findChild searches the whole widget tree and returns null for an unknown name. Callers use
    // the result directly, so the name must match a label's object name exactly.
    static QLabel* label(QWidget& widget, const char* name) { return widget.findChild<QLabel*>(QLatin1String(name)); }
};

TEST_F(ReadingWidgetTest, ValueTextsLineUpInColumns)
{
    struct Case
    {
        model::READING id;
        float range;
        float value;
        int sizeMode;
        // In the rows below, 0 to 2 fill short texts, 4 keeps the sign column without a fill, and
        // 3 drops both for the plain types, leaving an ordinary hyphen as the minus.
        unsigned int alignment;
        QString expected;
    };
    // Two figure spaces bring "0.5" to five characters, as many as "1.234" has, so that texts of
    // both lengths take up the same columns.
    const QString fill2 = FIGURE_SPACE + FIGURE_SPACE;
    const Case cases[] = {
        // Signed types: an en dash for the minus, an en space for a plus.
        {model::READING_kW_A, 4000.0f, -1234.0f, 1, 0, EN_DASH + QStringLiteral("1.234")},
        {model::READING_kW_A, 4000.0f, 1234.0f, 1, 0, EN_SPACE + QStringLiteral("1.234")},
        {model::READING_kW_A, 4000.0f, -1234.0f, 1, 3, QStringLiteral("-1.234")},
        {model::READING_kW_A, 4000.0f, 1234.0f, 1, 4, EN_SPACE + QStringLiteral("1.234")},
        // Three characters get two figure spaces unless the alignment is
        // compact or says no fill.
        {model::READING_V_AN, 400.0f, 0.5f, 1, 0, fill2 + QStringLiteral("0.5")},
        {model::READING_V_AN, 400.0f, 0.5f, 1, 1, fill2 + QStringLiteral("0.5")},
        {model::READING_V_AN, 400.0f, 0.5f, 1, 2, fill2 + QStringLiteral("0.5")},
        {model::READING_V_AN, 400.0f, 0.5f, 1, 3, QStringLiteral("0.5")},
        {model::READING_V_AN, 400.0f, 0.5f, 1, 4, QStringLiteral("0.5")},
        // Power factors: sign column outside size mode 0 even when compact,
        // never a fill.
        {model::READING_PF_CMB_A, 1.0f, -0.5f, 2, 3, EN_DASH + QStringLiteral("0.50")},
        {model::READING_PF_CMB_A, 1.0f, 0.5f, 0, 3, QStringLiteral("0.50")},
        {model::READING_PF_CMB_A, 1.0f, 0.5f, 0, 0, EN_SPACE + QStringLiteral("0.50")},
        // An unknown value is not negative.
        {model::READING_kW_A, 4000.0f, NaN, 1, 4,
         EN_SPACE + QString::fromUtf8("\u2012.\u2012\u2012\u2012")},
    };
    for (const Case& c : cases) {
        const auto r = reading(c.id, c.range, c.value);
        // A failed comparison does not end the loop, so one run reports each row that differs; the
        // streamed text tells them apart.
        EXPECT_EQ(ReadingWidgetBase::valueText(*r, c.sizeMode, c.alignment), c.expected)
            << model::readingName(c.id).toStdString() << " " << c.value << " mode " << c.sizeMode << " alignment "
            << c.alignment;
    }
}

TEST_F(ReadingWidgetTest, PowerFactorShowsItsUnitInFrontAndItsLoadSymbol)
{
    SimpleReadingWidget widget;
    // The size mode has to be set before the first update, because the picture is chosen when the
    // symbol changes. Set afterwards, it would leave the picture of the starting mode in place
    // instead of the 12 by 30 one.
    widget.setSizeMode(2);
    const auto pf = reading(model::READING_PF_CMB_A, 1.0f, 0.87f, model::SYMBOL_INDUCTIVE);
    widget.updateFromReading(pf.get());

    // The widget has not been shown, so isVisible would be false for every label. isHidden tells
    // whether the label itself was hidden explicitly.
    EXPECT_FALSE(label(widget, "labelValuePrefix")->isHidden());
    EXPECT_EQ(label(widget, "labelValuePrefix")->text(), QStringLiteral("PF"));
    EXPECT_TRUE(label(widget, "labelUnit")->isHidden());
    EXPECT_EQ(label(widget, "labelValue")->text(), EN_SPACE + QStringLiteral("0.87"));
    QLabel* symbol = label(widget, "labelValueSymbol");
    EXPECT_FALSE(symbol->isHidden());
    ASSERT_FALSE(symbol->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(symbol->pixmap(Qt::ReturnByValue).size(), QSize(12, 30));

    const nivra_test::WidgetGrab grab(&widget);
    grab.save(QStringLiteral("simplereadingwidget-pf-mode2"));
    // The size mode's fonts reach the prefix, which was hidden until now.
    EXPECT_EQ(label(widget, "labelValuePrefix")->font().pixelSize(), 24);
    EXPECT_EQ(label(widget, "labelValue")->font().pixelSize(), 36);
    EXPECT_EQ(grab.size(), widget.size());
    // The coil is drawn where the symbol label sits, in black.
    const QRect symbolArea(symbol->mapTo(&widget, QPoint(0, 0)), symbol->size());
    // The corner pixel serves as the background colour, so the picture must leave that corner
    // unpainted for the ink checks below to mean anything.
    const QColor background = grab.colourAt(symbolArea.topLeft());
    EXPECT_GT(grab.inkPixels(symbolArea, background), 20);
    const QRect coil = grab.inkBounds(symbolArea, background);
    EXPECT_LE(coil.width(), 12);
    EXPECT_LE(coil.height(), 30);
    // Walks the middle row of the drawn area and keeps the lowest lightness. The start value of
    // 255 makes the check fail if nothing dark is found, and the limit of 100 leaves room for
    // smoothed edges that are not fully black.
    int darkest = 255;
    for (int x = coil.left(); x <= coil.right(); ++x)
        darkest = std::min(darkest, grab.colourAt(QPoint(x, coil.center().y())).lightness());
    EXPECT_LT(darkest, 100) << "the coil is drawn in black";

    // In the small size the unit goes nowhere: chart legends name it.
    widget.setSizeMode(0);
    widget.updateFromReading(pf.get());
    EXPECT_TRUE(label(widget, "labelValuePrefix")->isHidden());
    EXPECT_TRUE(label(widget, "labelUnit")->isHidden());
}

TEST_F(ReadingWidgetTest, LoadSymbolPicturesFollowTheSymbolNotTheSizeMode)
{
    SimpleReadingWidget widget;
    QLabel* symbol = label(widget, "labelValueSymbol");
    const auto pf = reading(model::READING_PF_CMB_A, 1.0f, 0.9f, model::SYMBOL_INDUCTIVE);
    // No size mode was set on this widget, so 8 by 20 is the picture size of its starting mode.
    widget.updateFromReading(pf.get());
    ASSERT_FALSE(symbol->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(symbol->pixmap(Qt::ReturnByValue).size(), QSize(8, 20));

    // A new size mode keeps the old picture while the symbol stays...
    widget.setSizeMode(3);
    widget.updateFromReading(pf.get());
    EXPECT_EQ(symbol->pixmap(Qt::ReturnByValue).size(), QSize(8, 20));
    // ... and a change of symbol brings the picture of the new size.
    pf->setSymbol(model::SYMBOL_NONE);
    // This update lets the widget see the symbol go away. The return to inductive is then a change
    // again and brings the 16 by 40 picture of mode 3.
    widget.updateFromReading(pf.get());
    EXPECT_TRUE(symbol->isHidden());
    pf->setSymbol(model::SYMBOL_INDUCTIVE);
    widget.updateFromReading(pf.get());
    EXPECT_FALSE(symbol->isHidden());
    EXPECT_EQ(symbol->pixmap(Qt::ReturnByValue).size(), QSize(16, 40));

    // The resistive picture has one size in all four modes. A path that cannot be loaded gives a
    // null pixmap of size 0 by 0, so this also proves that the pictures exist.
    for (int mode : {0, 1, 2, 3})
        EXPECT_EQ(QPixmap(ReadingWidgetBase::symbolImagePath(model::SYMBOL_RESISTIVE, mode)).size(), QSize(8, 20));
    EXPECT_TRUE(ReadingWidgetBase::symbolImagePath(model::SYMBOL_CAPACITIVE, 4).isEmpty());
}

TEST_F(ReadingWidgetTest, SizeModeCentresTheWidgetAgain)
{
    SimpleReadingWidget widget;
    widget.setAlignment(ReadingWidgetBase::ALIGN_COMPACT);
    widget.setSizeMode(2);
    // setSizeMode overwrites the alignment, so a caller that wants another one has to set it after
    // the size mode. The 7 below is kept as given, without being limited to the values used in the
    // table.
    EXPECT_EQ(widget.alignment(), ReadingWidgetBase::ALIGN_CENTER);
    widget.setAlignment(7);
    EXPECT_EQ(widget.alignment(), 7u);
}

TEST_F(ReadingWidgetTest, MissingReadingsAreLoggedAndChangeNothing)
{
    SimpleReadingWidget widget;
    const auto power = reading(model::READING_kW_A, 4000.0f, 1234.0f);
    widget.updateFromReading(power.get());
    const QString shown = label(widget, "labelValue")->text();

    // Capturing starts after the successful update, so only what the failing calls log is counted.
    nivra_test::LogCapture log;
    widget.updateFromReading(nullptr);
    EXPECT_EQ(log.count(QStringLiteral("reading_widget_logger"), QStringLiteral("WARN"),
                        QStringLiteral("Reading widget could not be updated.")),
              1)
        << log.dump();
    EXPECT_EQ(label(widget, "labelValue")->text(), shown);

    // A container that has not made its readings yet: the same warning.
    model::PowerReadings notCreated;
    // Without this the first warning would still be in the capture and the count below would be 2.
    log.clear();
    widget.updateFromContainers(model::READING_kW_A, &notCreated, nullptr);
    EXPECT_EQ(log.count(QStringLiteral("Reading widget could not be updated.")), 1) << log.dump();

    // A reading neither container serves is ignored without a word.
    log.clear();
    widget.updateFromContainers(model::READING_PF_FR_A, &notCreated, nullptr);
    EXPECT_TRUE(log.lines().isEmpty()) << log.dump();
    EXPECT_EQ(label(widget, "labelValue")->text(), shown);
}

TEST_F(ReadingWidgetTest, ContainersHandTheirReadingToTheWidget)
{
    model::PowerReadings power;
    // The readings must exist before a range or value is stored in them. A container without this
    // step is the case that logs a warning in the test above.
    power.ensureReadingsCreated();
    power.updateReadingRange(model::READING_kW_Total, 4000.0f);
    power.updateReadingValue(model::READING_kW_Total, -2500.0f);
    SimpleReadingWidget widget;
    widget.updateFromContainers(model::READING_kW_Total, &power, nullptr);
    EXPECT_EQ(label(widget, "labelValue")->text(), EN_DASH + QStringLiteral("2.500"));
    EXPECT_EQ(label(widget, "labelUnit")->text(), QStringLiteral("kW"));
}

TEST_F(ReadingWidgetTest, TimestampLineShowsTheMomentOfTheValue)
{
    nivra_ui::ReadingWidget widget;
    model::MeasurementReadingTimestamped top(model::Measured::ACTIVE_POWER, model::Measured::CHANNEL_A, 1500.0f);
    top.setRange(4000.0f);
    widget.updateFromReading(&top);
    EXPECT_EQ(label(widget, "labelTimestamp")->text(), QString()) << "an unset time shows nothing";

    // 2021-03-04 15:15:09 UTC, in seconds since 2000.
    top.setTimestamp(kova::KOVA_DATE_TIME{668186109, 0});
    widget.updateFromReading(&top);
    // The stamp is 7733 days of 86400 seconds, 668131200, plus 54909 seconds for 15:15:09. The
    // text puts the month first, leaves out the seconds and shows the UTC hour unchanged.
    EXPECT_EQ(label(widget, "labelTimestamp")->text(), QStringLiteral("03/04/2021 15:15"));
    EXPECT_EQ(label(widget, "labelUnit")->text(), QStringLiteral("kW"));

    const nivra_test::WidgetGrab grab(&widget);
    grab.save(QStringLiteral("readingwidget-timestamp"));
    EXPECT_EQ(grab.size(), widget.size());
    EXPECT_FALSE(grab.isBlank());
}

} // namespace
