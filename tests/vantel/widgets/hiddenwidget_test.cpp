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
    QWidget main;
    auto* button = new QPushButton(&main);
    main.show();
    QApplication::setActiveWindow(&main);
    button->setFocus();
    {
        HiddenWidget guard(nullptr);
        EXPECT_TRUE(main.isVisible());
        EXPECT_EQ(button, QApplication::focusWidget());
    }
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(button, QApplication::focusWidget());

    // The screen is made in storage of the test's own, so that a widget made
    // at its address after it is gone shows whether the guard still reaches
    // for the old one: without a sanitizer a use of the deleted widget need
    // not crash.
    struct Place
    {
        alignas(QDialog) unsigned char storage[sizeof(QDialog)];
        QDialog* dialog = nullptr;
        QDialog* make(QWidget* parent) { return dialog = new (storage) QDialog(parent); }
        void remove()
        {
            if (dialog)
                dialog->~QDialog();
            dialog = nullptr;
        }
        ~Place() { remove(); }
    } place;
    QDialog* screen = place.make(&main);
    auto* row = new QPushButton(screen);
    screen->show();
    QApplication::setActiveWindow(screen);
    row->setFocus();
    ASSERT_EQ(row, QApplication::focusWidget());
    {
        HiddenWidget guard(screen);
        EXPECT_EQ(&main, QApplication::focusWidget());
        place.remove();
        screen = place.make(&main);
    }
    EXPECT_FALSE(screen->isVisible());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(&main, QApplication::focusWidget());
}

} // namespace
