// The date format and currency pages on the memory screen above a recording
// host: the preview and the clock draft, what each choice sends, the custom
// symbol's keyboard with the screen out of sight, and the settings
// sequence's date format and last step.
#include "keyboard/keyboardview.h"
#include "memoryscreenfixture.h"
#include "screens/memory/memorydateformatpage.h"
#include "screens/memory/memoryscreen.h"
#include "support/configstoringmeltra.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <functional>

namespace {

using nivra_ui::BaseView;
using nivra_ui::MemoryScreen;

// A test fills the configuration buffer with configure(), opens a page, works it through soft keys
// or Enter and then looks at meltra.configs, where each configuration sent by a page is recorded.
// The lists below grow over all answerKeyboards() calls of a test: opened, titles and screenHidden
// get one entry for each answered keyboard, typed only for an accepted one.
class MemoryFormatCurrencyTest : public MemoryScreenFixture<nivra_test::ConfigStoringMeltra>
{
protected:
    void SetUp() override
    {
        MemoryScreenFixture::SetUp();
        // The screen has to be visible from the start, otherwise screenHidden would be true
        // without the keyboard having hidden anything.
        screen->show();
    }
    // Starts from the default configuration on each call, so a field that `change` leaves alone
    // has its default and not the value of an earlier call. The tests call it before they show the
    // page.
    static void configure(const std::function<void(nivra_system::INSTRUMENT_CONFIG&)>& change)
    {
        nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
        change(config);
        nivra_ui::InstrumentConfigBuffer::getInstance()->setData(config);
    }
    QListWidget* list(const char* name) const { return screen->findChild<QListWidget*>(QString::fromLatin1(name)); }
    QString preview() const { return screen->findChild<QLabel*>(QStringLiteral("labelTimeFormatValue"))->text(); }
    // The preview holds a date and time, not a fixed text, so it is checked by parsing it back.
    // The whole text has to fit: "2026/11/30 14:05:09" is valid for "yyyy/MM/dd hh:mm:ss" but not
    // with "ap" at the end, and a text with AM or PM fails the pattern without it.
    static bool showsPattern(const QString& text, const char* pattern)
    {
        return QDateTime::fromString(text, QString::fromLatin1(pattern)).isValid();
    }
    void enter(const char* listName) { QTest::keyClick(list(listName), Qt::Key_Enter); }
    // Runs `action` while each text keyboard that opens is answered with
    // the next of `answers` (a null string cancels); notes the text each
    // opened with and whether the screen was out of sight meanwhile.
    void answerKeyboards(const std::function<void()>& action, QStringList answers)
    {
        // The keyboard is answered while action() is still running, as the poll stops once it
        // returns. This works because a timer can fire in the event loop that runs while the
        // keyboard is open.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            nivra_ui::KeyboardView* keyboard = nivra_ui::KeyboardView::getInstance();
            // Once the answers are used up, a further keyboard is left open, so a caller passes
            // one answer for each keyboard it expects.
            if (!keyboard || !keyboard->isVisible() || keyboard->isKeyInputDisabled() || answers.isEmpty())
                return;
            // Noted before setText() below replaces the text that the keyboard opened with.
            opened << keyboard->lineEdit()->text();
            titles << keyboard->findChild<QLabel*>(QStringLiteral("labelTitle"))->text();
            screenHidden << !screen->isVisible();
            // Taken off the list before done(), so that a tick arriving meanwhile cannot use the
            // same answer twice.
            const QString answer = answers.takeFirst();
            // Null and empty differ here: QString() cancels the keyboard, while QStringLiteral("")
            // goes on and is accepted as an empty text.
            if (answer.isNull()) {
                keyboard->done(BaseView::VIEW_REJECTED);
                return;
            }
            keyboard->lineEdit()->setText(answer);
            // Read back instead of noting the answer, because the line edit may cut it: "CHFX"
            // comes back as "CHF".
            typed << keyboard->lineEdit()->text();
            keyboard->done(BaseView::VIEW_ACCEPTED);
        });
        poll.start(10);
        action();
        poll.stop();
    }
    // The symbol field as raw bytes, 16 from offset 32, so that leftovers behind the terminator
    // count as a difference. It relies on the structure's layout.
    static QByteArray symbolBytes(const nivra_system::INSTRUMENT_CONFIG& config)
    {
        return QByteArray(reinterpret_cast<const char*>(&config) + 32, 16);
    }
    // Takes a reference to an array of exactly four wide characters, so an array of another length
    // does not compile instead of being read past its end.
    static QByteArray wideBytes(const wchar_t (&symbol)[4])
    {
        return QByteArray(reinterpret_cast<const char*>(symbol), 16);
    }

    QStringList opened;
    QStringList titles;
    QStringList typed;
    QList<bool> screenHidden;
};

