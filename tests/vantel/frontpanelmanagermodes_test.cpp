// The main window's modes, message queue, keys and screenshots in the test
// process: the application object with its buffers, the main window shown,
// the placeholder screens, the application's event filter installed, a
// fake backlight and buzzer below a fresh root.
#include "nivra/common.h"
#include "screens/loggersetup/loggersetupscreen.h"
#include "screens/meter/meterscreen.h"
#include "session/loggingsession.h"
#include "support/guicorefixture.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/temproot.h"
#include "system/backlightbutton.h"
#include "system/versioninfo.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/messagecatalogue.h"
#include "vantel/nivracoreapplication.h"
#include "views/baseview.h"
#include "views/guibuffers.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

using nivra_test::GuiCore;
using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;
using nivra_ui::NivraCoreApplication;

namespace {

// Counts the Enter presses a widget gets.
class EnterCounter : public QObject
{
public:
    int presses = 0;

protected:
    // The type is checked before the cast, since only key events may be cast to QKeyEvent.
    // Returning false lets the event go on to the widget, so counting doesn't alter what the
    // widget does.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)
            ++presses;
        return false;
    }
};

// Stands in for a keyboard: a view that blocks in execModalView.
class BlockingView : public nivra_ui::BaseView
{
public:
    // Has the 480 by 272 size that the screenshots are expected to have.
    BlockingView() : BaseView(*FrontPanelManager::getInstance()) { setFixedSize(480, 272); }
};

// Three taps of the same key: without a session it opens the setup, with an active session and its
// directory the view, and with the session kept but the directory removed the setup again.
TEST_F(GuiCore, TheLoggerKeyChoosesViewOrSetupBySessionAndStorage)
{
    ASSERT_EQ(FrontPanelManager::MODE_METER, window->getMode());
    tapOnScreen(Qt::Key_F7);
    EXPECT_EQ(FrontPanelManager::MODE_LOGGER_SETUP_NEW, window->getMode());

    const QString name = QStringLiteral("Site.001");
    setSession(true, name);
    // The directory must carry the session's name, because the key's choice depends on the storage
    // as well as on the session state.
    QDir().mkpath(root(nivra::Common::SESSION_DIR + name));
    tapOnScreen(Qt::Key_F7);
    EXPECT_EQ(FrontPanelManager::MODE_LOGGER_VIEW, window->getMode());

    QDir(root(nivra::Common::SESSION_DIR + name)).removeRecursively();
    tapOnScreen(Qt::Key_F7);
    EXPECT_EQ(FrontPanelManager::MODE_LOGGER_SETUP_NEW, window->getMode());
}

// The refused key leads to a message instead of the power screen. With a nominal voltage set and
// the same study type, the same key must work.
TEST_F(GuiCore, PowerKeyInALoadStudyWithoutNominalVoltageShowsTheMessage)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.studyType = 2;
    config.nominalVoltage = 0.0f;
    nivra_ui::DspConfigBuffer::getInstance()->setData(config);
    nivra_test::LogCapture log;
    tapOnScreen(Qt::Key_F6);
    EXPECT_EQ(1, log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("INFO"),
                           QStringLiteral("Mode is not supported without nominal value")));
    EXPECT_EQ(FrontPanelManager::MODE_INFO_MESSAGE, window->getMode());
    EXPECT_TRUE(window->isInfoMessageShown(InfoView::MESSAGE_NO_POWER_VALUES_AVAILABLE));
    // The meter screen, not the refused power screen, counts as the previous mode, and that is
    // where closing the message leads.
    EXPECT_EQ(FrontPanelManager::MODE_METER, window->getPreviousMode());

    // Its Confirm key returns to the meter screen.
    InfoView::getInstance()->form().buttonF4->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 5000));

    // Only the voltage changes here, from 0 to 10; the study type stays 2, so the voltage alone
    // decides.
    config.nominalVoltage = 10.0f;
    nivra_ui::DspConfigBuffer::getInstance()->setData(config);
    tapOnScreen(Qt::Key_F6);
    EXPECT_EQ(FrontPanelManager::MODE_POWER, window->getMode());
}

