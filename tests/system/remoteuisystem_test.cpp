// The remote commands that drive the GUI, when the whole chain runs: a
// remote session on a pty as the line switch runs it, the real vantel under
// the offscreen platform and the real meltra on the DSP board simulator.
#include "remotesession.h"

#include "shared/common.h"
#include "support/childprocess.h"
#include "support/instrumentrig.h"
#include "support/testapplication.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList screenshots(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*") + nivra::Common::SCREENSHOT_EXTENSION}, QDir::Files);
}

// The screen as MSCREEN pictures it. The file goes again, so that the next
// picture, even one taken within the same second, is not mistaken for it.
QImage screenshot(brisko_test::RemoteSession& session, const QString& dir)
{
    QImage image;
    if (session.ask("MSCREEN") != "0\r")
        return image;
    nivra_test::waitFor(
        [&] {
            const QStringList files = screenshots(dir);
            return !files.isEmpty() && image.load(dir + files.first());
        },
        20000);
    for (const QString& file : screenshots(dir))
        QFile::remove(dir + file);
    return image;
}

// The row of soft keys at the bottom of the screen.
QImage softKeys(const QImage& screen)
{
    return screen.copy(0, screen.height() - 35, screen.width(), 35);
}

// vantel on meltra on the simulator, below the rig's root, and a remote
// session beside them.
class RemoteUiWithVantel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { nivra_test::ensureApplication(); }
    void SetUp() override
    {
        ASSERT_TRUE(rig.startSimulator());
        ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();
        ASSERT_TRUE(
            rig.start(QStringLiteral("vantel"), {},
                      {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=0"),
                       QStringLiteral("FONTCONFIG_FILE=" NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf")}));
        m_session = std::make_unique<brisko_test::RemoteSession>();
        shots = rig.root()(nivra::Common::SCREENSHOT_DIR);
    }

    nivra_test::ChildProcess& vantel() { return rig.program(QStringLiteral("vantel")); }
    brisko_test::RemoteSession& session() { return *m_session; }

    nivra_test::InstrumentRig rig;
    QString shots;

private:
    std::unique_ptr<brisko_test::RemoteSession> m_session;
};

// Nothing on the meter screen takes the keyboard focus by itself, so a key
// is refused until a touch has given a widget the focus. From there the key
// goes up to the screen, whose F1 turns the table into the live trend and
// back.
TEST_F(RemoteUiWithVantel, KeyReachesTheFocusWidget)
{
    ASSERT_EQ(session().askUntil("MSCREEN", "0\r", 60000), "0\r") << vantel().output().right(3000).constData();
    screenshot(session(), shots);

    EXPECT_EQ(session().ask("EK F1"), "2\r");
    EXPECT_EQ(session().ask("EM 60,100"), "0\r"); // the first column of the table
    const QImage table = screenshot(session(), shots);
    ASSERT_FALSE(table.isNull());
    EXPECT_EQ(session().ask("EK F1"), "0\r") << vantel().output().right(3000).constData();
    const QImage trend = screenshot(session(), shots);
    ASSERT_FALSE(trend.isNull());
    EXPECT_NE(softKeys(trend), softKeys(table));

    // The release of a soft key holds the screen's keys back for a moment:
    // F1 again until the table's soft keys are back.
    QImage back;
    for (int attempt = 0; attempt < 20 && softKeys(back) != softKeys(table); ++attempt) {
        ASSERT_EQ(session().ask("EK F1"), "0\r");
        back = screenshot(session(), shots);
    }
    EXPECT_EQ(softKeys(back), softKeys(table));
    EXPECT_TRUE(vantel().isRunning()) << vantel().output().right(3000).constData();
}

TEST_F(RemoteUiWithVantel, ScreenshotAndTouchPanelTestReachTheGui)
{
    const int before = screenshots(shots).size();
    EXPECT_EQ(session().ask("MSCREEN"), "0\r");
    EXPECT_TRUE(nivra_test::waitFor([&] { return screenshots(shots).size() == before + 1; }, 20000))
        << shots.toStdString() << "\n"
        << vantel().output().right(3000).constData();

    const struct
    {
        const char* request;
        const char* reply;
    } touchPanelTest[] = {
        {"QTP", "2\r"},      {"LTPCM", "2\r"}, {"ETPCM", "0\r0\r"}, {"ETPCM", "2\r"}, {"QTP", "0\r-1,-1,-1,-1\r"},
        {"LTPCM", "0\r0\r"}, {"LTPCM", "2\r"}, {"QTP", "2\r"},
    };
    for (const auto& c : touchPanelTest)
        EXPECT_EQ(session().ask(c.request), c.reply) << c.request << "\n" << vantel().output().right(2000).constData();

    EXPECT_TRUE(vantel().isRunning()) << vantel().output().right(3000).constData();
    EXPECT_TRUE(rig.stop(QStringLiteral("vantel"), 10000));
}

} // namespace