TEST_F(MemoryFormatCurrencyTest, PreviewPatternsFollowTheFormatAndTheClock)
{
    // Format 9 is no known format and has to give the same patterns as format 0. In Qt's patterns
    // "ap" also turns "hh" into the 12-hour count, so the two columns need no other difference.
    const struct
    {
        int32_t format;
        const char* hours24;
        const char* hours12;
    } patterns[] = {
        {0, "MM/dd/yyyy hh:mm:ss", "MM/dd/yyyy hh:mm:ssap"}, {1, "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm:ssap"},
        {2, "dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm:ssap"}, {3, "yyyy/MM/dd hh:mm:ss", "yyyy/MM/dd hh:mm:ssap"},
        {4, "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ssap"}, {9, "MM/dd/yyyy hh:mm:ss", "MM/dd/yyyy hh:mm:ssap"},
    };
    for (const auto& p : patterns) {
        EXPECT_EQ(QString::fromLatin1(p.hours24), nivra_ui::MemoryDateFormatPage::previewPattern(p.format, false));
        EXPECT_EQ(QString::fromLatin1(p.hours12), nivra_ui::MemoryDateFormatPage::previewPattern(p.format, true));
    }
}

TEST_F(MemoryFormatCurrencyTest, TheClockToggleIsADraftUntilTheFormatIsTaken)
{
    // The currency is set although this page does not edit it: the comparison of the whole
    // structure at the end then shows that it is sent back as held.
    configure([](nivra_system::INSTRUMENT_CONFIG& c) {
        c.dateFormat = nivra_system::DATE_FORMAT_YYYY_MM_DD;
        c.clockFormat = 0;
        c.currency = nivra_system::CURRENCY_YEN;
    });
    screen->showPage(MemoryScreen::PAGE_INSTRUMENT_SETTINGS);
    button("valueButtonDateFormat")->click();
    ASSERT_EQ(MemoryScreen::PAGE_DATE_FORMAT, screen->getPage());
    QListWidget* formats = list("listDateFormats");
    ASSERT_NE(nullptr, formats);
    EXPECT_EQ(QStringList({"MM/DD/YYYY", "DD.MM.YYYY", "DD/MM/YYYY", "YYYY/MM/DD", "YYYY-MM-DD"}), [&] {
        QStringList texts;
        for (int row = 0; row < formats->count(); ++row)
            texts << formats->item(row)->text();
        return texts;
    }());
    // The held format YYYY/MM/DD is the fourth entry, so row 3 is selected when the page opens.
    EXPECT_EQ(3, formats->currentRow());
    EXPECT_TRUE(showsPattern(preview(), "yyyy/MM/dd hh:mm:ss")) << preview().toStdString();
    // The second key offers the other clock, "12 Hours" while the preview runs on 24.
    EXPECT_EQ(QStringList({"Cancel", "12 Hours", "", ""}), softKeys());

    press("buttonF2");
    EXPECT_TRUE(showsPattern(preview(), "yyyy/MM/dd hh:mm:ssap")) << preview().toStdString();
    EXPECT_EQ(QStringList({"Cancel", "24 Hours", "", ""}), softKeys());
    press("buttonF2");
    EXPECT_TRUE(showsPattern(preview(), "yyyy/MM/dd hh:mm:ss")) << preview().toStdString();
    EXPECT_EQ(QStringList({"Cancel", "12 Hours", "", ""}), softKeys());
    // Two presses changed the preview and the key, but nothing was sent to meltra.
    EXPECT_TRUE(meltra.configs.isEmpty());

    // A toggle left with Cancel is gone when the page comes back.
    press("buttonF2");
    press("buttonF1");
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
    button("valueButtonDateFormat")->click();
    EXPECT_TRUE(showsPattern(preview(), "yyyy/MM/dd hh:mm:ss")) << preview().toStdString();
    EXPECT_EQ(QStringList({"Cancel", "12 Hours", "", ""}), softKeys());
    EXPECT_TRUE(meltra.configs.isEmpty());

    // Toggle, another row and Enter: both go out, the rest as held.
    press("buttonF2");
    formats->setCurrentRow(1);
    // Moving to another row redraws the preview at once and keeps the clock draft: the new date
    // order appears together with AM or PM.
    EXPECT_TRUE(showsPattern(preview(), "dd.MM.yyyy hh:mm:ssap")) << preview().toStdString();
    enter("listDateFormats");
    ASSERT_EQ(1, meltra.configs.size());
    // Built from the held configuration with just the two edited fields changed, so the byte
    // comparison fails if the page touches any other field.
    nivra_system::INSTRUMENT_CONFIG expected = nivra_ui::InstrumentConfigBuffer::getInstance()->getData();
    expected.dateFormat = nivra_system::DATE_FORMAT_DD_MM_YYYY_DOTS;
    expected.clockFormat = 1;
    EXPECT_EQ(0, std::memcmp(&expected, &meltra.configs.first(), sizeof expected));
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
}