// execModalView() doesn't return until the view is closed, so everything that happens meanwhile
// has to be driven by timers running in its event loop.
TEST_F(GuiCore, WhileAViewBlocksModesWaitAndMessagesFollowItsResult)
{
    nivra_test::LogCapture log;
    BlockingView keyboard;
    bool queuedMeanwhile = false;
    // Once the keyboard runs: another program asks for the power screen,
    // the main window queues a message, then the user accepts.
    QTimer poll;
    // Polls until the view is visible, which shows that the blocking call has begun. Stopping the
    // timer first keeps the steps from running twice. The captured locals stay valid, since the
    // call below returns only after accept().
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!keyboard.isVisible())
            return;
        poll.stop();
        window->requestInstrumentMode(FrontPanelManager::MODE_POWER);
        // The delay gives the mode request time to be handled before the mode is looked at.
        QTimer::singleShot(50, [&] {
            InfoView::queueMessage(nivra_ui::buildInfoMessage(InfoView::MESSAGE_BATTERY_LOW));
            // Evaluated while the view still blocks, as that state is gone after accept(). The
            // result is kept in a variable and checked once the call has returned.
            queuedMeanwhile = window->getMode() == FrontPanelManager::MODE_METER && window->pendingMessageCount() == 1;
            keyboard.accept();
        });
    });
    poll.start(10);
    EXPECT_EQ(QDialog::Accepted, window->execModalView(&keyboard));
    // The request for the power screen is noted in the log with one window on the stack, and the
    // mode stays at the meter.
    EXPECT_TRUE(log.contains("Suspicious change of modes while something is on the window stack.\n"
                             "  windows on stack: 1\n  old mode: 1\n  new mode: 2"));
    EXPECT_TRUE(queuedMeanwhile);
    // The message left in the queue is shown only after the blocking view has gone, so its arrival
    // is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_INFO_MESSAGE; }, 5000));
    EXPECT_TRUE(window->isInfoMessageShown(InfoView::MESSAGE_BATTERY_LOW));
    EXPECT_EQ(FrontPanelManager::MODE_METER, window->getPreviousMode());

    InfoView::getInstance()->form().buttonF4->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 5000));
    // The view below the message is the meter screen again, neither the closed keyboard nor the
    // power screen that was asked for meanwhile.
    EXPECT_EQ(nivra_ui::MeterScreen::getInstance(), window->getCurrentView());
}

// The first message is shown at once and doesn't count as pending, so the three behind it give 3.
// Closing the doubled one removes two entries and leaves 1; closing the shown one moves that last
// entry to the display and leaves 0.
TEST_F(GuiCore, ClosingAMessageTakesEveryCopyAndEmulatedOnesStay)
{
    // Three queued behind a shown one, two of them the same.
    InfoView::queueMessage(nivra_ui::buildInfoMessage(InfoView::MESSAGE_INTERNAL_ERROR));
    for (InfoView::MESSAGE id :
         {InfoView::MESSAGE_BATTERY_LOW, InfoView::MESSAGE_DISK_FULL_SESSION_STOPPED, InfoView::MESSAGE_BATTERY_LOW})
        InfoView::queueMessage(nivra_ui::buildInfoMessage(id));
    ASSERT_EQ(3, window->pendingMessageCount());
    InfoView::closeMessage(InfoView::MESSAGE_BATTERY_LOW);
    EXPECT_EQ(1, window->pendingMessageCount());
    EXPECT_FALSE(window->isMessageQueued(InfoView::MESSAGE_BATTERY_LOW));

    // Closing the shown one brings the next.
    InfoView::closeMessage(InfoView::MESSAGE_INTERNAL_ERROR);
    EXPECT_TRUE(window->isInfoMessageShown(InfoView::MESSAGE_DISK_FULL_SESSION_STOPPED));
    EXPECT_EQ(0, window->pendingMessageCount());

    // A box another program asked for replaces the rest and stays.
    InfoView::queueMessage(nivra_ui::buildInfoMessage(InfoView::MESSAGE_BATTERY_LOW));
    // At this point one message is shown and one is queued. The emulated box takes the place of
    // the first and empties the queue.
    InfoView::showEmulatedMessage(nivra_ui::buildInfoMessage(InfoView::MESSAGE_INTERNAL_ERROR));
    ASSERT_TRUE(window->isInfoMessageShown(InfoView::MESSAGE_INTERNAL_ERROR));
    EXPECT_EQ(0, window->pendingMessageCount());
    // The same call that closed an ordinary box above has no effect on an emulated one, even with
    // the matching id.
    InfoView::closeMessage(InfoView::MESSAGE_INTERNAL_ERROR);
    EXPECT_TRUE(window->isInfoMessageShown(InfoView::MESSAGE_INTERNAL_ERROR));
    // Every key closes it, the empty ones too.
    InfoView* box = InfoView::getInstance();
    // A key without a function has a single blank as its text, not an empty string.
    EXPECT_EQ(QStringLiteral(" "), box->form().buttonF2->text());
    box->form().buttonF2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 5000));
}

