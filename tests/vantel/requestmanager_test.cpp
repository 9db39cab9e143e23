// Requests of other programs to the GUI over the real sockets, answered in
// order by the request manager, with the screens checked in the process.
#include "support/guicorefixture.h"

#include "ipc/emulateevent.h"
#include "ipc/filecopyprogress.h"
#include "ipc/lockdevice.h"
#include "screens/memory/memoryscreen.h"
#include "screens/meter/meterscreen.h"
#include "screens/uilock/uilockscreen.h"
#include "support/logcapture.h"
#include "vantel/infoview.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstring>

using nivra_test::GuiCore;
using nivra_test::VantelRequester;
using nivra_ui::FrontPanelManager;

namespace {

// Plays other programs that send requests to the running GUI, and compares each reply with what
// the main window then shows. A VantelRequester sends under a chosen origin; its status() gives 0
// for a request carried out, 1 for one refused and -1 where the GUI gives no answer. A reply does
// not always mean that the screen has already changed, so mode changes are mostly awaited with a
// time limit. The small builders above the fixture fill the records that travel as payload.
ipc::EMULATE_KEY_EVENT key(int type, int code, uint32_t modifiers = 0)
{
    ipc::EMULATE_KEY_EVENT event{};
    event.type = static_cast<int16_t>(type);
    event.key = static_cast<uint32_t>(code);
    event.modifiers = modifiers;
    return event;
}

ipc::LOCK_DEVICE lockRecord(const char* holder, int lock, ipc::LOCK_TYPE type)
{
    ipc::LOCK_DEVICE record{};
    // One byte less than the field is copied, and the zeroed record supplies the terminator even
    // for a holder name that is too long.
    std::strncpy(record.holder, holder, sizeof record.holder - 1);
    record.lock = static_cast<uint8_t>(lock);
    record.type = type;
    return record;
}

// The names are fixed and only the counters vary. With a start of 0 the share is done over total,
// so progress(0, 50, 200) stands for 25 percent.
ipc::FILE_COPY_PROGRESS progress(uint32_t start, uint32_t done, uint32_t total)
{
    ipc::FILE_COPY_PROGRESS record{};
    record.fileCount = 3;
    std::strcpy(record.fileName, "Site.001.qmx");
    std::strcpy(record.destination, "Tarvo4719");
    record.startBytes = start;
    record.doneBytes = done;
    record.totalBytes = total;
    return record;
}

class GuiRequests : public GuiCore
{
protected:
    void SetUp() override
    {
        GuiCore::SetUp();
        QWidget* view = window->getCurrentView();
        // QApplication has a focus widget only within its active window. Remote keys go to the
        // focus widget, so these tests set both and do not depend on the desktop they run on.
        QApplication::setActiveWindow(view);
        view->setFocus();
    }
};

TEST_F(GuiRequests, KeysAndTouchesAreCheckedAndAnsweredInOrder)
{
    ASSERT_NE(nullptr, QApplication::focusWidget());
    VantelRequester remote(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    nivra_test::LogCapture log;
    EXPECT_EQ(0, remote.status(ipc::IPC_MSG_EMULATE_KEY, key(QEvent::KeyPress, Qt::Key_F5)));
    // The log line shows that the key arrived as the instrument's own key. It is awaited rather
    // than taken for granted from the reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("NIVRA_KEY_VAHZ_MODE (METER)"); }, 5000));
    // A letter is not among the keys the GUI accepts from outside.
    EXPECT_EQ(1, remote.status(ipc::IPC_MSG_EMULATE_KEY, key(QEvent::KeyPress, Qt::Key_A)));
    EXPECT_EQ(1, remote.status(ipc::IPC_MSG_EMULATE_KEY, key(QEvent::KeyPress, Qt::Key_F6, 0x02000000)));
    // Ties the refusal to the modifier and not to the key. The text is matched letter by letter,
    // so it must be spelt as the program logs it.
    EXPECT_TRUE(log.contains("Invalid key modifier recevied."));

    ipc::EMULATE_TOUCH_EVENT touch{};
    touch.type = QEvent::MouseButtonPress;
    // A point outside the window, where no widget can receive the press.
    touch.x = 2000;
    touch.y = 2000;
    EXPECT_EQ(1, remote.status(ipc::IPC_MSG_EMULATE_TOUCH, touch));
    EXPECT_TRUE(log.contains("No Widget is present at x:2000 y:2000"));
    // None of the refused requests may have moved the GUI away from the meter.
    EXPECT_EQ(FrontPanelManager::MODE_METER, window->getMode());
}

// Nothing helps the focus here: each built screen takes it as it opens, so
// a remote key reaches the screen and through it the main window.
TEST_F(GuiCore, EveryBuiltScreenTakesTheFocusForRemoteKeys)
{
    VantelRequester remote(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    // Press and release are two requests. The release is not sent when the press is refused, and
    // the tap then counts as failed.
    auto tap = [&](int code) {
        return remote.status(ipc::IPC_MSG_EMULATE_KEY, key(QEvent::KeyPress, code)) == 0 &&
               remote.status(ipc::IPC_MSG_EMULATE_KEY, key(QEvent::KeyRelease, code)) == 0;
    };
    // A screen counts as open once its mode is set, neither window nor view blocks keys, and the
    // view itself, not a child of it, has the focus. A tap sent earlier could meet a screen that
    // is still changing.
    auto opened = [&](FrontPanelManager::MODE mode) {
        return QTest::qWaitFor(
            [&] {
                nivra_ui::BaseView* view = window->getCurrentView();
                return window->getMode() == mode && !window->isKeyInputDisabled() && view && view->isVisible() &&
                       !view->isKeyInputDisabled() && QApplication::focusWidget() == view;
            },
            5000);
    };
    for (const FrontPanelManager::MODE mode :
         {FrontPanelManager::MODE_POWER, FrontPanelManager::MODE_CONNECTION_VERIFICATION}) {
        SCOPED_TRACE(FrontPanelManager::modeName(mode));
        window->requestInstrumentMode(mode);
        ASSERT_TRUE(opened(mode));
        // F5 is handled by the main window, so reaching the meter proves that the key went through
        // the focused screen and on to the window.
        EXPECT_TRUE(tap(Qt::Key_F5));
        EXPECT_TRUE(opened(FrontPanelManager::MODE_METER));
    }
    // A soft key of the meter screen: the live trend.
    EXPECT_TRUE(tap(Qt::Key_F1));
    EXPECT_TRUE(QTest::qWaitFor([] { return nivra_ui::MeterScreen::getInstance()->getCurrentView() == 6; }, 5000));
}

TEST_F(GuiRequests, TouchScreenCalibrationAndTheRequestsWithoutAnswer)
{
    VantelRequester remote(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    // With no calibration running there is nothing to stop: the request is refused and the mode
    // stays.
    EXPECT_EQ(1, remote.status(ipc::IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION));
    EXPECT_EQ(FrontPanelManager::MODE_METER, window->getMode());

    EXPECT_EQ(0, remote.status(ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_TOUCH_CALIBRATION; }, 5000));
    EXPECT_EQ(nivra_ui::MemoryScreen::TOUCH_CALIBRATION_PAGE, nivra_ui::MemoryScreen::getInstance()->getPage());
    // A second start while the first is still running is refused.
    EXPECT_EQ(1, remote.status(ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION));

    QString data;
    ASSERT_TRUE(remote.client().sendSynchronousRequest(ipc::IPC_MSG_GET_TOUCH_SCREEN_CALIBRATION_DATA, 20000));
    ASSERT_TRUE(remote.client().getSynchronousResponseSerializedData(data));
    // No point has been touched so far, and the reply says so with -1 in all four places.
    EXPECT_EQ(QStringLiteral("-1,-1,-1,-1"), data);

    EXPECT_EQ(0, remote.status(ipc::IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 5000));

    // Not the GUI's to answer.
    EXPECT_EQ(-1, remote.status(ipc::IPC_MSG_RESET_TO_FACTORY));
}

TEST_F(GuiRequests, TheDeviceLockOpensTheLockScreenUntilItIsReleased)
{
    VantelRequester pc(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
    ipc::LOCK_DEVICE taken = lockRecord("brisko", 1, ipc::LOCK_TYPE_LOCK_SCREEN);
    ASSERT_TRUE(pc.client().sendSynchronousRequest(ipc::IPC_MSG_LOCK_DEVICE, taken, 20000));
    // The reply is read into the record that was sent, so from here on it holds the server's view:
    // a result of 1 means granted.
    ASSERT_TRUE(pc.client().getSynchronousResponseData(taken));
    EXPECT_EQ(1, taken.lock);
    EXPECT_EQ(1, taken.result);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_UI_LOCK; }, 5000));

    VantelRequester copy(ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY);
    nivra_test::LogCapture log;
    ipc::LOCK_DEVICE refused = lockRecord("stovik", 1, ipc::LOCK_TYPE_FILE_COPY_PROGRESS);
    ASSERT_TRUE(copy.client().sendSynchronousRequest(ipc::IPC_MSG_LOCK_DEVICE, refused, 20000));
    ASSERT_TRUE(copy.client().getSynchronousResponseData(refused));
    // A refused request gets a result of 0, and the holder field then names the program that has
    // the lock instead of the one that asked.
    EXPECT_EQ(0, refused.result);
    EXPECT_STREQ("brisko", refused.holder);
    EXPECT_EQ(1, log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("WARN"),
                           QStringLiteral("Locking request failed!")));

