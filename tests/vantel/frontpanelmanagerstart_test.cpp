// The GUI's first screen on a root without a configuration file, on the
// real meltra and the board simulator. meltra makes the file on its first
// start and marks the set-up done there, so the GUI opens the meter screen
// whichever of the two starts first: also when meltra comes only after the
// GUI has looked for the file, or after it has been asked for its first
// screen. A file that meltra cannot read leaves the set-up due, and the GUI
// then opens the set-up, as meltra has it. A meltra that never answers
// leaves the choice to the defaults once the GUI's wait is over; a stored
// file chooses at once, meltra or not.
#include "support/logcapture.h"
#include "support/realmeltrafixture.h"
#include "system/configurationhandler.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using nivra_ui::FrontPanelManager;

namespace {

class FirstScreen : public nivra_test::RealMeltraFixture
{
protected:
    FirstScreen() : RealMeltraFixture("frontpanelmanagerstart_test") { }

    // Long enough that a meltra started late on a busy machine still
    // answers within it; the cases of the bound set their own.
    nivra_test::ScopedEnv firstScreenWait{"VANTEL_FIRST_SCREEN_WAIT_MSEC", "120000"};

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

// meltra never answers: the splash stays no longer than the bound, and
// then the defaults of a fresh root open the set-up, whose keys work.
TEST_F(FirstScreen, AFreshRootWithoutMeltraOpensTheSetUpOnceTheWaitIsOver)
{
    const int waitMs = 1500;
    firstScreenWait.set(std::to_string(waitMs).c_str());
    nivra_test::LogCapture log;
    app->initialize();
    window = FrontPanelManager::getInstance();
    window->show();
    QElapsedTimer started;
    started.start();
    window->start();
    QTest::qWait(waitMs / 2);
    EXPECT_EQ(FrontPanelManager::MODE_NONE, window->getMode());
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() != FrontPanelManager::MODE_NONE; }, 30000));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(started.elapsed(), waitMs * 95 / 100);
    EXPECT_EQ(FrontPanelManager::MODE_MEMORY_SETTINGS, window->getMode());
    EXPECT_EQ(1, log.count(QStringLiteral("vantel_logger"), QStringLiteral("WARN"),
                           QStringLiteral("meltra sent no instrument configuration within 1500 ms: the first screen "
                                          "follows the configuration the GUI holds.")))
        << log.dump();
    EXPECT_TRUE(screenTakesKeys());
}

// A stored configuration chooses the first screen at once, with no meltra
// to answer: the GUI does not wait for it.
TEST_F(FirstScreen, AStoredConfigurationChoosesAtOnceWithoutMeltra)
{
    nivra_system::CONFIGURATION configuration;
    nivra_system::setDefaultConfiguration(configuration);
    configuration.instrumentConfig.languageSelected = 1;
    ASSERT_TRUE(nivra_system::ConfigurationHandler::saveConfiguration(
        nivra_system::ConfigurationHandler::defaultPath(), configuration));
    app->initialize();
    window = FrontPanelManager::getInstance();
    window->show();
    window->start();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->getMode() != FrontPanelManager::MODE_NONE; }, 5000));
    EXPECT_EQ(FrontPanelManager::MODE_METER, window->getMode());
}

} // namespace
