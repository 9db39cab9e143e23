// The settings sequence's date format and currency steps on the real meltra
// and the board simulator: the clock format and a typed custom symbol reach
// meltra's configuration, and the sequence ends at the meter.
#include "keyboard/keyboardview.h"
#include "model/buffers/buffertable.h"
#include "screens/memory/memoryscreen.h"
#include "settingstesthelpers.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "system/configurationhandler.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using nivra_test::heldConfig;
using nivra_test::storedConfig;

using nivra_ui::FrontPanelManager;
using nivra_ui::MemoryScreen;

// Copies the 16 bytes that start at byte 32 of the configuration, which the tests compare with
// four wide characters. Comparing bytes instead of strings also checks the terminator and whatever
// follows it. The offset is fixed here, so a change to the structure's layout has to be followed
// in this function.
QByteArray symbolBytes(const nivra_system::INSTRUMENT_CONFIG& config)
{
    return QByteArray(reinterpret_cast<const char*>(&config) + 32, 16);
}

// Each test calls startFresh() before anything else: screen is null until then, and button() uses
// it without a check.
class FormatAndCurrencyWithMeltra : public nivra_test::RealMeltraFixture
{
protected:
    FormatAndCurrencyWithMeltra() : RealMeltraFixture("memorycurrencymeltra_test") { }

    void TearDown() override
    {
        // The keyboard is a singleton and not a member of the fixture, so it is reset by hand,
        // before the base class takes the rest down.
        nivra_ui::KeyboardView::reset();
        RealMeltraFixture::TearDown();
    }
    // The instrument as it starts with the default configuration stored:
    // the settings sequence opens.
    void startFresh()
    {
        nivra_system::CONFIGURATION defaults;
        nivra_system::setDefaultConfiguration(defaults);
        // The file has to be in place before meltra starts, because the test expects to find these
        // values as the held configuration.
        ASSERT_TRUE(nivra_system::ConfigurationHandler::saveConfiguration(
            nivra_system::ConfigurationHandler::defaultPath(), defaults));
        const QString failure = nivra_test::startOnRealMeltra(rig, *app);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        window = FrontPanelManager::getInstance();
        window->start();
        // The screen appears some time after start() returns, so both its existence and its
        // visibility are waited for.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return MemoryScreen::getInstance() && MemoryScreen::getInstance()->isVisible(); }, 10000));
        screen = MemoryScreen::getInstance();
    }
    QPushButton* button(const char* name) const { return screen->findChild<QPushButton*>(QString::fromLatin1(name)); }

    MemoryScreen* screen = nullptr;
};

TEST_F(FormatAndCurrencyWithMeltra, TheClockFormatAndATypedSymbolReachMeltra)
{
    // A fatal assertion inside startFresh() leaves only that function; without this check the test
    // would go on with a null screen.
    ASSERT_NO_FATAL_FAILURE(startFresh());
    ASSERT_EQ(0, heldConfig().clockFormat);

    // Step 4: the 12-hour clock with "Next".
    screen->showPage(MemoryScreen::PAGE_DATE_FORMAT);
    // The key names the clock it switches to, so "12 Hours" means that the 24-hour clock is in
    // use.
    ASSERT_EQ(QStringLiteral("12 Hours"), button("buttonF3")->text());
    button("buttonF3")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return button("buttonF3")->text() == QStringLiteral("24 Hours"); }, 5000));
    button("buttonF4")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_DATE_TIME; }, 5000));
    // The page changes before meltra is sure to hold the new value, hence a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().clockFormat == 1; }, 10000));

    // Step 6: the custom row opens the keyboard first; "CHF" typed, the
    // second Enter stores it and ends the sequence.
    screen->showPage(MemoryScreen::PAGE_CURRENCY);
    auto* list = screen->findChild<QListWidget*>(QStringLiteral("listCurrences"));
    ASSERT_NE(nullptr, list);
    list->setCurrentRow(4);
    // The timer runs before Enter is pressed, so the keyboard gets its answer even while the key
    // press has not returned.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
        nivra_ui::KeyboardView* keyboard = nivra_ui::KeyboardView::getInstance();
        if (!keyboard || !keyboard->isVisible() || keyboard->isKeyInputDisabled())
            return;
        // Stopped before done(), so that a later tick cannot answer a second time.
        answer.stop();
        keyboard->lineEdit()->setText(QStringLiteral("CHF"));
        keyboard->done(nivra_ui::BaseView::VIEW_ACCEPTED);
    });
    answer.start(10);
    QTest::keyClick(list, Qt::Key_Enter);
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->item(4)->text() == QStringLiteral("Custom (CHF)"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->isVisible(); }, 5000));
    // The symbol already shows in the row, yet meltra still holds the dollar: the first Enter only
    // took the text.
    EXPECT_EQ(nivra_system::CURRENCY_DOLLAR, heldConfig().currency);
    EXPECT_EQ(MemoryScreen::PAGE_CURRENCY, screen->getPage());
    QTest::keyClick(list, Qt::Key_Enter);

    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    EXPECT_FALSE(screen->isSettingsSequence());
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().currency == nivra_system::CURRENCY_CUSTOM; }, 10000));
    // Three letters and the terminator, 16 bytes with four-byte wide characters, the same span
    // that symbolBytes() cuts out.
    const wchar_t chf[4] = {L'C', L'H', L'F', 0};
    const QByteArray expected(reinterpret_cast<const char*>(chf), 16);
    EXPECT_EQ(expected, symbolBytes(heldConfig()));
    nivra_system::INSTRUMENT_CONFIG stored;
    ASSERT_TRUE(storedConfig(stored));
    EXPECT_EQ(nivra_system::CURRENCY_CUSTOM, stored.currency);
    EXPECT_EQ(expected, symbolBytes(stored));
    // Still 1 from the date format step, so saving the currency did not put the old clock back.
    EXPECT_EQ(1, stored.clockFormat);
}

} // namespace
