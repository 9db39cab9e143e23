/*
 * Feeds usage figures to the memory gauge and reads back the maximum widths of its five labels,
 * which together form the bar. The widths are collected in one comparable and printable value, so
 * that a whole bar is checked at once. The fixture's tests share a set-up with a shown gauge of
 * 152 pixels, while the test of narrow gauges makes one for each width and also collects Qt's
 * warnings. The gauge has to be shown before it is fed, because showing it empties it.
 */
#include "widgets/memorygauge.h"

#include "support/guiapplication.h"
#include "support/widgetgrab.h"

#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The parts from left to right, in pixels. With a session they are used, session and free; without
// one the used part is in value2 and value1 stays 0. A tail is the last pixel of the part before
// it.
struct Widths
{
    int value1, tail1, value2, tail2, value3;
    bool operator==(const Widths& o) const
    {
        return value1 == o.value1 && tail1 == o.tail1 && value2 == o.value2 && tail2 == o.tail2 && value3 == o.value3;
    }
};

// GoogleTest prints a failed comparison through this; without it the widths would appear as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Widths& w)
{
    return out << "{" << w.value1 << ", " << w.tail1 << ", " << w.value2 << ", " << w.tail2 << ", " << w.value3 << "}";
}

// The maximum widths the gauge gave its parts.
Widths widthsOf(const nivra_ui::MemoryGauge& gauge)
{
    // Maximum widths are what the gauge sets, so they can be read without waiting for a layout.
    const auto width = [&gauge](const char* name) {
        return gauge.findChild<QLabel*>(QString::fromLatin1(name))->maximumWidth();
    };
    return {width("labelValue1"), width("labelTail1"), width("labelValue2"), width("labelTail2"),
            width("labelValue3")};
}

class MemoryGaugeTest : public ::testing::Test
{
protected:
    // Before the widget members: they need the application.
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    MemoryGaugeTest()
    {
        gauge.setFixedWidth(152);
        gauge.show();
    }

    QLabel* label(const char* name) const { return gauge.findChild<QLabel*>(QString::fromLatin1(name)); }

    Widths widths() const { return widthsOf(gauge); }

    nivra_ui::MemoryGauge gauge;
};

TEST_F(MemoryGaugeTest, PartsScaleToTheWidth)
{
    struct Case
    {
        float used, session, free;
        bool withSession;
        Widths want;
    };
    // Of the 152 pixels 150 are shared out. A used share of 25 in 100 is 37.5, rounded to 38: 37
    // for the value and 1 for its tail, which leaves 112 free. Figures that add up to nothing, or
    // a negative used part, give an empty bar.
    const Case cases[] = {
        {25, 0, 75, false, {0, 0, 37, 1, 112}},
        {0, 0, 0, false, {0, 0, 0, 0, 150}},
        {-5, 0, 10, false, {0, 0, 0, 0, 150}},
        {100, 0, 0, false, {0, 0, 149, 1, 0}},
        {50, 25, 25, true, {74, 1, 37, 1, 37}},
        // The session's part is at least 2 pixels, taken from the free part.
        {90, 0.1f, 9.9f, true, {134, 1, 1, 1, 13}},
        // ... or from the used part when nothing is free.
        {100, 0, 0, true, {147, 1, 1, 1, 0}},
        {0, 0, 0, true, {0, 0, 0, 0, 150}},
    };
    for (const Case& c : cases) {
        if (c.withSession)
            gauge.setUsageWithSession(c.used, c.session, c.free, false);
        else
            gauge.setUsage(c.used, c.free);
        EXPECT_EQ(widths(), c.want) << c.used << " " << c.session << " " << c.free;
    }
}

TEST_F(MemoryGaugeTest, TheSessionTurnsRedOnlyWithAWarningAndNothingFree)
{
    const QString red = QStringLiteral("background-image: url(:/images/memory-gauge/value2-red.png)");
    const QString normal = QStringLiteral("background-image: url(:/images/memory-gauge/value2.png)");
    // Red needs both the warning and nothing free: here some is free, and in the next call the
    // warning is missing.
    gauge.setUsageWithSession(90, 0.1f, 9.9f, true);
    EXPECT_EQ(label("labelValue2")->styleSheet(), normal);
    gauge.setUsageWithSession(95, 5, 0, false);
    EXPECT_EQ(label("labelValue2")->styleSheet(), normal);
    gauge.setUsageWithSession(95, 5, 0, true);
    EXPECT_EQ(label("labelValue2")->styleSheet(), red);
    EXPECT_EQ(label("labelTail2")->styleSheet(),
              QStringLiteral("background-image: url(:/images/memory-gauge/tail2-red.png);"));
    // A two-part update leaves the colour alone.
    gauge.setUsage(50, 50);
    EXPECT_EQ(label("labelValue2")->styleSheet(), red);

    // Drawn: the session part is red where the image says so.
    gauge.setUsageWithSession(50, 50, 0, true);
    // With halves of 75 pixels each, x = 110 lies well inside the session's part.
    nivra_test::WidgetGrab grab(&gauge);
    const QColor session = grab.colourAt(QPoint(110, 18));
    EXPECT_GT(session.red(), 2 * session.green()) << session.name().toStdString();
}

TEST_F(MemoryGaugeTest, ShowingAgainEmptiesTheGauge)
{
    gauge.setUsageWithSession(50, 25, 25, false);
    gauge.hide();
    gauge.show();
    EXPECT_EQ(widths(), (Widths{0, 0, 0, 0, 150}));
}

// Qt clamps a negative maximum width to 0 itself and only warns: the
// widths alone cannot show a negative part, the warning does.
QStringList qtWarnings;

// Qt takes a plain function as its message handler, so the list it fills has to be a global.
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        qtWarnings << message;
}

TEST(MemoryGauge, ANarrowGaugeHasNoNegativeParts)
{
    nivra_test::ensureGuiApplication();
    struct Case
    {
        int width;
        bool withSession;
        Widths want;
    };
    // Two pixels are taken off here too, so the widths 1, 2 and 3 leave -1, 0 and 1 to share.
    const Case cases[] = {
        {1, false, {0, 0, 0, 0, 0}},
        {1, true, {0, 0, 0, 0, 0}},
        {2, false, {0, 0, 0, 0, 0}},
        // The session's two pixels show even where nothing else fits.
        {2, true, {0, 0, 1, 1, 0}},
        {3, false, {0, 0, 0, 0, 1}},
        {3, true, {0, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        nivra_ui::MemoryGauge gauge;
        gauge.setFixedWidth(c.width);
        gauge.show();
        qtWarnings.clear();
        // The handler applies to the whole process, so it is in place for the update alone and put
        // back before the checks.
        const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
        if (c.withSession)
            gauge.setUsageWithSession(25, 25, 50, true);
        else
            gauge.setUsage(25, 75);
        qInstallMessageHandler(previous);
        EXPECT_EQ(widthsOf(gauge), c.want) << c.width << (c.withSession ? " with a session" : "");
        EXPECT_TRUE(qtWarnings.isEmpty()) << qtWarnings.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
