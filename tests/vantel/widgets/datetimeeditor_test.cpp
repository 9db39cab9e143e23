// The date and time editor: carries between its columns, the 12- and
// 24-hour forms, the year limits and the held-button repeat.
#include "widgets/datetimeeditor.h"
#include "widgets/largeverticalspinbox.h"

#include "support/guiapplication.h"
#include "support/widgetgrab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using nivra_ui::DateTimeEditor;
using nivra_ui::LargeVerticalSpinBox;

// Seconds and milliseconds are zero, so a comparison with the editor's time is exact only if the
// editor has none either.
QDateTime at(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Gives each test a fresh editor. Members are made in the order they are declared, and a widget
// needs the application first, so guiReady has to stay above editor; its comma expression is there
// for the call and not for the value.
class DateTimeEditorTest : public ::testing::Test
{
protected:
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);
    DateTimeEditor editor;

    // The texts of hour, minute and am/pm.
    QStringList timeTexts() const
    {
        // The am/pm button is found by its object name. A renamed button gives a null pointer here
        // and a crash instead of a failed expectation.
        return {editor.spinboxHour()->text(), editor.spinboxMinute()->text(),
                editor.findChild<QPushButton*>(QStringLiteral("buttonAmPm"))->text()};
    }
};

TEST(LargeVerticalSpinBoxTest, WrapsOrStopsAtItsLimits)
{
    nivra_test::ensureGuiApplication();
    LargeVerticalSpinBox box;
    QSignalSpy changed(&box, &LargeVerticalSpinBox::changed);
    QSignalSpy upper(&box, &LargeVerticalSpinBox::crossedUpperLimit);
    QSignalSpy lower(&box, &LargeVerticalSpinBox::crossedLowerLimit);

    // The start value 75 is above the maximum, so the box begins at 59, and taking that value
    // counts as no change. From there one step up wraps to 0 and reports both the change and the
    // crossed limit.
    box.setUp(false, 0, 59, 75, true);
    EXPECT_EQ(box.value(), 59);
    EXPECT_EQ(box.text(), "59");
    EXPECT_EQ(changed.count(), 0);
    box.incrementValue();
    EXPECT_EQ(box.value(), 0);
    EXPECT_EQ(box.text(), "00");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(upper.count(), 1);
    box.decrementValue();
    EXPECT_EQ(box.value(), 59);
    EXPECT_EQ(lower.count(), 1);

    // The year range stops at its ends instead of wrapping, and 1990 is raised to 2012. Only the
    // spy for changes is cleared below: the crossing spies keep their count of 1 from the wraps
    // above, so finding 1 again at the end shows that a stopped box reports no crossing.
    box.setUp(true, 2012, 2037, 1990, false);
    EXPECT_EQ(box.value(), 2012);
    changed.clear();
    box.decrementValue();
    EXPECT_EQ(box.value(), 2012);
    box.setUp(true, 2012, 2037, 2037, false);
    box.incrementValue();
    EXPECT_EQ(box.value(), 2037);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(upper.count(), 1);
    EXPECT_EQ(lower.count(), 1);

    // The box already stands at 2037, so the new text has to show at once, without a step.
    box.setValueTexts({{2037, QStringLiteral("last")}});
    EXPECT_EQ(box.text(), "last");
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("labelValue"))->width(), 69);
}

TEST(LargeVerticalSpinBoxTest, AHeldButtonRepeatsItsStep)
{
    nivra_test::ensureGuiApplication();
    LargeVerticalSpinBox box;
    box.setUp(false, 0, 59, 0, true);
    auto* plus = box.findChild<QPushButton*>(QStringLiteral("buttonPlus"));
    ASSERT_NE(plus, nullptr);
    EXPECT_TRUE(plus->autoRepeat());
    EXPECT_EQ(plus->autoRepeatDelay(), 1000);
    EXPECT_EQ(plus->autoRepeatInterval(), 200);
    box.show();
    QTest::mousePress(plus, Qt::LeftButton);
    // With a delay of 1000 ms and steps of 200 ms, the value 2 is due after little more than a
    // second; the rest of the 10 s is for a slow machine. The wait also runs the event loop,
    // without which the repeat timer would not fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.value() >= 2; }, 10000));
    QTest::mouseRelease(plus, Qt::LeftButton);
}

