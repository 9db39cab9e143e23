// The lock screen while another program holds the device: the PC
// transfer's page through the real lock client, the copy progress page,
// the delayed close and the keys it swallows.
#include "support/guicorefixture.h"

#include "ipc/devicelockclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "ipc/ipcendpoints.h"
#include "screens/uilock/uilockscreen.h"
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/instrumentrig.h"
#include "support/vantelstandin.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

using nivra_test::GuiCore;
using nivra_ui::FrontPanelManager;
using nivra_ui::UiLockScreen;

namespace {

// Qt's application object keeps a reference to argc and the argv pointer, so they live at file
// scope and outlast the application built in the last test.
int g_argc = 1;
char g_name[] = "uilockscreen_test";
// The list ends with a null pointer that argc does not count, as for main().
char* g_argv[] = {g_name, nullptr};

// Finds the label anywhere below the view. A missing label gives "<no name>" instead of a null
// access, so the comparison fails and its message tells which label was absent.
QString labelText(QWidget* view, const char* name)
{
    auto* label = view->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The same for soft keys. Since a missing button gives "<no name>", comparing with "" proves that
// the button exists and has no text.
QString softKeyText(QWidget* view, const char* name)
{
    auto* button = view->findChild<QPushButton*>(QString::fromLatin1(name));
    return button ? button->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// Plays the PC side against the running GUI: a client with the origin of brisko, a time-out
// handler on top of it and the lock client on top of that.
class LockScreen : public GuiCore
{
protected:
    // Takes or releases the lock and returns the lock client's answer. The call blocks, so it runs
    // in a worker while this thread goes on serving events; called directly, it would wait for
    // answers that this thread has to deliver.
    ipc::LOCK_RESULT pcLock(bool take)
    {
        ipc::LOCK_RESULT result = ipc::LOCK_RESULT_FAILED;
        nivra_test::runInWorker([&] {
            // Lock and unlock give the same owner name, so the release belongs to the lock taken
            // before.
            result = take ? lockClient->lock(ipc::LOCK_TYPE_LOCK_SCREEN, QStringLiteral("brisko"))
                          : lockClient->unlock(QStringLiteral("brisko"));
        });
        return result;
    }

    // Runs the event loop until the GUI has switched to the lock mode. After 10 seconds without
    // the switch it returns null, so callers assert the pointer before using it.
    UiLockScreen* waitForLockScreen()
    {
        if (!QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_UI_LOCK; }, 10000))
            return nullptr;
        return UiLockScreen::getInstance();
    }

    // The GUI comes up first, then the client chain from the inside out, because each object is
    // given a raw pointer to the one before it.
    void SetUp() override
    {
        GuiCore::SetUp();
        // As brisko's PC side holds it: served by this thread's event loop
        // while the lock client waits in a worker.
        pc = std::make_unique<ipc::IpcClient>(false);
        pc->connectToServer(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO,
                            ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VANTEL).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_VANTEL).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VANTEL).c_str());
        timeouts = std::make_unique<ipc::IpcClientTimeoutHandler>(pc.get());
        lockClient = std::make_unique<ipc::DeviceLockClient>(timeouts.get());
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so no object is left holding a pointer to one
        // already destroyed, and before the base fixture ends the GUI.
        lockClient.reset();
        timeouts.reset();
        pc.reset();
        GuiCore::TearDown();
    }

    std::unique_ptr<ipc::IpcClient> pc;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> timeouts;
    std::unique_ptr<ipc::DeviceLockClient> lockClient;
};

