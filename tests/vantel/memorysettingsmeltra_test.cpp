// The first-start settings sequence on the real meltra and the board
// simulator: an instrument whose stored configuration is the default one
// opens the sequence instead of the meter, the language step sends the
// language meltra keeps, the colour step the scheme and labelling, and
// leaving before the language keeps the sequence due.
#include "model/buffers/buffertable.h"
#include "shared/common.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "system/configurationhandler.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/memoryscreen.h"
#include "views/guibuffers.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

using nivra_ui::FrontPanelManager;
using nivra_ui::MemoryScreen;

namespace {

// Gives the GUI's own copy of the configuration, read out of the in-process buffer. The tests poll
// it to learn when a change has come back from meltra, and then compare it with the file through
// storedConfig(). The result is a value, so a snapshot taken before a step stays as it was while
// the buffer moves on.
nivra_system::INSTRUMENT_CONFIG heldConfig()
{
    return model::BufferTable::snapshot<nivra_ui::InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
}

// Reads the configuration file itself, past the GUI's buffer. On a failed load it returns false
// and leaves config as it was, so callers assert on the result before they compare anything.
bool storedConfig(nivra_system::INSTRUMENT_CONFIG& config)
{
    nivra_system::CONFIGURATION stored;
    if (!nivra_system::ConfigurationHandler::loadConfiguration(nivra_system::ConfigurationHandler::defaultPath(),
                                                               stored))
        return false;
    config = stored.instrumentConfig;
    return true;
}

// Each test calls startFresh() first: until then screen is null, and button() and text() go
// through it. The rig, the application and the window come from the base fixture.
class SettingsSequenceWithMeltra : public nivra_test::RealMeltraFixture
{
protected:
    SettingsSequenceWithMeltra() : RealMeltraFixture("memorysettingsmeltra_test") { }

    // The instrument as it starts with the default configuration stored.
    void startFresh()
    {
        // The default configuration has to be in the file before meltra and the GUI start, because
        // the clear languageSelected flag found there makes the sequence due. A failed ASSERT
        // leaves just this helper, so the tests wrap the call in ASSERT_NO_FATAL_FAILURE.
        nivra_system::CONFIGURATION defaults;
        nivra_system::setDefaultConfiguration(defaults);
        // Checks the premise of the whole fixture: with the flag set in the defaults, the meter
        // would open and the wait below would run out.
        ASSERT_EQ(0, defaults.instrumentConfig.languageSelected);
        ASSERT_TRUE(nivra_system::ConfigurationHandler::saveConfiguration(
            nivra_system::ConfigurationHandler::defaultPath(), defaults));
        // An empty string means success; otherwise it holds the reason, which goes into the test
        // output.
        const QString failure = nivra_test::startOnRealMeltra(rig, *app);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        window = FrontPanelManager::getInstance();
        window->start();
        // The instance may still be null while the window starts, so it is tested before
        // isVisible() is called on it.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return MemoryScreen::getInstance() && MemoryScreen::getInstance()->isVisible(); }, 10000));
        screen = MemoryScreen::getInstance();
    }
    QStringList softKeys() const
    {
        // Collects the texts from F1 to F4 in order. A key without a label adds an empty string,
        // so the list has four entries and the position tells the key.
        QStringList texts;
        for (const char* name : {"buttonF1", "buttonF2", "buttonF3", "buttonF4"})
            texts << button(name)->text();
        return texts;
    }
    // The names must be object names of widgets inside the screen, as findChild() returns null for
    // any other.
    QPushButton* button(const char* name) const { return screen->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QString text(const char* name) const { return screen->findChild<QLabel*>(QString::fromLatin1(name))->text(); }

    MemoryScreen* screen = nullptr;
};

// The path under test: Next on the language page, the change of page, the new configuration
// arriving in the buffer, and last the file. Each stage is awaited before the following one is
// checked.
TEST_F(SettingsSequenceWithMeltra, TheLanguageStepStoresTheLanguageItsCountryAndTheDoneFlag)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    EXPECT_EQ(FrontPanelManager::MODE_MEMORY_SETTINGS, window->getMode());
    EXPECT_EQ(MemoryScreen::PAGE_LANGUAGE, screen->getPage());
    EXPECT_EQ(QStringLiteral("Wizard"), text("labelTitle"));
    EXPECT_EQ(QStringLiteral("1/6"), text("labelMidTitle"));
    // The first step has no "Previous", so F1 is blank; F3 has no function here either. On the
    // second step both carry a text.
    EXPECT_EQ(QStringList({"", "Cancel", "", "Next"}), softKeys());

