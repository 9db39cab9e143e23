// The remote commands that drive the GUI, when the whole chain runs: a
// remote session on a pty as the line switch runs it, the real vantel under
// the offscreen platform and the real meltra on the DSP board simulator.
#include "remotesession.h"

#include "shared/common.h"
#include "support/childprocess.h"
#include "support/instrumentrig.h"
#include "support/testapplication.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

namespace {

QStringList screenshots(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*") + nivra::Common::SCREENSHOT_EXTENSION}, QDir::Files);
}

// vantel on meltra on the simulator, below the rig's root.
void startGui(nivra_test::InstrumentRig& rig)
{
    ASSERT_TRUE(rig.startSimulator());
    ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();
    ASSERT_TRUE(rig.start(QStringLiteral("vantel"), {},
                          {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=0"),
                           QStringLiteral("FONTCONFIG_FILE=" NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf")}));
}

TEST(RemoteUiWithVantel, ScreenshotAndTouchPanelTestReachTheGui)
{
    nivra_test::ensureApplication();
    nivra_test::InstrumentRig rig;
    ASSERT_NO_FATAL_FAILURE(startGui(rig));
    nivra_test::ChildProcess& vantel = rig.program(QStringLiteral("vantel"));
    brisko_test::RemoteSession session;

    const QString shots = rig.root()(nivra::Common::SCREENSHOT_DIR);
    const int before = screenshots(shots).size();
    EXPECT_EQ(session.ask("MSCREEN"), "0\r");
    EXPECT_TRUE(nivra_test::waitFor([&] { return screenshots(shots).size() == before + 1; }, 20000))
        << shots.toStdString() << "\n"
        << vantel.output().right(3000).constData();

    const struct
    {
        const char* request;
        const char* reply;
    } touchPanelTest[] = {
        {"QTP", "2\r"},      {"LTPCM", "2\r"}, {"ETPCM", "0\r0\r"}, {"ETPCM", "2\r"}, {"QTP", "0\r-1,-1,-1,-1\r"},
        {"LTPCM", "0\r0\r"}, {"LTPCM", "2\r"}, {"QTP", "2\r"},
    };
    for (const auto& c : touchPanelTest)
        EXPECT_EQ(session.ask(c.request), c.reply) << c.request << "\n" << vantel.output().right(2000).constData();

    EXPECT_TRUE(vantel.isRunning()) << vantel.output().right(3000).constData();
    EXPECT_TRUE(rig.stop(QStringLiteral("vantel"), 10000));
}

} // namespace