// execMessage() blocks until a key is pressed and returns a bool. The same key, F4, is pressed in
// each case, so the result depends on what that key means in the box shown.
TEST_F(GuiCore, AModalConfirmOrCloseBoxReturnsFalseAndYesReturnsTrue)
{
    const struct
    {
        InfoView::MESSAGE id;
        bool expected;
    } cases[] = {{InfoView::MESSAGE_DELETE_ACTIVE_SESSION, false},
                 {InfoView::MESSAGE_MEAS_CONFIG_DURING_ACTIVE_SESSION, false},
                 {InfoView::MESSAGE_FIRMWARE_UPDATE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Once the box runs, press its right key.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The cast gives null as long as an ordinary screen is the current view, so the key is
            // pressed only once the box itself is up.
            auto* box = qobject_cast<InfoView*>(window->getCurrentView());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            EXPECT_TRUE(window->isInfoMessageShown(c.id));
            box->form().buttonF4->click();
        });
        poll.start(10);
        EXPECT_EQ(c.expected, InfoView::execMessage(nivra_ui::buildInfoMessage(c.id)));
        // The screen below must be current again, which also gives the next case the same starting
        // point.
        EXPECT_EQ(nivra_ui::MeterScreen::getInstance(), window->getCurrentView());
    }
}

// The power screen is chosen first because F5 would visibly leave it if the key got through.
TEST_F(GuiCore, ADarkScreenSwallowsTouchesAndKeysButTheBacklightKey)
{
    tapOnScreen(Qt::Key_F6);
    ASSERT_EQ(FrontPanelManager::MODE_POWER, window->getMode());
    nivra_system::BacklightButton::getInstance()->displayBacklightOff();

    // A widget of its own, outside the main window, shows that touches are swallowed for the whole
    // application. Row 1 is selected and row 0 is clicked, so a click that got through would move
    // the selection.
    QListWidget list;
    list.addItems({QStringLiteral("one"), QStringLiteral("two")});
    list.show();
    list.setCurrentRow(1);
    // Item views take mouse events through their viewport, so the click goes there and not to the
    // list itself.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(list.item(0)).center());
    EXPECT_EQ(1, list.currentRow());

    tapOnScreen(Qt::Key_F5);
    EXPECT_EQ(FrontPanelManager::MODE_POWER, window->getMode());
    EXPECT_TRUE(backlightOff());

    tapOnScreen(Qt::Key_F9);
    EXPECT_FALSE(backlightOff());

    // Held: on with the press as before, off when the 2 s have passed.
    waitForKeyInput();
    // Press and release are sent apart to hold the key across the two seconds. The release must
    // not switch the light on again.
    QTest::keyPress(window->getCurrentView(), Qt::Key_F9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return backlightOff(); }, 10000));
    QTest::keyRelease(window->getCurrentView(), Qt::Key_F9);
    EXPECT_TRUE(backlightOff());
}

// Whether F12 means Enter is known only when it is released, so the first part releases it at once
// and the second holds it until a file appears.
TEST_F(GuiCore, F12TappedIsEnterAndHeldIsAScreenshot)
{
    QListWidget list;
    list.addItems({QStringLiteral("one"), QStringLiteral("two")});
    EnterCounter counter;
    list.installEventFilter(&counter);
    list.show();
    QApplication::setActiveWindow(&list);
    // The focus is awaited before the first key, as activating a window takes some turns of the
    // event loop.
    list.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.hasFocus(); }, 5000));

    QTest::keyPress(&list, Qt::Key_F12);
    QTest::keyRelease(&list, Qt::Key_F12);
    // Lets events still in the queue be delivered before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(1, counter.presses);
    EXPECT_TRUE(screenshots().isEmpty());

    QTest::keyPress(&list, Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screenshots().isEmpty(); }, 10000));
    QTest::keyRelease(&list, Qt::Key_F12);
    QTest::qWait(50);
    // The release after a long press must not add an Enter: the count stays at 1 from the earlier
    // tap.
    EXPECT_EQ(1, counter.presses);
    EXPECT_EQ(1, screenshots().size());
}

