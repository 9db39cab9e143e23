/*
 * Pins the fixed key tables of the on-screen keyboard against literal expectations. A
 * default-constructed manager hands out its layouts by id, and table-driven cases compare their
 * labels, key codes and long-press lists. One test builds a layout by hand to show how repeated
 * long-press pairs merge, and the last shows that managers share layout objects which outlive a
 * manager that goes away.
 */
#include "keyboard/keyboardlayout.h"
#include "keyboard/keyboardlayoutmanager.h"
#include "keyboard/uimmanager.h"

#include <gtest/gtest.h>

namespace {

using nivra_ui::KeyboardLayout;
using nivra_ui::KeyboardLayoutManager;

// Code points spelled out so that a look-alike character in the source
// (a Latin E for the Cyrillic one) cannot pass unnoticed.
const QString HANGUL_SHIFTED_LABELS =
    QString::fromUtf16(u"\u3143\u3149\u3138\u3132\u3146   \u3152\u3156                ");
// The adjacent literals join to 12 + 7 + 7 = 26 characters, one for each key. U+03D5 and U+03C6
// are two forms of phi, not a duplicate.
const QString SYMBOLS = QString::fromUtf16(u"\u00b0%[]\u03d5\u00b5\u03c0\u03c6\u03a3\u03a9@&"
                                           u"\u00b1\u2264\u2265$\u00a3\u20ac\u00a5"
                                           u"\u00b2\u00b3\u215b\u00bc\u215c\u00bd\u00be");

TEST(KeyboardLayout, EveryLayoutHoldsItsKeysAndCodes)
{
    KeyboardLayoutManager manager;
    const QString latinLower = "qwertyuiopasdfghjklzxcvbnm";
    const struct
    {
        int id;
        int keyCount;
        QString labels;
        // Empty, or one code for each key at the index of its label: in layout 9, index 8 pairs
        // the label U+3152 with the code O, and the blanks stand at the same positions in both
        // strings.
        QString keyCodes;
    } cases[] = {
        {0, 26, "QWERTYUIOPASDFGHJKLZXCVBNM", ""},
        {1, 26, latinLower, ""},
        {2, 26, "QWERTYUIOPASDFGHJKLZXCVBNM", latinLower},
        {3, 26, latinLower, latinLower},
        {4, 26, "1234567890+-*/=:;,._'\"?!()", ""},
        {5, 26, SYMBOLS, ""},
        {6, 32,
         QString::fromUtf16(u"\u0419\u0426\u0423\u041a\u0415\u041d\u0413\u0428\u0429\u0417\u0425"
                            u"\u042a\u0424\u042b\u0412\u0410\u041f\u0420\u041e\u041b\u0414\u0416"
                            u"\u042d\u042f\u0427\u0421\u041c\u0418\u0422\u042c\u0411\u042e"),
         ""},
        {7, 32,
         QString::fromUtf16(u"\u0439\u0446\u0443\u043a\u0435\u043d\u0433\u0448\u0449\u0437\u0445"
                            u"\u044a\u0444\u044b\u0432\u0430\u043f\u0440\u043e\u043b\u0434\u0436"
                            u"\u044d\u044f\u0447\u0441\u043c\u0438\u0442\u044c\u0431\u044e"),
         ""},
        {8, 26,
         QString::fromUtf16(u"\u3142\u3148\u3137\u3131\u3145\u315b\u3155\u3151\u3150\u3154\u3141"
                            u"\u3134\u3147\u3139\u314e\u3157\u3153\u314f\u3163\u314b\u314c\u314a"
                            u"\u314d\u3160\u315c\u3161"),
         latinLower},
        {9, 26, HANGUL_SHIFTED_LABELS, "QWERT   OP                "},
        {10, 26, QString::fromUtf16(u"\u30fcWERTYUIOPASDFGHJKLZXCVBNM"),
         QString::fromUtf16(u"\u30fcwertyuiopasdfghjklzxcvbnm")},
    };
    // The exact size, with ids 0 to 10 in the table, makes a new layout fail here until it gets a
    // row of its own.
    ASSERT_EQ(manager.layouts().size(), 11);
    EXPECT_FALSE(manager.layouts().contains(KeyboardLayoutManager::LAYOUT_NONE));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const KeyboardLayout* layout = manager.layouts().value(c.id);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->id(), c.id);
        EXPECT_EQ(layout->keyCount(), c.keyCount);
        EXPECT_EQ(layout->labels(), c.labels);
        EXPECT_EQ(layout->keyCodes(), c.keyCodes);
        // Only the Latin pages and one Cyrillic key offer alternatives.
        const int expectedEntries = c.id <= 1 ? 26 : (c.id == 6 || c.id == 7) ? 1 : 0;
        // The size counts keys that have an entry, not the characters offered, so Q on layout 0
        // counts although it offers only itself.
        EXPECT_EQ(layout->alternatives().size(), expectedEntries);
    }
}