TEST_F(MemoryFormatCurrencyTest, AnUnknownFormatShowsTheFirstRow)
{
    configure([](nivra_system::INSTRUMENT_CONFIG& c) {
        c.dateFormat = nivra_system::DATE_FORMAT(9);
        c.clockFormat = 7;
    });
    screen->showPage(MemoryScreen::PAGE_DATE_FORMAT);
    EXPECT_EQ(0, list("listDateFormats")->currentRow());
    // Any clock value but 1 is the 24-hour clock; the toggle sets 0 first.
    EXPECT_TRUE(showsPattern(preview(), "MM/dd/yyyy hh:mm:ss")) << preview().toStdString();
    // With 7 held, the key reads "24 Hours" although the preview is already on 24 hours. The press
    // turns 7 into 0, so the preview keeps its pattern and only the key changes, to "12 Hours".
    EXPECT_EQ(QStringLiteral("24 Hours"), softKeys().value(1));
    press("buttonF2");
    EXPECT_TRUE(showsPattern(preview(), "MM/dd/yyyy hh:mm:ss")) << preview().toStdString();
    EXPECT_EQ(QStringLiteral("12 Hours"), softKeys().value(1));
}

TEST_F(MemoryFormatCurrencyTest, ACustomSymbolIsTypedFirstAndStoredWithTheSecondEnter)
{
    // The pound is the third entry, which is why row 2 is selected below. The default
    // configuration's symbol is empty, so the custom row starts without one.
    configure([](nivra_system::INSTRUMENT_CONFIG& c) { c.currency = nivra_system::CURRENCY_POUND; });
    screen->showPage(MemoryScreen::PAGE_INSTRUMENT_SETTINGS);
    button("valueButtonCurrency")->click();
    ASSERT_EQ(MemoryScreen::PAGE_CURRENCY, screen->getPage());
    QListWidget* currencies = list("listCurrences");
    ASSERT_NE(nullptr, currencies);
    QStringList rows;
    for (int row = 0; row < currencies->count(); ++row)
        rows << currencies->item(row)->text();
    EXPECT_EQ(QStringList({"€", "$", "£", "¥", "Custom"}), rows);
    EXPECT_EQ(2, currencies->currentRow());
    EXPECT_EQ(QStringList({"Cancel", "", "", ""}), softKeys());

    // The custom row offers its key; Enter without a symbol opens the
    // keyboard instead of storing, which takes three characters at most.
    currencies->setCurrentRow(4);
    EXPECT_EQ(QStringList({"Cancel", "", "", "Edit\nCustom"}), softKeys());
    // Four characters are offered on purpose, to see the fourth one dropped.
    answerKeyboards([this] { enter("listCurrences"); }, {QStringLiteral("CHFX")});
    EXPECT_EQ(1, opened.size());
    // An empty text opens as the keyboard's own passing blank.
    EXPECT_TRUE(opened.value(0).trimmed().isEmpty()) << opened.value(0).toStdString();
    EXPECT_EQ(QStringList({"Memory/Settings"}), titles);
    EXPECT_EQ(QStringList({"CHF"}), typed);
    EXPECT_EQ(QList<bool>({true}), screenHidden);
    EXPECT_TRUE(screen->isVisible());
    // The first Enter only took the symbol: nothing has been sent and the page is still open on
    // the custom row.
    EXPECT_TRUE(meltra.configs.isEmpty());
    EXPECT_EQ(MemoryScreen::PAGE_CURRENCY, screen->getPage());
    EXPECT_EQ(4, currencies->currentRow());
    EXPECT_EQ(QStringLiteral("Custom (CHF)"), currencies->item(4)->text());

    // Now that the row has a symbol, the same key stores it and leaves the page.
    enter("listCurrences");
    ASSERT_EQ(1, meltra.configs.size());
    nivra_system::INSTRUMENT_CONFIG expected = nivra_ui::InstrumentConfigBuffer::getInstance()->getData();
    expected.currency = nivra_system::CURRENCY_CUSTOM;
    // The whole field is cleared first, because memcmp also compares the characters behind the
    // three letters.
    std::memset(expected.customCurrencySymbol, 0, sizeof expected.customCurrencySymbol);
    expected.customCurrencySymbol[0] = L'C';
    expected.customCurrencySymbol[1] = L'H';
    expected.customCurrencySymbol[2] = L'F';
    EXPECT_EQ(0, std::memcmp(&expected, &meltra.configs.first(), sizeof expected));
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());

    // Not stored again: the next showing forgets a typed symbol.
    button("valueButtonCurrency")->click();
    // The test does not put the sent configuration into the buffer, so the page finds the pound
    // and an empty symbol again.
    EXPECT_EQ(QStringLiteral("Custom"), currencies->item(4)->text());
}

