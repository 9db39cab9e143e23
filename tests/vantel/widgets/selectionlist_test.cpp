/*
 * Checks which row of the list is current after it is shown, and that Return and keypad Enter
 * report acceptance only while there is a current row. Key presses are sent straight to the list
 * and a signal spy counts the acceptances.
 */
#include "widgets/selectionlist.h"

#include "support/guiapplication.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SelectionListTest : public ::testing::Test
{
protected:
    // Before the widget members: they need the application.
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    SelectionListTest()
    {
        list.addItems({QStringLiteral("English"), QStringLiteral("Deutsch"), QStringLiteral("Français")});
    }

    nivra_ui::SelectionList list;
};

TEST_F(SelectionListTest, ShowingMakesRowZeroCurrentUnlessARowIsSelected)
{
    EXPECT_EQ(list.currentRow(), -1);
    list.show();
    EXPECT_EQ(list.currentRow(), 0);

    nivra_ui::SelectionList chosen;
    chosen.addItems({QStringLiteral("A"), QStringLiteral("B")});
    // Chosen before show, so showing must leave it alone instead of going to row 0.
    chosen.setCurrentRow(1);
    chosen.show();
    EXPECT_EQ(chosen.currentRow(), 1);

    nivra_ui::SelectionList empty;
    empty.show();
    EXPECT_EQ(empty.currentRow(), -1);
}

TEST_F(SelectionListTest, ReturnAndEnterAcceptOnlyACurrentRow)
{
    QSignalSpy accepted(&list, &nivra_ui::SelectionList::itemWasAcceptedByEnter);
    list.show();
    // Showing made row 0 current, so it has to be cleared to test Return without a row. Down then
    // starts again at row 0.
    list.setCurrentRow(-1);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 0);

    QTest::keyClick(&list, Qt::Key_Down); // the arrows still move the row
    EXPECT_EQ(list.currentRow(), 0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentRow(), 1);
    QTest::keyClick(&list, Qt::Key_Return);
    QTest::keyClick(&list, Qt::Key_Enter);
    EXPECT_EQ(accepted.count(), 2);
    EXPECT_EQ(list.currentRow(), 1);
}

} // namespace