    auto* list = screen->findChild<QListWidget*>(QStringLiteral("listLanguages"));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(13, list->count());
    // The configured English is the current row at first.
    EXPECT_EQ(QStringLiteral("English"), list->currentItem()->text());
    // Taken before the click, so that the expected record is this one plus the fields the step may
    // change.
    const nivra_system::INSTRUMENT_CONFIG before = heldConfig();
    // The item is found by its visible text, not by its row. value(0) gives null instead of
    // failing on an empty list when nothing matches.
    list->setCurrentItem(list->findItems(QStringLiteral("Português"), Qt::MatchExactly).value(0));
    button("buttonF4")->click();

    // The soft key's code arrives queued.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == 7; }, 5000));
    // Page 7 is shown as step 2 of 6: page numbers identify pages and do not follow the step
    // order.
    EXPECT_EQ(QStringLiteral("2/6"), text("labelMidTitle"));
    // Meltra's change event brings the stored configuration back.
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().languageSelected == 1; }, 10000));
    // The user picked one row, yet three fields change: the language becomes 91, the country that
    // goes with it 30, and the flag 1.
    nivra_system::INSTRUMENT_CONFIG expected = before;
    expected.language = 91;
    expected.country = 30;
    expected.languageSelected = 1;
    const nivra_system::INSTRUMENT_CONFIG held = heldConfig();
    // The comparison runs over the whole record, so a step that disturbed a field it has no
    // business with fails here too.
    EXPECT_EQ(0, std::memcmp(&expected, &held, sizeof held));
    nivra_system::INSTRUMENT_CONFIG stored;
    // The file is read without another wait. This relies on meltra saving the configuration before
    // it announces the change.
    ASSERT_TRUE(storedConfig(stored));
    EXPECT_EQ(0, std::memcmp(&expected, &stored, sizeof stored));
}

// Passes the language step with the preselected row, then changes both settings of the colour page
// and checks that they arrive together.
TEST_F(SettingsSequenceWithMeltra, TheColourStepStoresTheSchemeAndTheLabelling)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    button("buttonF4")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_PHASE_COLORS; }, 5000));
    // Leaving the language step unchanged still sets the flag. Its change has to be in the buffer
    // before the snapshot is taken, or it would show up as a difference made by the colour step.
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().languageSelected == 1; }, 10000));
    const nivra_system::INSTRUMENT_CONFIG before = heldConfig();
    // The soft key texts below depend on this start value: with A-B-C active, F3 offers L1-L2-L3.
    ASSERT_EQ(nivra_system::PHASE_LABELS_ABC, before.phaseLabels);

    // F3 switches the labelling; the key names the other one.
    EXPECT_EQ(QStringList({"Previous", "Cancel", "L1-L2-L3", "Next"}), softKeys());
    button("buttonF3")->click();
    // The sample label and the key text turn in opposite directions: the label shows the labelling
    // now in use, the key the one it would switch to.
    ASSERT_TRUE(QTest::qWaitFor([this] { return text("label1Phase") == QStringLiteral("L1"); }, 5000));
    EXPECT_EQ(QStringLiteral("A-B-C"), button("buttonF3")->text());
    auto* list = screen->findChild<QListWidget*>(QStringLiteral("listPhaseColors"));
    ASSERT_NE(nullptr, list);
    list->setCurrentItem(list->findItems(QStringLiteral("Europe"), Qt::MatchExactly).value(0));
    button("buttonF4")->click();

    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_TIME_ZONE; }, 5000));
    EXPECT_EQ(QStringLiteral("3/6"), text("labelMidTitle"));
    // Waits for the scheme alone and then compares the labelling as well, so the labelling must
    // not arrive later than the scheme.
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().colorScheme == nivra_system::COLOR_SCHEME_EUROPE; }, 10000));
    nivra_system::INSTRUMENT_CONFIG expected = before;
    expected.colorScheme = nivra_system::COLOR_SCHEME_EUROPE;
    expected.phaseLabels = nivra_system::PHASE_LABELS_L123;
    const nivra_system::INSTRUMENT_CONFIG held = heldConfig();
    EXPECT_EQ(0, std::memcmp(&expected, &held, sizeof held));
    nivra_system::INSTRUMENT_CONFIG stored;
    ASSERT_TRUE(storedConfig(stored));
    EXPECT_EQ(0, std::memcmp(&expected, &stored, sizeof stored));
}

// The counterpart of the first test: F2 leads to the meter, and neither the buffer nor the file
// may show the done flag.
TEST_F(SettingsSequenceWithMeltra, CancelOnTheFirstStepLeavesTheSequenceDueAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    button("buttonF2")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    // The screen has left sequence mode although the stored flag is still 0; the two are separate
    // states.
    EXPECT_FALSE(screen->isSettingsSequence());
    // Nothing was sent: the next start reads the flag still clear.
    nivra_system::INSTRUMENT_CONFIG stored;
    ASSERT_TRUE(storedConfig(stored));
    EXPECT_EQ(0, stored.languageSelected);
    EXPECT_EQ(0, heldConfig().languageSelected);
}

} // namespace