TEST(KeyboardLayout, LongPressOffersTheListedCharacters)
{
    KeyboardLayoutManager manager;
    const struct
    {
        int id;
        QChar key;
        // A non-empty list starts with the key itself; an empty one means the layout has no entry
        // for that key. Layout 0 knows E but not e, and layout 6 answers U+0415 but not the Latin
        // E that looks like it.
        QString expected;
    } cases[] = {
        {0, 'Q', "Q"},
        {0, 'E', QString::fromUtf8("EÈÉÊËĒĔĖĘĚ")},
        {0, 'e', ""},
        {0, 'D', QString::fromUtf16(u"D\u00d0\u010e\u0110")},
        {0, 'C', QString::fromUtf8("CÇĆĈĊČ")},
        {1, 'c', QString::fromUtf8("cćĉċč")},
        {1, 'd', QString::fromUtf8("dďđ")},
        {1, 'y', QString::fromUtf8("yýþÿŷ")},
        {1, 's', QString::fromUtf8("sßśŝşš")},
        {1, 'k', QString::fromUtf16(u"k\u0137\u0138")},
        {1, 'n', QString::fromUtf16(u"n\u00f1\u0144\u0146\u0148\u0149\u014b")},
        {1, 'i', QString::fromUtf16(u"i\u00ec\u00ed\u00ee\u00ef\u0129\u012b\u012d\u012f\u0131\u0133")},
        {2, 'E', ""},
        {5, QChar(0x00b0), ""},
        {6, QChar(0x0415), QString::fromUtf16(u"\u0415\u0401")},
        {6, 'E', ""},
        {6, QChar(0x0419), ""},
        {7, QChar(0x0435), QString::fromUtf16(u"\u0435\u0451")},
        {8, QChar(0x3142), ""},
        {10, QChar(0x30fc), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("layout %1 key %2").arg(c.id).arg(c.key).toStdString());
        EXPECT_EQ(manager.layouts().value(c.id)->alternativesOf(c.key), c.expected);
    }
}

TEST(KeyboardLayout, LaterPairForTheSameKeyWins)
{
    // The later a/a2 replaces a/a1 rather than adding to it, so three pairs leave two entries, a2
    // and b1.
    const KeyboardLayout layout(3, "ab", "xy", {{"a", "a1"}, {"b", "b1"}, {"a", "a2"}});
    EXPECT_EQ(layout.keyCount(), 2);
    EXPECT_EQ(layout.alternativesOf('a'), "a2");
    EXPECT_EQ(layout.alternatives().size(), 2);
}

TEST(KeyboardLayout, EveryManagerSharesTheSameLayouts)
{
    KeyboardLayoutManager first;
    const auto layouts = first.layouts();
    {
        KeyboardLayoutManager second;
        // The values are pointers, so equality here means the very same layout objects, not equal
        // copies.
        EXPECT_EQ(second.layouts(), layouts);
    }
    // Destroying a manager leaves the shared layouts intact.
    KeyboardLayoutManager third;
    EXPECT_EQ(third.layouts(), layouts);
    // Equal pointers alone would not show that the layouts still exist, so this reads through one.
    EXPECT_EQ(third.layouts().value(1)->labels(), "qwertyuiopasdfghjklzxcvbnm");
}

} // namespace
