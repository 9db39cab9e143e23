/*
 * Drives the side menu with keys, a mouse press and its timers, on a dialog that records the keys
 * reaching it. moveIn slides the menu in, enables it and gives an item the focus; a choice, a
 * closing key or the auto-hide timer sends it out again, and the focus goes back to the screen.
 * The fixture sets the static delays before it builds the menu and restores them afterwards, since
 * they are shared by all menus and buttons.
 */
#include "widgets/sideselector.h"

#include "widgets/selectionbutton.h"
#include "widgets/selectionbuttonwithicon.h"

#include "support/guiapplication.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString WHITE_ICON = QStringLiteral(":/images/side-menu/inductive-capacitive-36x10-white.png");
const QString BLACK_ICON = QStringLiteral(":/images/side-menu/inductive-capacitive-36x10-black.png");

// The screen the menu lives on: a dialog, as every screen is, which records
// the keys that reach it.
class Screen : public QDialog
{
public:
    // The menu positions in the tests follow from this size: it waits at x 480, just past the
    // right edge, and moves in to 480 - 119 = 361. From y 20 its height of 252 reaches the bottom
    // at 272.
    Screen() { resize(480, 272); }
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The base class is not called, so Escape is recorded here instead of closing the dialog
        // as QDialog would.
        keys << event->key();
        event->accept();
    }
};

class SideSelectorTest : public ::testing::Test
{
protected:
    // Before the widget members: they need the application.
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    SideSelectorTest()
    {
        // A minute keeps the menu from hiding by itself in the middle of a slow test. The test of
        // the hiding shortens it.
        nivra_ui::SideSelector::setAutoHideMs(60000);
        nivra_ui::SelectionButtonWithIcon::setClickDelayMs(300);
        // The screen is the parent and deletes the menu, so the fixture holds a plain pointer and
        // must not delete it.
        menu = new nivra_ui::SideSelector(&screen);
        menu->setDefaultGeometry();
    }
    ~SideSelectorTest() override
    {
        nivra_ui::SideSelector::setAutoHideMs(nivra_ui::SideSelector::DEFAULT_AUTO_HIDE_MS);
        nivra_ui::SelectionButtonWithIcon::setClickDelayMs(nivra_ui::SelectionButtonWithIcon::DEFAULT_CLICK_DELAY_MS);
    }

    void showScreen()
    {
        screen.show();
        screen.activateWindow();
        QApplication::setActiveWindow(&screen);
        screen.setFocus(Qt::OtherFocusReason);
    }

    // Only direct children of the frame are taken, which leaves out anything nested inside an
    // item. They come in the order they were added, so index 0 is the first plain item.
    QList<nivra_ui::SelectionButton*> plainItems() const
    {
        return menu->findChild<QFrame*>(QStringLiteral("frameSelection"))
            ->findChildren<nivra_ui::SelectionButton*>(QString(), Qt::FindDirectChildrenOnly);
    }

    // Sends the key where a real one would go, to the widget with the focus, from which unhandled
    // keys travel up to the menu and the screen. Some widget must have the focus.
    void press(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }

    Screen screen;
    nivra_ui::SideSelector* menu;
};

TEST_F(SideSelectorTest, MovesInWithTheFocusOnTheFirstItemAndHidesWhenLeftAlone)
{
    nivra_ui::SideSelector::setAutoHideMs(300);
    for (int id : {5, 6, 8})
        menu->addItem(QStringLiteral("Item %1").arg(id), id);
    showScreen();
    EXPECT_EQ(menu->pos(), QPoint(480, 20));
    EXPECT_EQ(menu->size(), QSize(119, 252));
    // The menu counts as visible even though it lies outside the screen; being disabled keeps it
    // from taking the focus there.
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_TRUE(menu->isVisible());

    QSignalSpy selected(menu, &nivra_ui::SideSelector::selected);
    menu->moveIn();
    EXPECT_EQ(menu->pos(), QPoint(361, 20));
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), plainItems().at(0));

    // Every focus change and every key the menu sees starts the wait anew.
    auto* autoHide = menu->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(autoHide->isActive());
    // Stopping the timer by hand makes the next isActive check meaningful: it can only be running
    // again if the key or focus change restarted it.
    autoHide->stop();
    press(Qt::Key_Tab);
    EXPECT_TRUE(autoHide->isActive());
    EXPECT_EQ(QApplication::focusWidget(), plainItems().at(1));
    autoHide->stop();
    press(Qt::Key_F4);
    EXPECT_TRUE(autoHide->isActive());
    EXPECT_TRUE(menu->isShown());

    // The long limit only matters on a slow machine; the wait ends as soon as the menu has hidden
    // after about 300 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isShown(); }, 10000));
    EXPECT_EQ(menu->pos(), QPoint(480, 20));
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(QApplication::focusWidget(), &screen);
}

