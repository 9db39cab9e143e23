/*
 * Checks the popup that offers the variants of a letter, through its row frames, its buttons and
 * the result of its modal loop. One test shows the popup for several character sets and compares
 * the layout of each row, item by item, with a table. The other runs exec() and clicks from a
 * timer, then reads the return code and the selected key.
 */
#include "keyboard/additionalkeyspopup.h"
#include "support/guiapplication.h"

#include <QFrame>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using nivra_ui::AdditionalKeysPopUp;

// The row as its layout holds it: button texts, "|" for a spacer.
QStringList rowItems(QFrame* row)
{
    QStringList items;
    QLayout* layout = row->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // A spacer item has no widget, so the cast gives null and the spacer branch is tried next.
        if (auto* button = qobject_cast<QPushButton*>(item->widget()))
            items << button->text();
        else if (item->spacerItem())
            items << "|";
    }
    return items;
}

// Searches both rows, Close included, and gives null when no button has that exact text.
QPushButton* buttonWithText(AdditionalKeysPopUp& popup, const QString& text)
{
    for (QPushButton* button : popup.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

TEST(AdditionalKeysPopUp, SplitsTheCharactersOverOneOrTwoRows)
{
    nivra_test::ensureGuiApplication();
    // In these cases up to four characters share the row with Close. With more, the first row
    // takes (n - 1) / 2 of them, rounded down: 10 characters split into 4 and 6, 11 into 5 and 6.
    const struct
    {
        const char* keys;
        QStringList row1;
        QStringList row2; // empty: the second row is hidden
    } cases[] = {
        {"WŴ", {"W", "Ŵ", "|", "Close", "|"}, {}},
        {"JĴK", {"J", "Ĵ", "K", "|", "Close", "|"}, {}},
        {"GĜĞĠ", {"G", "Ĝ", "Ğ", "Ġ", "|", "Close", "|"}, {}},
        {"SŚŜŞŠ", {"S", "Ś", "|", "Close", "|"}, {"|", "Ŝ", "Ş", "Š", "|"}},
        {"sßśŝşš", {"s", "ß", "|", "Close", "|"}, {"|", "ś", "ŝ", "ş", "š", "|"}},
        {"EÈÉÊËĒĔĖĘĚ", {"E", "È", "É", "Ê", "|", "Close", "|"}, {"|", "Ë", "Ē", "Ĕ", "Ė", "Ę", "Ě", "|"}},
        {"UÙÚÛÜŨŪŬŮŰŲ", {"U", "Ù", "Ú", "Û", "Ü", "|", "Close", "|"}, {"|", "Ũ", "Ū", "Ŭ", "Ů", "Ű", "Ų", "|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        AdditionalKeysPopUp popup(QString::fromUtf8(c.keys));
        popup.show();
        EXPECT_EQ(rowItems(popup.frameRow1()), c.row1);
        if (c.row2.isEmpty()) {
            EXPECT_TRUE(popup.frameRow2()->isHidden());
        } else {
            EXPECT_FALSE(popup.frameRow2()->isHidden());
            EXPECT_EQ(rowItems(popup.frameRow2()), c.row2);
        }
        EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
        // No button may take the focus, so a tap leaves it where it was.
        for (QPushButton* button : popup.findChildren<QPushButton*>())
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
}

TEST(AdditionalKeysPopUp, TappedCharacterAcceptsAndCloseRejects)
{
    nivra_test::ensureGuiApplication();
    {
        AdditionalKeysPopUp popup(QString::fromUtf8("EÈÉÊËĒĔĖĘĚ"));
        // exec() blocks, so the click is queued beforehand and runs once its event loop turns.
        QTimer::singleShot(0, &popup, [&] { buttonWithText(popup, QString::fromUtf8("É"))->click(); });
        EXPECT_EQ(popup.exec(), 1);
        EXPECT_EQ(popup.selectedKey(), QString::fromUtf8("É"));
    }
    {
        AdditionalKeysPopUp popup(QString::fromUtf8("WŴ"));
        QTimer::singleShot(0, &popup, [&] { popup.buttonClose()->click(); });
        // Rejecting returns 0 and leaves the selected key empty.
        EXPECT_EQ(popup.exec(), 0);
        EXPECT_EQ(popup.selectedKey(), "");
    }
}

} // namespace