TEST_F(GuiCore, AScreenshotFileCarriesTheInstrumentAndTheTime)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(window->createScreenShotFile(false));
    // A second one in the same second (or the next) replaces or adds one.
    const QStringList files = screenshots();
    ASSERT_EQ(1, files.size());
    const QString name = files.first();
    EXPECT_TRUE(QRegExp(QStringLiteral("screenshot-\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.png")).exactMatch(name))
        << name.toStdString();
    const QImage picture(QDir(screenshotDirectory()).filePath(name));
    EXPECT_EQ(QSize(480, 272), picture.size());
    const QString description = picture.text(QStringLiteral("Description"));
    const QStringList lines = description.split(QLatin1Char('\n'));
    // The checks below use fixed line positions, so the number of lines has to be asserted first.
    ASSERT_EQ(6, lines.size()) << description.toStdString();
    EXPECT_EQ(QStringLiteral("Device=Tarvo4719\nSerial=000000000\nCPU=?.?\nDSP="),
              lines.mid(0, 4).join(QLatin1Char('\n')));
    // "CreationTime=" has 13 characters, so mid(13) leaves the time alone.
    const QDateTime created = QDateTime::fromString(lines[4].mid(13), QStringLiteral("yyyy-MM-dd_hhmmss"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("CreationTime=")));
    // The text names no zone and has whole seconds only. The parsed date and time are therefore
    // put together again as UTC, and the start time is lowered by one second.
    EXPECT_LE(before.toSecsSinceEpoch() - 1, QDateTime(created.date(), created.time(), Qt::UTC).toSecsSinceEpoch());
    EXPECT_EQ(QStringLiteral("UtcOffset=0"), lines[5]);

    // A platform record of two lines: no description at all.
    ASSERT_TRUE(nivra_system::VersionInfo::writeVersionInfo(QStringLiteral("platform"),
                                                            {QStringLiteral("Firmware"), QStringLiteral("2.0")}));
    // Removing the first picture with its directory makes the count of 1 below belong to the
    // second screenshot. It also means that the directory has to be created again.
    QDir(screenshotDirectory()).removeRecursively();
    ASSERT_TRUE(window->createScreenShotFile(false));
    ASSERT_EQ(1, screenshots().size());
    EXPECT_FALSE(QImage(QDir(screenshotDirectory()).filePath(screenshots().first()))
                     .textKeys()
                     .contains(QStringLiteral("Description")));
}

// Without a box, the composed picture equals a grab of the current view; with one, it equals a
// grab of the box.
TEST_F(GuiCore, TheScreenshotShowsTheBoxOverItsScreen)
{
    QWidget* meter = window->getCurrentView();
    const QImage meterAlone = window->composeScreenImage();
    // QImage's comparison takes images of different formats as unequal, so the grab is converted
    // to RGB32 before it is compared.
    EXPECT_EQ(meter->grab().toImage().convertToFormat(QImage::Format_RGB32), meterAlone);

    InfoView::queueMessage(nivra_ui::buildInfoMessage(InfoView::MESSAGE_BATTERY_LOW));
    ASSERT_EQ(FrontPanelManager::MODE_INFO_MESSAGE, window->getMode());
    // The screen below stays visible while the box is up, so the picture has to be made from more
    // than one visible view.
    ASSERT_TRUE(meter->isVisible());
    const QImage withBox = window->composeScreenImage();
    EXPECT_NE(meterAlone, withBox);
    EXPECT_EQ(InfoView::getInstance()->grab().toImage().convertToFormat(QImage::Format_RGB32), withBox);
}