TEST_F(MemoryFormatCurrencyTest, AFixedCurrencyKeepsTheStoredSymbol)
{
    configure([](nivra_system::INSTRUMENT_CONFIG& c) {
        c.currency = nivra_system::CURRENCY_CUSTOM;
        // A count of 4 copies the three letters and the terminator and so fills the field exactly.
        std::wcsncpy(c.customCurrencySymbol, L"CHF", 4);
    });
    screen->showPage(MemoryScreen::PAGE_CURRENCY);
    QListWidget* currencies = list("listCurrences");
    EXPECT_EQ(4, currencies->currentRow());
    EXPECT_EQ(QStringLiteral("Custom (CHF)"), currencies->currentItem()->text());
    EXPECT_EQ(QStringLiteral("Edit\nCustom"), softKeys().value(3));

    currencies->setCurrentRow(0);
    // The key for editing the symbol goes away as soon as a fixed currency is selected.
    EXPECT_EQ(QStringList({"Cancel", "", "", ""}), softKeys());
    enter("listCurrences");
    ASSERT_EQ(1, meltra.configs.size());
    EXPECT_EQ(nivra_system::CURRENCY_EURO, meltra.configs.first().currency);
    const wchar_t chf[4] = {L'C', L'H', L'F', 0};
    // The euro goes out with "CHF" still in the symbol field, so a later return to the custom
    // currency finds it again.
    EXPECT_EQ(wideBytes(chf), symbolBytes(meltra.configs.first()));
}

TEST_F(MemoryFormatCurrencyTest, EditingTheSymbolStoresNothingAndAnEmptyTextClearsIt)
{
    configure([](nivra_system::INSTRUMENT_CONFIG& c) {
        c.currency = nivra_system::CURRENCY_CUSTOM;
        // A full field without its terminator: only its own four characters
        // are read.
        std::memcpy(c.customCurrencySymbol, L"ABCD", sizeof c.customCurrencySymbol);
    });
    screen->showPage(MemoryScreen::PAGE_CURRENCY);
    QListWidget* currencies = list("listCurrences");
    EXPECT_EQ(QStringLiteral("Custom (ABCD)"), currencies->item(4)->text());

    // Cancelled: the symbol stays; an empty text empties it. The screen is
    // out of sight while each keyboard shows, and back afterwards.
    answerKeyboards([this] { press("buttonF4"); }, {QString()});
    EXPECT_EQ(QStringLiteral("Custom (ABCD)"), currencies->item(4)->text());
    answerKeyboards([this] { press("buttonF4"); }, {QStringLiteral("")});
    // The row shows four characters but the keyboard opens with three, its limit. The second one
    // opens with "ABC" again because cancelling the first changed nothing.
    EXPECT_EQ(QStringList({"ABC", "ABC"}), opened);
    EXPECT_EQ(QList<bool>({true, true}), screenHidden);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(QStringLiteral("Custom"), currencies->item(4)->text());
    EXPECT_EQ(4, currencies->currentRow());
    // Neither cancelling nor emptying the symbol sends anything; only taking a row does.
    EXPECT_TRUE(meltra.configs.isEmpty());

    // Stored from the four-character field, the symbol keeps its terminator.
    answerKeyboards([this] { press("buttonF4"); }, {QStringLiteral("kr")});
    // Row 1 is the dollar: the edited symbol is sent along even when a fixed currency is chosen.
    currencies->setCurrentRow(1);
    enter("listCurrences");
    ASSERT_EQ(1, meltra.configs.size());
    // Both places behind "kr" have to be zero, so nothing of the old "ABCD" may remain there.
    const wchar_t kr[4] = {L'k', L'r', 0, 0};
    EXPECT_EQ(wideBytes(kr), symbolBytes(meltra.configs.first()));
}

