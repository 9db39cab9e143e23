// The GUI's first screen on a root without a configuration file, on the
// real meltra and the board simulator. meltra makes the file on its first
// start and marks the set-up done there, so the GUI opens the meter screen
// whichever of the two starts first: also when meltra comes only after the
// GUI has looked for the file, or after it has been asked for its first
// screen. A file that meltra cannot read leaves the set-up due, and the GUI
// then opens the set-up, as meltra has it.
#include "support/realmeltrafixture.h"
#include "system/configurationhandler.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>

using nivra_ui::FrontPanelManager;

namespace {

class FirstScreen : public nivra_test::RealMeltraFixture
{
protected:
    FirstScreen() : RealMeltraFixture("frontpanelmanagerstart_test") { }

    // When meltra starts, against the GUI's reading of the configuration
    // (in initialize()) and its choice of the first screen (in start()).
    enum class Meltra { FIRST, AFTER_THE_GUI_READ, AFTER_THE_GUI_STARTED };

    // Starts both in that order and returns the first mode the main window
    // takes (MODE_NONE when it takes none).
    FrontPanelManager::MODE firstMode(Meltra order)
    {
        if (order == Meltra::FIRST && !startMeltra())
            return FrontPanelManager::MODE_NONE;
        app->initialize();
        window = FrontPanelManager::getInstance();
        window->show();
        if (order == Meltra::AFTER_THE_GUI_READ && !startMeltra())
            return FrontPanelManager::MODE_NONE;
        window->start();
        if (order == Meltra::AFTER_THE_GUI_STARTED) {
            // Nothing is chosen while meltra has not answered.
            QTest::qWait(300);
            EXPECT_EQ(FrontPanelManager::MODE_NONE, window->getMode());
            if (!startMeltra())
                return FrontPanelManager::MODE_NONE;
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->getMode() != FrontPanelManager::MODE_NONE; }, 60000))
            << rig.program(QStringLiteral("meltra")).output().right(3000).constData();
        return window->getMode();
    }

    bool startMeltra()
    {
        const bool started = rig.startSimulator() && rig.startMeltra();
        EXPECT_TRUE(started) << rig.program(QStringLiteral("meltra")).output().constData();
        return started;
    }
};

TEST_F(FirstScreen, AFreshRootOpensTheMeterWhenMeltraStartsAfterTheGuiStarted)
{
    EXPECT_EQ(FrontPanelManager::MODE_METER, firstMode(Meltra::AFTER_THE_GUI_STARTED));
    EXPECT_EQ(1, model::BufferTable::snapshot<nivra_ui::InstrumentConfigBuffer>().languageSelected);
}

TEST_F(FirstScreen, AFreshRootOpensTheMeterWhenMeltraStartsAfterTheGuiReadItsConfiguration)
{
    EXPECT_EQ(FrontPanelManager::MODE_METER, firstMode(Meltra::AFTER_THE_GUI_READ));
}

TEST_F(FirstScreen, AFreshRootOpensTheMeterWhenMeltraStartsFirst)
{
    EXPECT_EQ(FrontPanelManager::MODE_METER, firstMode(Meltra::FIRST));
}

TEST_F(FirstScreen, AnUnreadableConfigurationFileLeavesTheSetUpDue)
{
    rig.root().writeFile(nivra_system::ConfigurationHandler::defaultPath(), "not a configuration");
    EXPECT_EQ(FrontPanelManager::MODE_MEMORY_SETTINGS, firstMode(Meltra::AFTER_THE_GUI_STARTED));
    EXPECT_EQ(0, model::BufferTable::snapshot<nivra_ui::InstrumentConfigBuffer>().languageSelected);
}

} // namespace