TEST_F(GuiCore, AFullStorageGivesADoubleBeepAndTheMessageOnlyToTheUser)
{
    // The variable reports no free bytes to the application until the end of the test.
    const nivra_test::ScopedEnv full("NIVRA_DATA_FREE_BYTES", "0");
    const int beepsBefore = beeps();
    // With false the failure is told by the return value alone, with no beep and no message.
    EXPECT_FALSE(window->createScreenShotFile(false));
    EXPECT_EQ(beepsBefore, beeps());
    EXPECT_FALSE(raised(InfoView::MESSAGE_SCREENSHOT_NOT_SAVED));

    // With true the call succeeds although nothing can be saved; the failure follows later as a
    // message, which is why it is waited for.
    EXPECT_TRUE(window->createScreenShotFile(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised(InfoView::MESSAGE_SCREENSHOT_NOT_SAVED); }, 10000));
    // Two melodies, each opened with the buzzer's set-up tone: the camera's
    // long beep, then the two of the failure.
    EXPECT_EQ(beepsBefore + 5, beeps());
    EXPECT_TRUE(screenshots().isEmpty());
}

// Every change of mode leaves one line naming both modes; asking for the
// mode that shows already changes nothing and logs nothing.
TEST_F(GuiCore, EachModeChangeLogsOneLineWithBothModes)
{
    ASSERT_EQ(FrontPanelManager::MODE_METER, window->getMode());
    nivra_test::LogCapture log;
    tapOnScreen(Qt::Key_F6);
    ASSERT_EQ(FrontPanelManager::MODE_POWER, window->getMode());
    // Asks for the screen already shown. Three taps thus make two changes, and the last count,
    // which matches on the common prefix, would reveal a line too many.
    tapOnScreen(Qt::Key_F6);
    tapOnScreen(Qt::Key_F5);
    ASSERT_EQ(FrontPanelManager::MODE_METER, window->getMode());
    EXPECT_EQ(1, log.count(QStringLiteral("Instrument mode: MODE_METER -> MODE_POWER"))) << log.dump();
    EXPECT_EQ(1, log.count(QStringLiteral("Instrument mode: MODE_POWER -> MODE_METER"))) << log.dump();
    EXPECT_EQ(2, log.count(QStringLiteral("Instrument mode: "))) << log.dump();
}

// A screen that is left keeps its widgets but not its window and the
// surface behind it; showing it again makes them anew.
TEST_F(GuiCore, AScreenLeftGivesBackItsWindowAndComesBackTheSame)
{
    ASSERT_EQ(FrontPanelManager::MODE_METER, window->getMode());
    // The guarded pointer turns null if the view is deleted, so the checks can tell a deleted
    // screen from one that has only lost its window.
    QPointer<nivra_ui::BaseView> meter = window->getCurrentView();
    ASSERT_TRUE(meter && meter->windowHandle());
    tapOnScreen(Qt::Key_F6);
    ASSERT_EQ(FrontPanelManager::MODE_POWER, window->getMode());
    // The window isn't given up in the moment the mode changes, so this is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return meter && !meter->windowHandle(); }, 10000));

    tapOnScreen(Qt::Key_F5);
    ASSERT_EQ(FrontPanelManager::MODE_METER, window->getMode());
    // The same object must come back, now with a window that is visible and active.
    ASSERT_EQ(meter.data(), window->getCurrentView());
    ASSERT_TRUE(meter->windowHandle());
    EXPECT_TRUE(meter->windowHandle()->isVisible());
    EXPECT_EQ(meter.data(), QApplication::activeWindow());
}

// Without a drawn front panel the black background lies below the views
// only, not across the whole (here 800x600) screen.
TEST_F(GuiCore, WithoutAPanelTheBackgroundCoversTheInnerScreenOnly)
{
    // On a screen no wider than the views, both layouts would look alike and the geometry check
    // would prove little.
    ASSERT_GT(QGuiApplication::primaryScreen()->geometry().width(), FrontPanelManager::SCREEN_WIDTH);
    QWidget* background = nullptr;
    // The background isn't reached through the main window but searched by object name among the
    // top-level widgets, so renaming it breaks this test.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("RootWidget"))
            background = widget;
    ASSERT_NE(nullptr, background);
    EXPECT_TRUE(background->isVisible());
    EXPECT_EQ(QRect(0, 0, FrontPanelManager::SCREEN_WIDTH, FrontPanelManager::SCREEN_HEIGHT),
              background->geometry());
    EXPECT_EQ(background->geometry(), window->geometry());
}

} // namespace