TEST_F(MemoryFormatCurrencyTest, TheSequenceTakesTheFormatAndFinishesWithTheCurrency)
{
    configure([](nivra_system::INSTRUMENT_CONFIG& c) { c.dateFormat = nivra_system::DATE_FORMAT_DD_MM_YYYY; });
    // Set before the page is shown. In the sequence the clock toggle moves from the second to the
    // third key, and the fourth key becomes "Next", or "Finish" on the currency page.
    screen->setSettingsSequence(true);
    screen->showPage(MemoryScreen::PAGE_DATE_FORMAT);
    EXPECT_EQ(QStringList({"Previous", "Cancel", "12 Hours", "Next"}), softKeys());
    press("buttonF3");
    EXPECT_EQ(QStringList({"Previous", "Cancel", "24 Hours", "Next"}), softKeys());
    // Next stores the selected format together with the clock draft and goes on to the date and
    // time page instead of back to the settings.
    press("buttonF4");
    ASSERT_EQ(1, meltra.configs.size());
    EXPECT_EQ(nivra_system::DATE_FORMAT_DD_MM_YYYY, meltra.configs.first().dateFormat);
    EXPECT_EQ(1, meltra.configs.first().clockFormat);
    EXPECT_EQ(MemoryScreen::PAGE_DATE_TIME, screen->getPage());

    // The last step: the custom row without a symbol offers its key, and
    // Finish opens the keyboard, then ends the sequence storing nothing.
    screen->showPage(MemoryScreen::PAGE_CURRENCY);
    EXPECT_EQ(QStringList({"Previous", "Cancel", "", "Finish"}), softKeys());
    list("listCurrences")->setCurrentRow(4);
    EXPECT_EQ(QStringList({"Previous", "Cancel", "Edit\nCustom", "Finish"}), softKeys());
    // The null answer cancels the keyboard, so the custom currency still has no symbol when the
    // sequence ends.
    answerKeyboards([this] { press("buttonF4"); }, {QString()});
    EXPECT_EQ(1, opened.size());
    // The one configuration is that of the date format step; Finish added none.
    EXPECT_EQ(1, meltra.configs.size());
    EXPECT_FALSE(screen->isSettingsSequence());
    // The host is asked for the meter exactly once.
    EXPECT_EQ(QList<nivra_ui::ViewHost::MODE>({nivra_ui::ViewHost::MODE_METER}), host.requestedModes);
}

TEST_F(MemoryFormatCurrencyTest, FinishStoresAFixedCurrency)
{
    screen->setSettingsSequence(true);
    screen->showPage(MemoryScreen::PAGE_CURRENCY);
    // Row 3 is the yen. A fixed currency needs no symbol, so Finish stores it without opening a
    // keyboard.
    list("listCurrences")->setCurrentRow(3);
    press("buttonF4");
    ASSERT_EQ(1, meltra.configs.size());
    EXPECT_EQ(nivra_system::CURRENCY_YEN, meltra.configs.first().currency);
    EXPECT_EQ(QList<nivra_ui::ViewHost::MODE>({nivra_ui::ViewHost::MODE_METER}), host.requestedModes);
}

} // namespace
