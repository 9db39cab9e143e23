/*
 * Moves the keyboard focus between two buttons in one window and records the order of their
 * signals: the old button reports its loss before the new one reports its gain.
 */
#include "widgets/selectionbutton.h"

#include "support/guiapplication.h"

#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(SelectionButton, MovingTheFocusAnnouncesTheLossBeforeTheGain)
{
    nivra_test::ensureGuiApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new nivra_ui::SelectionButton(QStringLiteral("First"), &window);
    auto* second = new nivra_ui::SelectionButton(QStringLiteral("Second"), &window);
    layout->addWidget(first);
    layout->addWidget(second);
    for (auto* button : {first, second})
        button->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    // A widget has the focus only while its window is active. Making the window active here lets
    // the hasFocus check below hold without waiting for the window system.
    QApplication::setActiveWindow(&window);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasFocus());

    QStringList order;
    // Each signal comes after the button's own handling: the losing button
    // no longer has the focus, the gaining one has it.
    QObject::connect(first, &nivra_ui::SelectionButton::lostFocus, [&] {
        order << QStringLiteral("first lost");
        EXPECT_FALSE(first->hasFocus());
    });
    QObject::connect(second, &nivra_ui::SelectionButton::gotFocus, [&] {
        order << QStringLiteral("second got");
        EXPECT_TRUE(second->hasFocus());
    });
    // These two spies watch for signals that must not come. They are created after the first
    // button took the focus, so that earlier gain is not counted.
    QSignalSpy firstGot(first, &nivra_ui::SelectionButton::gotFocus);
    QSignalSpy secondLost(second, &nivra_ui::SelectionButton::lostFocus);

    second->setFocus(Qt::TabFocusReason);

    EXPECT_EQ(order, QStringList({QStringLiteral("first lost"), QStringLiteral("second got")}));
    EXPECT_EQ(firstGot.count(), 0);
    EXPECT_EQ(secondLost.count(), 0);
}

} // namespace