    // Released by the server itself: the screen goes after its delay.
    app->lockServer().forciblyUnlock();
    // Checked at once, before the event loop can run the delayed close: the lock is gone but the
    // screen still stands.
    EXPECT_EQ(FrontPanelManager::MODE_UI_LOCK, window->getMode());
    EXPECT_TRUE(nivra_ui::UiLockScreen::getInstance()->isClosePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
}

TEST_F(GuiRequests, CopyProgressShowsThePercentageAndReportsCancel)
{
    VantelRequester copy(ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY);
    EXPECT_EQ(0, copy.status(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, progress(0, 50, 200)));
    nivra_ui::UiLockScreen* screen = nivra_ui::UiLockScreen::getInstance();
    ASSERT_NE(nullptr, screen);
    // Not awaited: the lock screen has to be open by the time the reply is back.
    EXPECT_EQ(FrontPanelManager::MODE_UI_LOCK, window->getMode());
    EXPECT_EQ(25, screen->getPercent());

    // Above 2 GiB the unsigned counters still give the share.
    EXPECT_EQ(0, copy.status(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, progress(0, 3000000000u, 4000000000u)));
    // 3000000000 is beyond a signed 32-bit integer, and a hundred times that is beyond an unsigned
    // one, so the share has to be worked out in a wider type to give 75.
    EXPECT_EQ(75, screen->getPercent());

    // A name that fills its field is shown whole, and nothing behind it.
    ipc::FILE_COPY_PROGRESS full = progress(0, 0, 0);
    // Fills all 128 bytes and leaves no terminator, so the reader must stop at the size of the
    // field. The total of 0 in the same record must give 0 percent and no division.
    std::memset(full.fileName, 'n', sizeof full.fileName);
    EXPECT_EQ(0, copy.status(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, full));
    EXPECT_EQ(QString(128, QLatin1Char('n')), screen->getSource());
    EXPECT_EQ(0, screen->getPercent());

    screen->cancelFileCopyInProgress();
    // The cancel travels in the reply: the copying program learns of it from the 1 it gets for its
    // next progress report.
    EXPECT_EQ(1, copy.status(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, progress(0, 60, 200)));
    EXPECT_EQ(0, copy.status(ipc::IPC_MSG_UNLOCK_USER_INTERFACE));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    // A new copy starts without the old cancel.
    EXPECT_EQ(0, copy.status(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, progress(0, 10, 200)));
}

TEST_F(GuiRequests, MessageBoxesAndScreenshotsForAnotherProgram)
{
    VantelRequester remote(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    EXPECT_EQ(0, remote.status(ipc::IPC_MSG_EMULATE_MESSAGE_BOX, int32_t{nivra_ui::InfoView::MESSAGE_BATTERY_LOW}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->isInfoMessageShown(nivra_ui::InfoView::MESSAGE_BATTERY_LOW); }, 5000));
    // The box is marked as raised from outside, which tells it from a real warning about the
    // battery.
    EXPECT_TRUE(nivra_ui::InfoView::getInstance()->isEmulated());

    EXPECT_EQ(0, remote.status(ipc::IPC_MSG_MAKE_SCREEN_SHOT));
    // The directory is read straight after the reply, so the file must already be written when the
    // GUI answers.
    EXPECT_EQ(1, QDir(root(nivra::Common::SCREENSHOT_DIR)).entryList({QStringLiteral("*.png")}).size());
    // No file written: the requester hears of it.
    const nivra_test::ScopedEnv full("NIVRA_DATA_FREE_BYTES", "0");
    EXPECT_EQ(1, remote.status(ipc::IPC_MSG_MAKE_SCREEN_SHOT));
}

} // namespace