// Goes through one lock, a release taken back by a second lock, and a final release. The delay is
// tested from both sides: the screen must outlast it when locked again and must go when left
// alone.
TEST_F(LockScreen, PcTransferLockShowsItsPageUntilTwoSecondsAfterTheLastRelease)
{
    ASSERT_EQ(ipc::LOCK_RESULT_LOCKED_BY_ME, pcLock(true));
    UiLockScreen* screen = waitForLockScreen();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(UiLockScreen::PAGE_LOCKED, screen->getPage());
    EXPECT_EQ("Communication", labelText(screen, "labelTitle"));
    EXPECT_EQ("PC Communication Active", labelText(screen, "labelPcCommLockTitle"));
    EXPECT_TRUE(labelText(screen, "labelPcCommLockText").startsWith("Logger is locked during data transfer"));
    for (const char* key : {"buttonF1", "buttonF2", "buttonF3", "buttonF4"})
        EXPECT_EQ("", softKeyText(screen, key)) << key;

    // The mode keys cannot take the screen away.
    tapOnScreen(Qt::Key_F5);
    tapOnScreen(Qt::Key_F8);
    EXPECT_EQ(FrontPanelManager::MODE_UI_LOCK, window->getMode());

    // A new lock within the delay keeps the screen.
    ASSERT_EQ(ipc::LOCK_RESULT_UNLOCKED, pcLock(false));
    EXPECT_TRUE(screen->isClosePending());
    ASSERT_EQ(ipc::LOCK_RESULT_LOCKED_BY_ME, pcLock(true));
    // The second lock must cancel the running close, not merely start a new delay.
    EXPECT_FALSE(screen->isClosePending());
    // Waits half a second longer than the delay, so a close left over from the first release would
    // have fired by the next check.
    QTest::qWait(UiLockScreen::CLOSE_DELAY_MS + 500);
    EXPECT_EQ(FrontPanelManager::MODE_UI_LOCK, window->getMode());

    ASSERT_EQ(ipc::LOCK_RESULT_UNLOCKED, pcLock(false));
    // Checked straight after the release: the lock is already free, but the screen must still be
    // there for the delay.
    EXPECT_EQ(FrontPanelManager::MODE_UI_LOCK, window->getMode());
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
}

// Feeds progress records straight into the screen without taking any lock, so page, percentage,
// gauge and texts depend on the arguments alone.
TEST_F(LockScreen, CopyProgressPageShowsTheRecord)
{
    UiLockScreen* screen = UiLockScreen::createInstance(*window);
    auto* gauge = screen->findChild<QWidget*>(QStringLiteral("widgetProgressGauge"));
    // The lambda below uses the gauge without a check, so the test has to stop here if it is
    // missing.
    ASSERT_NE(nullptr, gauge);
    // The used part of the gauge, as a share of its inside.
    auto usedShare = [gauge] {
        const int used = gauge->findChild<QLabel*>(QStringLiteral("labelValue2"))->maximumWidth();
        // Turns pixels into a percentage. The inside is the gauge's width less 2 pixels: with a
        // gauge 202 wide and a used width of 49, (49 + 1) * 100 / 200 gives 25. Zero is handled
        // apart, since adding 1 would make an empty gauge look slightly filled.
        return used == 0 ? 0.0 : (used + 1) * 100.0 / (gauge->width() - 2);
    };
    const struct
    {
        // The percentage is the way from first to current as a share of first to last: 0, 50, 200
        // gives 25. With 7, 7, 7 the range is empty and 0 is expected, where a plain division
        // would divide by zero. 3000000000 of 4000000000 gives 75 and does not fit a signed 32-bit
        // integer.
        quint32 first, current, last;
        // Seconds; 90 is shown as 1 minute, 30 seconds, and -1 stands for a time not known.
        int remaining;
        // When set, the closing text replaces the file name and target, and the remaining time is
        // empty.
        bool finalizing;
        int percent;
        const char* text;
        const char* remainingText;
    } cases[] = {
        {0, 50, 200, 42, false, 25, "LS.001.qmx\nto Tarvo4719", "about 42 seconds remaining..."},
        {10, 10, 500, -1, false, 0, "LS.001.qmx\nto Tarvo4719", "uknown time remaining"},
        {7, 7, 7, 3, false, 0, "LS.001.qmx\nto Tarvo4719", "about 3 seconds remaining..."},
        // Above 2 GiB the counters stay unsigned.
        {0, 3000000000u, 4000000000u, 90, false, 75, "LS.001.qmx\nto Tarvo4719",
         "about 1 minute, 30 seconds remaining..."},
        {0, 200, 200, 0, true, 100, "Finalizing...", ""},
    };
    for (const auto& c : cases) {
        screen->openWithFileCopyProgress(2, QStringLiteral("LS.001.qmx"), QStringLiteral("Tarvo4719"), c.first,
                                         c.current, c.last, c.remaining, c.finalizing);
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->isVisible(); }, 10000));
        // Handles the events still queued after showing, so the widths measured below are those of
        // the finished layout.
        QCoreApplication::processEvents();
        EXPECT_EQ(UiLockScreen::PAGE_FILE_COPY, screen->getPage());
        EXPECT_EQ("USB Transfer", labelText(screen, "labelTitle"));
        EXPECT_EQ("Copying 2 file(s) to USB flash drive", labelText(screen, "labelProgressTitle"));
        EXPECT_EQ(c.percent, screen->getPercent()) << c.current;
        // The gauge is drawn in whole pixels, so its share may differ from the exact percentage by
        // up to 2 points.
        EXPECT_NEAR(c.percent, usedShare(), 2.0) << c.current;
        EXPECT_EQ(c.text, labelText(screen, "labelProgressText")) << c.current;
        EXPECT_EQ(c.remainingText, labelText(screen, "labelRemainingTime")) << c.current;
        EXPECT_EQ("Cancel", softKeyText(screen, "buttonF1"));
    }

    // Cancel is only remembered; it stays while the screen shows.
    tapOnScreen(Qt::Key_F1);
    EXPECT_TRUE(screen->isCancelled());
    // A further record with other names must not wipe out the cancel, or a press between two
    // reports would be lost.
    screen->openWithFileCopyProgress(2, QStringLiteral("a"), QStringLiteral("b"), 0, 1, 2, 1, false);
    EXPECT_TRUE(screen->isCancelled());

    // A language change empties the progress texts until the next record.
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once, so the labels can be checked without running the event loop.
    QCoreApplication::sendEvent(screen, &change);
    for (const char* label : {"labelProgressTitle", "labelProgressText", "labelRemainingTime"})
        EXPECT_EQ("", labelText(screen, label)) << label;
    // The fixed caption must survive the language change; only the texts built from a record are
    // emptied.
    EXPECT_EQ("PC Communication Active", labelText(screen, "labelPcCommLockTitle"));

    screen->closeDelayed();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    // Closing clears the cancel, so the next copy does not start as cancelled.
    EXPECT_FALSE(screen->isCancelled());
}

