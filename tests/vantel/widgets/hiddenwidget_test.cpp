#include "widgets/hiddenwidget.h"

#include "support/guiapplication.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using nivra_ui::HiddenWidget;

TEST(HiddenWidget, HidesWhileItLivesAndShowsAgainHoweverTheCodeIsLeft)
{
    nivra_test::ensureGuiApplication();
    QWidget screen;
    screen.show();
    {
        HiddenWidget guard(&screen);
        EXPECT_FALSE(screen.isVisible());
    }
    EXPECT_TRUE(screen.isVisible());

    // A keyboard that throws must not leave the screen hidden.
    try {
        HiddenWidget guard(&screen);
        EXPECT_FALSE(screen.isVisible());
        throw std::runtime_error("keyboard failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(screen.isVisible());
}

// While a screen is hidden for a keyboard that is not up yet, a key of the
// remote line needs a widget with the focus, or it is refused: the window
// below the screen holds it meanwhile.
TEST(HiddenWidget, TheWindowBelowHoldsTheFocusMeanwhile)
{
    nivra_test::ensureGuiApplication();
    QWidget main;
    main.show();
    QDialog screen(&main);
    auto* row = new QPushButton(&screen);
    screen.show();
    QApplication::setActiveWindow(&screen);
    row->setFocus();
    ASSERT_EQ(row, QApplication::focusWidget());
    {
        HiddenWidget guard(&screen);
        EXPECT_EQ(&main, QApplication::focusWidget());
    }
}

TEST(HiddenWidget, NoWidgetOrOneDeletedMeanwhileIsLeftAlone)
{
    nivra_test::ensureGuiApplication();
    {
        HiddenWidget guard(nullptr);
    }
    auto screen = std::make_unique<QWidget>();
    screen->show();
    {
        HiddenWidget guard(screen.get());
        screen.reset();
    }
    SUCCEED();
}

} // namespace
