// The real GUI on a VNC screen inside the drawn front panel, as the run
// script starts it on the real meltra and the board simulator, seen and
// clicked through a VNC viewer: the panel stays as drawn around the inner
// screen, the drawn keys press also while a view runs modally, and the
// backlight and screenshot keys are held as long as the mouse button.
#include "ipc/emulateevent.h"
#include "nivra/common.h"
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/instrumentrig.h"
#include "support/rfbclient.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelrequester.h"
#include "system/configurationhandler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>

namespace {

// Start-up of a GUI on a loaded machine takes its time.
const int START_MS = 30000;
// Longer than the GUI's 200 ms without keys after a view opens or a key is
// released.
const int KEY_INPUT_PAUSE_MS = 300;
const QString PANEL = QStringLiteral(NIVRA_BINARY_DIR "/src/arm/vantel/images/pictures/keymask-panel.png");
const QRect INNER_SCREEN(40, 40, 480, 272);
// The drawn keys by the colour that stands for them.
const QRgb F1 = 0xFF640000u;
const QRgb F9 = 0xFF006400u;
const QRgb F12 = 0xFF007800u;
const QRgb ENTER = 0xFF0000DCu;
const QRgb F4 = 0xFFA00000u;
const QRgb DOWN = 0xFF0000C8u;
// Points of the instrument's screen: the meter screen's "Change
// Configuration", the measurement setup's voltage ratio and digits of the
// numeric keyboard.
const QPoint CHANGE_CONFIGURATION(418, 75);
const QPoint VOLTAGE_RATIO(130, 128);
const QPoint DIGIT_0(240, 204);
const QPoint DIGIT_5(240, 120);
const QPoint DIGIT_7(199, 78);
const QPoint DIGIT_8(240, 78);

class VantelOnVncPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        panel = QImage(PANEL).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(panel.isNull());
        ASSERT_TRUE(rig.startSimulator());
        ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();
        const quint16 port = nivra_test::freePort();
        ASSERT_TRUE(
            rig.start(QStringLiteral("vantel"), {},
                      {QStringLiteral("QT_QPA_PLATFORM=vnc:size=640x400:port=%1").arg(port),
                       QStringLiteral("QT_VNC_SCREEN_KEY_MASK=") + PANEL,
                       QStringLiteral("QT_VNC_SCREEN_POSITION=40,40"), QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=0"),
                       QStringLiteral("FONTCONFIG_FILE=" NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf")}));
        ASSERT_TRUE(vantel().waitForOutput(QStringLiteral("Instrument mode: MODE_NONE -> MODE_METER"), START_MS))
            << vantel().output().constData();
        ASSERT_TRUE(viewer.connectTo(port)) << viewer.error().toStdString();
    }
    void TearDown() override
    {
        vantel().signal(SIGTERM);
        vantel().waitForExit(START_MS);
    }

    nivra_test::ChildProcess& vantel() { return rig.program(QStringLiteral("vantel")); }

    // The middle of the drawn key of that colour; a null point when the
    // panel has no such key.
    QPoint keyAt(QRgb colour) const
    {
        QRect key;
        for (int y = 0; y < panel.height(); ++y)
            for (int x = 0; x < panel.width(); ++x)
                if (panel.pixel(x, y) == colour)
                    key |= QRect(x, y, 1, 1);
        return key.isNull() ? QPoint() : key.center();
    }
    // The screen once two pictures in a row are the same.
    QImage settled()
    {
        QImage screen = viewer.frame();
        EXPECT_TRUE(nivra_test::waitFor(
            [&] {
                const QImage next = viewer.frame();
                const bool same = !next.isNull() && next == screen;
                screen = next;
                return same;
            },
            START_MS))
            << viewer.error().toStdString();
        return screen;
    }
    // The inner screen below its status bar, whose clock moves on.
    static QImage belowStatusBar(const QImage& screen) { return screen.copy(INNER_SCREEN.adjusted(0, 30, 0, 0)); }
    // Waits until the inner screen shows something new and has settled, and
    // a little longer: a view takes no keys in its first 200 ms, which a
    // viewer cannot see.
    void waitForChange()
    {
        ASSERT_TRUE(nivra_test::waitFor([this] { return belowStatusBar(viewer.frame()) != m_lastView; }, START_MS));
        QElapsedTimer changed;
        changed.start();
        m_lastView = belowStatusBar(settled());
        QTest::qWait(static_cast<int>(std::max<qint64>(0, KEY_INPUT_PAUSE_MS - changed.elapsed())));
    }
    // The main window takes no keys for 200 ms after a key's release, which
    // a viewer cannot see either.
    static void pauseForKeyInput() { QTest::qWait(KEY_INPUT_PAUSE_MS); }
    void click(QRgb colour)
    {
        const QPoint at = keyAt(colour);
        ASSERT_FALSE(at.isNull()) << std::hex << colour;
        ASSERT_TRUE(viewer.click(at)) << viewer.error().toStdString();
    }
    // A touch on the inner screen at a point of the instrument's screen.
    void touch(const QPoint& point)
    {
        ASSERT_TRUE(viewer.click(INNER_SCREEN.topLeft() + point)) << viewer.error().toStdString();
    }
    void touchAndWait(const QPoint& point)
    {
        ASSERT_NO_FATAL_FAILURE(touch(point));
        ASSERT_NO_FATAL_FAILURE(waitForChange());
    }
    void clickAndWait(QRgb colour)
    {
        ASSERT_NO_FATAL_FAILURE(click(colour));
        ASSERT_NO_FATAL_FAILURE(waitForChange());
    }
    // A key as the remote line's EK sends it: pressed exactly once.
    void remoteKeyAndWait(nivra_test::VantelRequester& remote, Qt::Key key)
    {
        ipc::EMULATE_KEY_EVENT event{};
        event.key = key;
        for (int16_t type : {int16_t(QEvent::KeyPress), int16_t(QEvent::KeyRelease)}) {
            event.type = type;
            ASSERT_EQ(0, remote.status(ipc::IPC_MSG_EMULATE_KEY, event));
        }
        ASSERT_NO_FATAL_FAILURE(waitForChange());
    }
    // The inner screen below its status bar as last seen settled.
    const QImage& lastView() const { return m_lastView; }
    QStringList screenshots() const
    {
        return QDir(rig.root()(nivra::Common::SCREENSHOT_DIR)).entryList({QStringLiteral("*.png")}, QDir::Files);
    }
    static float storedVoltageRatio()
    {
        nivra_system::CONFIGURATION stored;
        if (!nivra_system::ConfigurationHandler::loadConfiguration(nivra_system::ConfigurationHandler::defaultPath(),
                                                                   stored))
            return 0.0f;
        return stored.dspConfig.voltageScale[0];
    }
    QByteArray backlightRun() const
    {
        // The value is written with its terminating zero, as the driver takes it.
        return QByteArray(rig.root().readFile(QStringLiteral("/sys/class/pwm/tmpa9xx-pwm:1/run")).constData());
    }

    nivra_test::InstrumentRig rig;
    nivra_test::RfbClient viewer{START_MS};
    QImage panel;

private:
    QImage m_lastView;
};

// The drawn front panel around the inner screen stays as drawn once the
// meter screen shows, and a click on the drawn F7 is the logger key.
TEST_F(VantelOnVncPanel, TheScreenSitsInsideThePanelAndTheKeysPress)
{
    const QImage picture = QImage(PANEL).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(QSize(640, 400), picture.size());
    ASSERT_EQ(picture.size(), viewer.size());
    const QImage screen = settled();
    int covered = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            covered += !INNER_SCREEN.contains(x, y) && screen.pixel(x, y) != picture.pixel(x, y);
    EXPECT_EQ(0, covered);
    EXPECT_NE(picture.copy(INNER_SCREEN), screen.copy(INNER_SCREEN));

    ASSERT_TRUE(viewer.click(QPoint(560, 140))) << viewer.error().toStdString();
    EXPECT_TRUE(vantel().waitForOutput(QStringLiteral("NIVRA_KEY_LOGGER_MODE"), START_MS))
        << vantel().output().constData();
    EXPECT_FALSE(vantel().output().contains("NIVRA_KEY_MEMORY"));
}

// The numeric keyboard of a ratio and the message box it raises run as
// modal views: the drawn keys confirm and cancel them as the instrument's
// keys do, and the ratio confirmed is the one meltra stores.
TEST_F(VantelOnVncPanel, TheDrawnKeysWorkWhileAKeyboardOrAMessageBoxIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(touch(CHANGE_CONFIGURATION));
    ASSERT_TRUE(vantel().waitForOutput(QStringLiteral("-> MODE_MEASUREMENT_SETUP"), START_MS))
        << vantel().output().constData();
    ASSERT_NO_FATAL_FAILURE(waitForChange());

    // 0 is too low: the message box's Confirm (F4) leads back to the
    // keyboard, where 5 is typed and confirmed with Enter.
    for (const QPoint& point : {VOLTAGE_RATIO, DIGIT_0})
        ASSERT_NO_FATAL_FAILURE(touchAndWait(point));
    for (QRgb key : {ENTER, F4})
        ASSERT_NO_FATAL_FAILURE(clickAndWait(key));
    ASSERT_NO_FATAL_FAILURE(touchAndWait(DIGIT_5));
    ASSERT_NO_FATAL_FAILURE(clickAndWait(ENTER));
    EXPECT_TRUE(nivra_test::waitFor([this] { return storedVoltageRatio() == 5.0f; }, START_MS)) << storedVoltageRatio();

    // Cancel (F1) drops a typed 7; the keyboard opened again takes an 8.
    for (const QPoint& point : {VOLTAGE_RATIO, DIGIT_7})
        ASSERT_NO_FATAL_FAILURE(touchAndWait(point));
    ASSERT_NO_FATAL_FAILURE(clickAndWait(F1));
    for (const QPoint& point : {VOLTAGE_RATIO, DIGIT_8})
        ASSERT_NO_FATAL_FAILURE(touchAndWait(point));
    ASSERT_NO_FATAL_FAILURE(click(ENTER));
    EXPECT_TRUE(nivra_test::waitFor([this] { return storedVoltageRatio() == 8.0f; }, START_MS)) << storedVoltageRatio();
}

// Clicks on the drawn Down key move the cursor one row each, however
// quickly they follow each other: a second click within the double-click
// time comes as a press and a double click.
TEST_F(VantelOnVncPanel, QuickClicksOnADrawnKeyMoveTheCursorOnceEach)
{
    ASSERT_NO_FATAL_FAILURE(touch(CHANGE_CONFIGURATION));
    ASSERT_TRUE(vantel().waitForOutput(QStringLiteral("-> MODE_MEASUREMENT_SETUP"), START_MS))
        << vantel().output().constData();
    // The set-up fills its rows once meltra's configuration is read.
    const auto showsRows = [](const QImage& view) {
        for (int y = 0; y < view.height() - 40; ++y)
            for (int x = 0; x < view.width(); ++x)
                if (qGray(view.pixel(x, y)) < 64)
                    return true;
        return false;
    };
    ASSERT_TRUE(nivra_test::waitFor([&] { return showsRows(belowStatusBar(viewer.frame())); }, START_MS));
    ASSERT_NO_FATAL_FAILURE(waitForChange());

    // The rows the cursor comes to, one key of the remote line at a time.
    nivra_test::VantelRequester remote(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    QList<QImage> rows{lastView()};
    for (int row = 1; row <= 5; ++row) {
        ASSERT_NO_FATAL_FAILURE(remoteKeyAndWait(remote, Qt::Key_Down));
        rows << lastView();
    }
    for (int row = 4; row >= 0; --row) {
        ASSERT_NO_FATAL_FAILURE(remoteKeyAndWait(remote, Qt::Key_Up));
        ASSERT_EQ(rows[row], lastView()) << "row " << row;
    }

    const struct
    {
        int clicks;
        int gapMs;
        int row; // where the cursor ends
    } series[] = {{3, 250, 3}, {2, 600, 5}};
    for (const auto& quick : series) {
        SCOPED_TRACE(testing::Message() << quick.clicks << " clicks " << quick.gapMs << " ms apart");
        for (int i = 0; i < quick.clicks; ++i) {
            if (i > 0)
                QTest::qWait(quick.gapMs);
            ASSERT_NO_FATAL_FAILURE(click(DOWN));
        }
        EXPECT_TRUE(nivra_test::waitFor([&] { return belowStatusBar(viewer.frame()) == rows[quick.row]; }, START_MS));
        EXPECT_EQ(rows[quick.row], belowStatusBar(settled()));
    }
}

TEST_F(VantelOnVncPanel, TheDrawnBacklightAndScreenshotKeysAreHeldAsLongAsTheButton)
{
    const QPoint f9 = keyAt(F9);
    ASSERT_FALSE(f9.isNull()) << "no F9 on the panel";
    const QPoint f12 = keyAt(F12);
    ASSERT_FALSE(f12.isNull()) << "no F12 on the panel";
    settled();
    pauseForKeyInput();

    // F9 held switches the backlight off, a tap on again.
    ASSERT_TRUE(viewer.press(f9)) << viewer.error().toStdString();
    EXPECT_TRUE(nivra_test::waitFor([&] { return backlightRun() == "0"; }, START_MS)) << backlightRun().constData();
    ASSERT_TRUE(viewer.release(f9)) << viewer.error().toStdString();
    pauseForKeyInput();
    ASSERT_NO_FATAL_FAILURE(click(F9));
    EXPECT_TRUE(nivra_test::waitFor([&] { return backlightRun() == "1"; }, START_MS)) << backlightRun().constData();
    pauseForKeyInput();

    // F12 held takes one screenshot; its release gives nothing more.
    ASSERT_TRUE(viewer.press(f12)) << viewer.error().toStdString();
    EXPECT_TRUE(nivra_test::waitFor([&] { return !screenshots().isEmpty(); }, START_MS));
    ASSERT_TRUE(viewer.release(f12)) << viewer.error().toStdString();
    EXPECT_EQ(1, screenshots().size());
}

} // namespace