TEST_F(DateTimeEditorTest, CarriesBetweenColumns)
{
    enum Step { MINUTE_UP, HOUR_DOWN, DAY_UP, DAY_DOWN, MONTH_DOWN, YEAR_UP };
    // Each row makes one step in one column and names the whole date expected. At 23:59 a minute
    // up wraps the minute to 0, takes the hour from 23 to 0 and the day from 5 to 6. A month down
    // from 31 March has no 31 February to go to and ends on the 29th. At the year limits the day
    // and month still wrap but the year stays, so 31 December 2037 leads to 1 January 2037.
    const struct
    {
        const char* name;
        bool twelveHour;
        QDateTime from;
        Step step;
        QDateTime want;
    } cases[] = {
        {"11:59 pm, minute up", true, at(2016, 3, 5, 23, 59), MINUTE_UP, at(2016, 3, 6, 0, 0)},
        {"11:59 am, minute up", true, at(2016, 3, 5, 11, 59), MINUTE_UP, at(2016, 3, 5, 12, 0)},
        {"12:00 am, hour down", true, at(2016, 3, 5, 0, 0), HOUR_DOWN, at(2016, 3, 4, 23, 0)},
        {"12:00 pm, hour down", true, at(2016, 3, 5, 12, 0), HOUR_DOWN, at(2016, 3, 5, 11, 0)},
        {"24-hour 23:59, minute up", false, at(2016, 12, 31, 23, 59), MINUTE_UP, at(2017, 1, 1, 0, 0)},
        {"31 January, day up", true, at(2016, 1, 31, 8, 0), DAY_UP, at(2016, 2, 1, 8, 0)},
        {"1 March 2016, day down", true, at(2016, 3, 1, 8, 0), DAY_DOWN, at(2016, 2, 29, 8, 0)},
        {"1 March 2015, day down", true, at(2015, 3, 1, 8, 0), DAY_DOWN, at(2015, 2, 28, 8, 0)},
        {"31 March, month down", true, at(2016, 3, 31, 8, 0), MONTH_DOWN, at(2016, 2, 29, 8, 0)},
        {"29 February 2016, year up", true, at(2016, 2, 29, 8, 0), YEAR_UP, at(2017, 2, 28, 8, 0)},
        {"31 December 2037, day up", true, at(2037, 12, 31, 8, 0), DAY_UP, at(2037, 1, 1, 8, 0)},
        {"1 January 2012, day down", true, at(2012, 1, 1, 8, 0), DAY_DOWN, at(2012, 12, 31, 8, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one editor, so the form and the date are set anew before every step.
        editor.setTwelveHourMode(c.twelveHour);
        editor.setDateTime(c.from);
        switch (c.step) {
        case MINUTE_UP:
            editor.spinboxMinute()->incrementValue();
            break;
        case HOUR_DOWN:
            editor.spinboxHour()->decrementValue();
            break;
        case DAY_UP:
            editor.spinboxDay()->incrementValue();
            break;
        case DAY_DOWN:
            editor.spinboxDay()->decrementValue();
            break;
        case MONTH_DOWN:
            editor.spinboxMonth()->decrementValue();
            break;
        case YEAR_UP:
            editor.spinboxYear()->incrementValue();
            break;
        }
        EXPECT_EQ(editor.getDateTime(), c.want) << editor.getDateTime().toString().toStdString();
        // The day column's limit has to follow the month and year arrived at: 29 for February
        // 2016, 28 for February 2015.
        const int days = c.want.date().daysInMonth();
        EXPECT_EQ(editor.spinboxDay()->maximum(), days);
    }
}

TEST_F(DateTimeEditorTest, MidnightShowsTwelveAmOfTheNextDayAndEveryCarriedColumnIsAModification)
{
    editor.setDateTime(at(2016, 3, 5, 23, 59));
    EXPECT_EQ(timeTexts(), QStringList({"11", "59", "pm"}));
    QSignalSpy modified(&editor, &DateTimeEditor::modified);
    editor.spinboxMinute()->incrementValue();
    EXPECT_EQ(timeTexts(), QStringList({"12", "00", "am"}));
    EXPECT_EQ(editor.spinboxDay()->text(), "06");
    EXPECT_EQ(modified.count(), 3); // minute, hour, day

    // Cleared first, so that the count of 0 below shows that a date set by code is no
    // modification.
    modified.clear();
    editor.setDateTime(at(2016, 3, 5, 12, 0));
    EXPECT_EQ(modified.count(), 0);
    QPushButton* amPm = editor.findChild<QPushButton*>(QStringLiteral("buttonAmPm"));
    // The button moves the time by twelve hours within the same day: 12:00 pm becomes 0:00 of 5
    // March, with no carry into the day column and a single modification.
    amPm->click();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(editor.getDateTime(), at(2016, 3, 5, 0, 0));
    EXPECT_EQ(amPm->text(), "am");
}

TEST_F(DateTimeEditorTest, TimeFormatsAndShownTexts)
{
    // A child counts as visible only while its window is shown, so the checks of the am/pm button
    // need this.
    editor.show();
    editor.setDateTime(at(2016, 1, 9, 13, 30));
    QPushButton* amPm = editor.findChild<QPushButton*>(QStringLiteral("buttonAmPm"));
    EXPECT_EQ(timeTexts(), QStringList({"01", "30", "pm"}));
    EXPECT_EQ(editor.spinboxMonth()->text(), "Jan");
    EXPECT_EQ(editor.spinboxDay()->text(), "09");
    EXPECT_EQ(editor.spinboxYear()->text(), "2016");
    EXPECT_TRUE(amPm->isVisible());
    EXPECT_EQ(amPm->size(), QSize(55, 36));

    // Switching the form changes what is shown and the hour's range, not the time: 13:30 reads
    // 01:30 pm before, 13:30 now, and 01:30 pm again after the second switch.
    editor.toggleTimeFormat();
    EXPECT_FALSE(editor.isTwelveHourMode());
    EXPECT_FALSE(amPm->isVisible());
    EXPECT_EQ(editor.spinboxHour()->text(), "13");
    EXPECT_EQ(editor.spinboxHour()->maximum(), 23);
    EXPECT_EQ(editor.getDateTime(), at(2016, 1, 9, 13, 30));

    editor.toggleTimeFormat();
    EXPECT_EQ(timeTexts(), QStringList({"01", "30", "pm"}));
    EXPECT_TRUE(amPm->isVisible());
    EXPECT_EQ(editor.getDateTime(), at(2016, 1, 9, 13, 30));

    // Years outside the range are moved to the nearest limit, 2040 to 2037 and 2001 to 2012. The
    // hour 0 reads 12 in the 12-hour form.
    editor.setDateTime(at(2040, 6, 1, 0, 5));
    EXPECT_EQ(editor.spinboxYear()->value(), 2037);
    EXPECT_EQ(editor.spinboxHour()->text(), "12");
    editor.setDateTime(at(2001, 6, 1, 0, 5));
    EXPECT_EQ(editor.spinboxYear()->value(), 2012);
}

// Drawn alone (the tour) or on a page of another colour, the editor keeps
// its own grey between its columns.
TEST_F(DateTimeEditorTest, PaintsItsOwnBackground)
{
    const QColor grey(0xda, 0xde, 0xe0);
    QWidget page;
    // A style sheet without a selector also reaches the children of the page, so the editor has to
    // hold its grey against this white.
    page.setStyleSheet(QStringLiteral("background: white;"));
    auto* onPage = new DateTimeEditor(&page);
    (new QHBoxLayout(&page))->addWidget(onPage);
    for (DateTimeEditor* shown : {&editor, onPage}) {
        QWidget* drawn = shown == onPage ? &page : static_cast<QWidget*>(&editor);
        const nivra_test::WidgetGrab grab(drawn);
        // Between the day and the month column, halfway down.
        const QRect day = shown->spinboxDay()->geometry();
        // Five pixels beyond the day column's right edge, converted to the coordinates of the
        // widget that was grabbed. For the editor drawn alone the conversion changes nothing.
        const QPoint gap = shown->mapTo(drawn, QPoint(day.right() + 5, day.center().y()));
        EXPECT_EQ(grab.colourAt(gap), grey) << (shown == onPage ? "on a page" : "alone");
    }
}

// The 24-hour form has no am/pm: the editor ends with its minute column.
TEST_F(DateTimeEditorTest, The24HourFormLeavesNoAmPmFrame)
{
    editor.setTwelveHourMode(false);
    editor.setDateTime(at(2016, 1, 9, 13, 30));
    // At its preferred size the editor has no spare width, so space still kept for the hidden
    // button would show to the right of the minutes.
    editor.resize(editor.sizeHint());
    editor.show();
    QApplication::processEvents();
    // QRect::right() is the last pixel inside, hence the 1 added to compare it with a width.
    EXPECT_EQ(editor.spinboxMinute()->geometry().right() + 1, editor.width());

    editor.toggleTimeFormat();
    // The preferred size has grown with the button, so the editor is resized again before the
    // edges are compared.
    editor.resize(editor.sizeHint());
    QApplication::processEvents();
    QPushButton* amPm = editor.findChild<QPushButton*>(QStringLiteral("buttonAmPm"));
    EXPECT_TRUE(amPm->isVisible());
    EXPECT_EQ(amPm->mapTo(&editor, QPoint(amPm->width(), 0)).x(), editor.width());
}

} // namespace
