// The remote commands that drive the GUI, when the whole chain runs: a
// remote session on a pty as the line switch runs it, the real vantel under
// the offscreen platform and the real meltra on the DSP board simulator.
#include "remotesession.h"

#include "nivra/common.h"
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

// Each screen holds the keyboard focus from its opening on, so a remote key
// reaches it at once: the meter screen's F1 turns the table into the live
// trend and back, the mode keys go to the power screen and back, and the
// connection screen (opened by a touch of the meter screen's big button)
// takes its soft keys too.
TEST_F(RemoteUiWithVantel, KeysReachTheMeterPowerAndConnectionScreens)
{
    ASSERT_EQ(session().askUntil("MSCREEN", "0\r", 60000), "0\r") << vantel().output().right(3000).constData();
    screenshot(session(), shots);

    // A screen's keys rest for a moment after it opened and after each soft
    // key's release: the key again until the soft keys show `wanted` (or,
    // without it, until they differ from `before`).
    auto pressUntil = [&](const QByteArray& key, const QImage& before, const QImage& wanted) {
        QImage now;
        for (int attempt = 0; attempt < 20; ++attempt) {
            EXPECT_EQ(session().ask("EK " + key), "0\r")
                << key.constData() << vantel().output().right(3000).constData();
            now = screenshot(session(), shots);
            if (wanted.isNull() ? softKeys(now) != softKeys(before) : softKeys(now) == softKeys(wanted))
                break;
        }
        return now;
    };

    const QImage table = screenshot(session(), shots);
    ASSERT_FALSE(table.isNull());
    const QImage trend = pressUntil("F1", table, QImage());
    EXPECT_NE(softKeys(trend), softKeys(table));
    EXPECT_EQ(softKeys(pressUntil("F1", trend, table)), softKeys(table));

    const QImage power = pressUntil("POWER", table, QImage());
    EXPECT_NE(softKeys(power), softKeys(table));
    EXPECT_NE(softKeys(pressUntil("F1", power, QImage())), softKeys(power));
    EXPECT_EQ(softKeys(pressUntil("METER", power, table)), softKeys(table));

    // The touch gives the button the focus; the connection screen takes it
    // as it opens.
    EXPECT_EQ(session().ask("EM 420,180"), "0\r");
    QImage connection = table;
    for (int attempt = 0; attempt < 20 && softKeys(connection) == softKeys(table); ++attempt)
        connection = screenshot(session(), shots);
    ASSERT_NE(softKeys(connection), softKeys(table));
    const QImage correction = pressUntil("F1", connection, QImage());
    EXPECT_NE(softKeys(correction), softKeys(connection));
    EXPECT_EQ(softKeys(pressUntil("METER", correction, table)), softKeys(table));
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
