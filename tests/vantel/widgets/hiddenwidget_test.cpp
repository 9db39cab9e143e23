#include "widgets/hiddenwidget.h"

#include "support/guiapplication.h"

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