// The whole way: a PC client's lock through the real brisko. The client
// ends at once, which releases the lock, and the screen goes 2 s later.
TEST(LockScreenWithBrisko, APcClientsLockShowsTheScreenUntilTheClientGoes)
{
    // Declared first and therefore destroyed last, after the application that runs on top of it.
    nivra_test::InstrumentRig rig;
    // Set before the application is constructed, and put back only after it is gone.
    const nivra_test::ScopedEnv memoryLimit("VANTEL_MEMORY_LIMIT_BYTES", "0");
    nivra_ui::NivraCoreApplication app(g_argc, g_argv);
    app.initialize();
    app.showWindows();
    FrontPanelManager* window = FrontPanelManager::getInstance();
    // Starts from the meter mode, so the return to it at the end shows that the lock screen gave
    // the former mode back.
    window->requestInstrumentMode(FrontPanelManager::MODE_METER);
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));

    // The same free port goes to brisko through its environment and to the client as its address,
    // so the test does not depend on a fixed port.
    const QString port = QString::number(nivra_test::freePort());
    nivra_test::ChildProcess& brisko = rig.program(QStringLiteral("brisko"));
    ASSERT_TRUE(rig.start(QStringLiteral("brisko"), {}, {QStringLiteral("BRISKO_TCP_PORT=") + port}));
    // The client is started only after this line has appeared, as it could otherwise try to
    // connect before brisko is up.
    ASSERT_TRUE(brisko.waitForOutput(QStringLiteral("Brisko application was started..."), 10000))
        << brisko.output().constData();

    nivra_test::ChildProcess pc;
    ASSERT_TRUE(
        pc.start(QStringLiteral("sim/pcclient/pcclient"), {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:") + port,
                                                           QStringLiteral("hello"), QStringLiteral("lock")}));
    // The client gives the lock back as soon as it ends, but the delayed close keeps the screen up
    // long enough for this polling to see it.
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->getMode() == FrontPanelManager::MODE_UI_LOCK; }, 30000))
        << brisko.output().constData();
    UiLockScreen* screen = UiLockScreen::getInstance();
    EXPECT_EQ(UiLockScreen::PAGE_LOCKED, screen->getPage());
    EXPECT_EQ("PC Communication Active", labelText(screen, "labelPcCommLockTitle"));
    // Polls for the end of the client so that the GUI goes on handling events; waitForExit is
    // called once the process is no longer running.
    ASSERT_TRUE(QTest::qWaitFor([&pc] { return !pc.isRunning(); }, 30000));
    pc.waitForExit();
    // The client's own output has to confirm the lock, besides the screen having appeared.
    EXPECT_TRUE(pc.output().contains("lock=1")) << pc.output().constData();

    ASSERT_TRUE(QTest::qWaitFor([window] { return window->getMode() == FrontPanelManager::MODE_METER; }, 20000))
        << brisko.output().constData();
}

} // namespace