TEST_F(SideSelectorTest, FrontPanelKeys)
{
    for (int id : {5, 6})
        menu->addItem(QStringLiteral("Item %1").arg(id), id);
    showScreen();
    QSignalSpy selected(menu, &nivra_ui::SideSelector::selected);

    menu->moveIn();
    press(Qt::Key_F4);
    EXPECT_TRUE(menu->isShown());
    // A soft key only closes the menu.
    press(Qt::Key_F1);
    EXPECT_FALSE(menu->isShown());
    EXPECT_TRUE(screen.keys.isEmpty());
    // A mode key closes it and goes on to the screen, which switches the
    // mode with this one press.
    for (int key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8}) {
        menu->moveIn();
        press(key);
        EXPECT_FALSE(menu->isShown()) << key;
        // value returns 0 for an index out of range, so a key that never arrived fails the
        // comparison instead of reading past the list.
        EXPECT_EQ(screen.keys.value(screen.keys.size() - 1), key);
    }
    EXPECT_EQ(screen.keys, QList<int>({Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8}));

    // Keys the menu does not know go on to the screen.
    screen.keys.clear();
    menu->moveIn();
    press(Qt::Key_Escape);
    EXPECT_EQ(screen.keys, QList<int>({Qt::Key_Escape}));
    EXPECT_TRUE(menu->isShown());

    // moveIn without an id put the focus on the first item, so one step down reaches the second,
    // whose id 6 is what Return must report.
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), plainItems().at(1));
    press(Qt::Key_Return);
    EXPECT_FALSE(menu->isShown());
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.value(0).value(0).toInt(), 6);

    // A click that arrives after the menu closed chooses nothing.
    menu->notifySelection(5);
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(SideSelectorTest, ReturnOnAnItemChoosesItsId)
{
    for (int id : {5, 6})
        menu->addItem(QStringLiteral("Item %1").arg(id), id);
    showScreen();
    QSignalSpy selected(menu, &nivra_ui::SideSelector::selected);
    menu->moveIn(5);
    press(Qt::Key_Return);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.value(0).value(0).toInt(), 5);
    EXPECT_FALSE(menu->isShown());
    EXPECT_EQ(QApplication::focusWidget(), &screen);

    // Keypad Enter outside a button closes the menu without a choice.
    menu->moveIn();
    // Sent to the menu itself rather than to the focused button, which would take the key as a
    // choice.
    QTest::keyClick(menu, Qt::Key_Enter);
    EXPECT_FALSE(menu->isShown());
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(SideSelectorTest, APressOnAnIconItemFocusesItAtOnceAndChoosesItLater)
{
    menu->addItem(QStringLiteral("Volts"), 1);
    menu->addItem(QStringLiteral("PF"), WHITE_ICON, BLACK_ICON, 2);
    showScreen();
    menu->moveIn();
    auto* item = menu->findChild<nivra_ui::SelectionButtonWithIcon*>();
    auto* frame = item->findChild<QFrame*>(QStringLiteral("frameTextAndIcon"));
    auto* icon = item->findChild<QLabel*>(QStringLiteral("labelIcon"));
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), QPixmap(WHITE_ICON).toImage());

    QSignalSpy selected(menu, &nivra_ui::SideSelector::selected);
    // The button is pressed and never released, so the choice below can only come from the press
    // itself, once the 300 ms click delay has passed.
    QTest::mousePress(item, Qt::LeftButton, Qt::NoModifier, QPoint(item->width() / 2, item->height() / 2));
    EXPECT_EQ(QApplication::focusWidget(), item->button());
    EXPECT_EQ(frame->styleSheet(), QStringLiteral("* {background: solid #ffc20f;}QLabel {color: black;}"));
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), QPixmap(BLACK_ICON).toImage());
    EXPECT_EQ(selected.count(), 0);

    ASSERT_TRUE(selected.wait(10000));
    EXPECT_EQ(selected.value(0).value(0).toInt(), 2);
    EXPECT_FALSE(menu->isShown());
    // Losing the focus gives the item its grey look and white icon back.
    EXPECT_EQ(frame->styleSheet(), QStringLiteral("* {background: solid #5c5b57;}QLabel {color: white;}"));
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), QPixmap(WHITE_ICON).toImage());
}

TEST_F(SideSelectorTest, FocusRuleAndItemCount)
{
    showScreen();
    menu->moveIn(3); // no items: moves in all the same
    EXPECT_EQ(menu->pos(), QPoint(361, 20));
    menu->moveOut();

    menu->addItem(QStringLiteral("PF"), WHITE_ICON, BLACK_ICON, 1);
    menu->addItem(QStringLiteral("DPF"), WHITE_ICON, BLACK_ICON, 2);
    // An icon item counts twice: two of them give 4 here, and one plain item with one icon item
    // gives 3 at the end.
    EXPECT_EQ(menu->itemCount(), 4);
    // No item has the id 7, so the focus falls to the first one.
    menu->moveIn(7);
    auto icons = menu->findChildren<nivra_ui::SelectionButtonWithIcon*>();
    EXPECT_EQ(QApplication::focusWidget(), icons.at(0)->button());
    menu->moveOut();
    menu->moveIn(2);
    EXPECT_EQ(QApplication::focusWidget(), icons.at(1)->button());
    menu->moveOut();

    menu->clearItems();
    EXPECT_EQ(menu->itemCount(), 0);
    menu->addItem(QStringLiteral("Five"), 5);
    menu->addItem(QStringLiteral("Six"), 6);
    menu->moveIn(7);
    EXPECT_EQ(QApplication::focusWidget(), plainItems().at(0));
    // Moving in again leaves the focus where it is.
    press(Qt::Key_Tab);
    // The menu is already in and the focus is on the item with id 6, so asking for id 5 must not
    // move it.
    menu->moveIn(5);
    EXPECT_EQ(QApplication::focusWidget(), plainItems().at(1));
    menu->moveOut();

    menu->clearItems();
    menu->addItem(QStringLiteral("Plain"), 1);
    menu->addItem(QStringLiteral("PF"), WHITE_ICON, BLACK_ICON, 2);
    EXPECT_EQ(menu->itemCount(), 3);
}

} // namespace
