// The soft-key rows of every kind of screen, laid out under the offscreen
// platform: the four keys stand one pixel apart everywhere, so that they sit
// over the same front-panel keys on every screen.
#include "keyboard/keyboardview.h"
#include "keyboard/numerickeyboardview.h"
#include "screens/connection/connectionscreen.h"
#include "screens/meter/meterscreen.h"
#include "screens/power/powerscreen.h"
#include "support/guicorefixture.h"
#include "vantel/infoview.h"
#include "views/screenof.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class SoftKeyRows : public nivra_test::GuiCore
{
protected:
    // The gaps between F1 and F2, F2 and F3, F3 and F4 of a shown screen.
    static std::vector<int> gaps(QWidget* screen)
    {
        screen->show();
        QApplication::processEvents();
        std::vector<int> result;
        QPushButton* previous = nullptr;
        for (const char* name : {"buttonF1", "buttonF2", "buttonF3", "buttonF4"}) {
            auto* key = screen->findChild<QPushButton*>(QString::fromLatin1(name));
            if (!key)
                return {};
            if (previous)
                result.push_back(key->mapTo(screen, QPoint(0, 0)).x() -
                                 previous->mapTo(screen, QPoint(previous->width(), 0)).x());
            previous = key;
        }
        return result;
    }
};

TEST_F(SoftKeyRows, EveryScreenKeepsItsSoftKeysOnePixelApart)
{
    nivra_ui::InfoView message(*window, 57, QStringLiteral("Uuups"), QStringLiteral("Unexpected error"),
                               QStringLiteral("An unexpected error occurred."), 0,
                               nivra_ui::InfoView::BUTTONS_CANCEL_POWER_OFF);
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> screens = {
        {"main window", [&] { return window; }},
        {"message box", [&] { return &message; }},
        {"meter screen", [&] { return nivra_ui::screenOf<nivra_ui::MeterScreen>(*window); }},
        {"power screen", [&] { return nivra_ui::screenOf<nivra_ui::PowerScreen>(*window); }},
        {"connection screen", [&] { return nivra_ui::screenOf<nivra_ui::ConnectionScreen>(*window); }},
        {"text keyboard", [&] { return nivra_ui::screenOf<nivra_ui::KeyboardView>(*window); }},
        {"numeric keyboard", [&] { return nivra_ui::screenOf<nivra_ui::NumericKeyboardView>(*window); }},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.first);
        QWidget* widget = screen.second();
        EXPECT_EQ(gaps(widget), std::vector<int>({1, 1, 1}));
        widget->hide();
    }
}

} // namespace
