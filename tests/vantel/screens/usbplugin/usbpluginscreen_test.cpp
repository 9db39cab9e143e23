// The USB stick screen driven by a stand-in stovik: the analysing wait,
// the buttons the stick's flags allow, and where each action leads.
#include "support/guicorefixture.h"

#include "ipc/usbavailableactions.h"
#include "kova/kovastructures.h"
#include "records/batterystatus.h"
#include "screens/memory/memoryscreen.h"
#include "screens/uilock/uilockscreen.h"
#include "screens/usbplugin/usbpluginscreen.h"
#include "support/firmwarepackage.h"
#include "support/instrumentrig.h"
#include "support/largesession.h"
#include "support/logcapture.h"
#include "support/recordimage.h"
#include "support/servicestandin.h"
#include "support/storagetestsupport.h"
#include "vantel/infoview.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <memory>

using nivra_test::GuiCore;
using nivra_test::ServiceStandIn;
using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;
using nivra_ui::UsbPluginScreen;

namespace {

// Kept at file scope because Qt's application object refers to argc and argv for as long as it
// lives.
int g_argc = 1;
char g_name[] = "usbpluginscreen_test";
char* g_argv[] = {g_name, nullptr};

// Builds the record stovik publishes after checking a stick. The arguments are flags of 0 or 1, in
// the same order as the screen's actions.
ipc::USB_AVAILABLE_ACTIONS actions(int everything, int sessions, int screenshots, int firmware)
{
    // The empty braces zero the record, so fields not set below are 0 when its bytes are
    // published.
    ipc::USB_AVAILABLE_ACTIONS record{};
    record.copyAvailable = static_cast<uint8_t>(everything);
    record.sessionsAvailable = static_cast<uint8_t>(sessions);
    record.screenshotsAvailable = static_cast<uint8_t>(screenshots);
    record.newFirmwareFound = static_cast<uint8_t>(firmware);
    // Both versions are filled in even when the firmware flag is 0, so the flag alone decides
    // whether the update is offered.
    std::strcpy(record.fwInfo.currentVersion, "T4719_1.3");
    std::strcpy(record.fwInfo.newVersion, "T4719_2.0");
    return record;
}

class StickScreen : public GuiCore
{
protected:
    // Published until the screen shows the record's buttons.
    UsbPluginScreen* offer(const ipc::USB_AVAILABLE_ACTIONS& record)
    {
        // The event is repeated until the predicate holds. The screen may not exist yet, so its
        // pointer is tested before it is used, and a visible screen is not enough: the analysing
        // must be over and a button must have the focus.
        const bool shown =
            stovik().publishUntil(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, nivra_test::imageOf(record), [this] {
                UsbPluginScreen* screen = UsbPluginScreen::getInstance();
                return window->getMode() == FrontPanelManager::MODE_USB_PLUGIN && screen && screen->isVisible() &&
                       !screen->isAnalyzing() && screen->focusButton();
            });
        // Null tells the caller that the buttons never came up; the tests assert it before
        // touching the screen.
        return shown ? UsbPluginScreen::getInstance() : nullptr;
    }

    // F4 is the screen's Back key. An assertion that fails in here leaves only this helper, so a
    // caller has to wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void backToMeter()
    {
        tapOnScreen(Qt::Key_F4);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    }

    void SetUp() override
    {
        GuiCore::SetUp();
        // Created after the GUI is up, under the origin of stovik, so that the GUI takes its
        // events and answers for those of the service.
        stovikStandIn = std::make_unique<ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_STOVIK);
    }

    void TearDown() override
    {
        stovikStandIn.reset();
        GuiCore::TearDown();
    }

    std::unique_ptr<ServiceStandIn> stovikStandIn;
    // Valid only between SetUp and TearDown, as the pointer is not checked.
    ServiceStandIn& stovik() { return *stovikStandIn; }
};

TEST_F(StickScreen, TheFlagsShowTheirButtonsAndTheFirstTakesTheFocus)
{
    const struct
    {
        // Indexed by action in the loop below, so the order has to follow UsbPluginScreen::Action:
        // everything, sessions, screenshots, firmware.
        int flags[4];
        UsbPluginScreen::Action focused;
    } cases[] = {
        {{0, 1, 1, 0}, UsbPluginScreen::ACTION_COPY_SESSIONS},
        {{0, 0, 0, 1}, UsbPluginScreen::ACTION_UPDATE_FIRMWARE},
        {{1, 1, 1, 1}, UsbPluginScreen::ACTION_COPY_EVERYTHING},
    };
    for (const auto& c : cases) {
        UsbPluginScreen* screen = offer(actions(c.flags[0], c.flags[1], c.flags[2], c.flags[3]));
        ASSERT_NE(nullptr, screen);
        // Checks hidden buttons as well as shown ones: with 0, 1, 1, 0 the first and the last must
        // be invisible, and the focus goes to sessions, the first one shown.
        for (int action = 0; action < UsbPluginScreen::ACTION_COUNT; ++action)
            EXPECT_EQ(c.flags[action] != 0, screen->actionButton(UsbPluginScreen::Action(action))->isVisible())
                << action;
        EXPECT_EQ(screen->actionButton(c.focused), screen->focusWidget());
        EXPECT_EQ("Select Action:", screen->findChild<QLabel*>("labelToolsTitle")->text());
        EXPECT_EQ("USB-Transfer", screen->findChild<QLabel*>("labelTitle")->text());
        EXPECT_EQ("Back", screen->findChild<QPushButton*>("buttonF4")->text());
        // Leaves the screen before the next record. Otherwise offer() could be satisfied at once
        // by the buttons of the previous one.
        ASSERT_NO_FATAL_FAILURE(backToMeter());
    }
}

TEST_F(StickScreen, AStickWithoutAnswerGivesThePreviousScreenBack)
{
    // The screen is created ahead of the event so that the short time-out is in place before the
    // wait begins.
    UsbPluginScreen::createInstance(*window)->setAnalyzingTimeout(300);
    // This event carries no payload: it only says that a stick is there, and the screen has to
    // wait for the list of actions, which is never sent in this test.
    ASSERT_TRUE(stovik().publishUntil(ipc::IPC_MSG_EVENT_USB_STORAGE_CONNECTED, QByteArray(),
                                      [this] { return window->getMode() == FrontPanelManager::MODE_USB_PLUGIN; }));
    UsbPluginScreen* screen = UsbPluginScreen::getInstance();
    EXPECT_EQ("Analyzing USB flash disk...", screen->findChild<QLabel*>("labelToolsTitle")->text());
    for (int action = 0; action < UsbPluginScreen::ACTION_COUNT; ++action)
        EXPECT_FALSE(screen->actionButton(UsbPluginScreen::Action(action))->isVisible()) << action;
    // Back is disabled during the analysis, so the user cannot leave the screen with it.
    EXPECT_FALSE(screen->findChild<QPushButton*>("buttonF4")->isEnabled());
    // Nothing but the stick's answer or the time-out ends the wait.
    tapOnScreen(Qt::Key_F5);
    EXPECT_EQ(FrontPanelManager::MODE_USB_PLUGIN, window->getMode());
    // The time-out alone brings the meter back, since no answer was published.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
}

// Two kinds of action are covered: sessions and screenshots open a list in the memory screen and
// send nothing checked here, while copying everything goes straight to stovik as a request.
TEST_F(StickScreen, TheCopiesLeadToTheListsOrToStovik)
{
    // Sessions and screenshots: the memory screen's list to choose from.
    const struct
    {
        UsbPluginScreen::Action action;
        int page;
    } lists[] = {{UsbPluginScreen::ACTION_COPY_SESSIONS, nivra_ui::MemoryScreen::PAGE_LOGGING_SESSIONS},
                 {UsbPluginScreen::ACTION_COPY_SCREENSHOTS, nivra_ui::MemoryScreen::PAGE_SCREENSHOTS}};
    for (const auto& list : lists) {
        UsbPluginScreen* screen = offer(actions(1, 1, 1, 0));
        ASSERT_NE(nullptr, screen);
        screen->actionButton(list.action)->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_MEMORY; }, 10000));
        // Lets events still queued after the mode change run before the page is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(list.page, nivra_ui::MemoryScreen::getInstance()->getPage());
        // Back to the meter, so that the next round's wait for the memory mode cannot be met by
        // this round's screen.
        window->requestInstrumentMode(FrontPanelManager::MODE_METER);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    }

    // The answer is prepared before the click, so it is ready when the request arrives.
    stovik().answer(ipc::IPC_MSG_COPY_EVERYTHING, ipc::DEFAULT_RESPONSE{0});
    UsbPluginScreen* screen = offer(actions(1, 0, 0, 0));
    ASSERT_NE(nullptr, screen);
    screen->actionButton(UsbPluginScreen::ACTION_COPY_EVERYTHING)->click();
    EXPECT_TRUE(stovik().waitForRequest(ipc::IPC_MSG_COPY_EVERYTHING, 1, 10000));
    // The screen also closes itself once the copy has been requested.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
}

TEST_F(StickScreen, UpdateFirmwareInstallsThePackageOfThePayload)
{
    // Sets a full battery on external power before the update starts, so the test does not depend
    // on the battery state left in the buffer.
    nivra_system::BATTERY_STATUS mains{};
    mains.present = 1;
    mains.onExternalPower = 1;
    mains.capacityPercent = 100;
    nivra_ui::BatteryStatusBuffer::getInstance()->setData(mains);
    // The user says yes to every question of the update.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this] {
        // Picks the question boxes: an InfoView that is the current view but not the shared
        // instance, which shows messages instead. The property marks a box once it is answered, so
        // a later tick does not click the same box again; it reads as false while unset.
        auto* box = qobject_cast<InfoView*>(window->getCurrentView());
        if (box && box->isVisible() && box != InfoView::getInstance() && !box->property("answered").toBool()) {
            box->setProperty("answered", true);
            box->form().buttonF4->click();
        }
    });
    // The ticks come from the event loop, so the questions are answered while the test waits for
    // the request below.
    poll.start(10);

    UsbPluginScreen* screen = offer(actions(0, 0, 0, 1));
    ASSERT_NE(nullptr, screen);
    // The screen offers the new version from the record, not the current one.
    EXPECT_EQ("T4719_2.0", screen->getFirmwarePackage());
    screen->actionButton(UsbPluginScreen::ACTION_UPDATE_FIRMWARE)->click();
    ASSERT_TRUE(stovik().waitForRequest(ipc::IPC_MSG_INSTALL_FW, 1, 10000));
    const QByteArray payload = stovik().lastRequest(ipc::IPC_MSG_INSTALL_FW).getPayload();
    // The name is compared up to its terminating zero; the payload may hold more bytes after it.
    EXPECT_EQ(QByteArray("T4719_2.0"), payload.left(payload.indexOf('\0')));
}

// The real stovik with a stick directory: what it offers, and a large
// session's copy on the lock screen, cancelled once and then made.
TEST(StickScreenWithStovik, OffersWhatTheStickLacksAndCopiesWithProgress)
{
    nivra_test::InstrumentRig rig;
    ASSERT_TRUE(rig.hasDeviceTree());
    const nivra_test::ScopedEnv memoryLimit("VANTEL_MEMORY_LIMIT_BYTES", "0");
    // Set before the application and stovik are started, because a running process does not see
    // later changes to this environment.
    const nivra_test::ScopedEnv room("NIVRA_DATA_FREE_BYTES", "100000000000");
    // Gives both components the installed version T4719_1.3 on the second line of their files,
    // dsp.info and platform.info, before anything reads them.
    for (const char* component : {"dsp", "platform"})
        rig.root().writeFile(QStringLiteral("/var/lib/nivra/versions/%1.info").arg(QLatin1String(component)),
                             "Title\nT4719_1.3\n2026-01-01\nabc1234\n");
    rig.root().writeFile(QStringLiteral("/usr/share/nivra/README"), "1.3\n");
    // One screenshot is enough for the screen to offer copying screenshots later on.
    rig.root().writeFile(QStringLiteral("/var/lib/nivra/screenshots/a.png"), "png");
    storage_test::SessionSetup setup;
    // Writes 300 trend records, enough for the copy to report several steps of progress; the
    // lambda makes each record from its index.
    ASSERT_TRUE(storage_test::writeLargeSession(QStringLiteral("LS.001"), setup.config, setup.dsp, setup.probes,
                                                setup.instrument, 300,
                                                [](qint64 k) { return storage_test::trendRecord(int(k)); }));

    nivra_ui::NivraCoreApplication app(g_argc, g_argv);
    ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    // Prepared before initialize(), so that a request for the device information finds an answer,
    // here a record of zeros.
    meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, kova::KOVA_RES_GET_DEVICE_INFO{});
    app.initialize();
    app.showWindows();
    FrontPanelManager* window = FrontPanelManager::getInstance();
    window->requestInstrumentMode(FrontPanelManager::MODE_METER);
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    ASSERT_TRUE(rig.start(QStringLiteral("stovik")));
    nivra_test::ChildProcess& stovik = rig.program(QStringLiteral("stovik"));
    // The stick is plugged in only after stovik has begun to watch; otherwise it could appear
    // before anyone looks for it.
    ASSERT_TRUE(stovik.waitForOutput(QStringLiteral("Watching /dev for new devices."), 10000))
        << stovik.output().constData();

    const QString stick = rig.root()(QStringLiteral("/stick"));
    ASSERT_TRUE(QDir().mkpath(stick));
    nivra_test::makeFirmwarePackage(stick, "2.0");
    // execute() blocks until the script has ended, and 0 means that it succeeded.
    ASSERT_EQ(0, QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), stick}));
    // Allows 60 seconds because the real service has to check the stick and its firmware package
    // before the buttons appear.
    ASSERT_TRUE(QTest::qWaitFor(
        [window] {
            UsbPluginScreen* screen = UsbPluginScreen::getInstance();
            return window->getMode() == FrontPanelManager::MODE_USB_PLUGIN && screen && screen->focusButton();
        },
        60000))
        << stovik.output().constData();
    UsbPluginScreen* screen = UsbPluginScreen::getInstance();
    // These three have something to offer: the session, the screenshot and the package, all set up
    // above.
    for (UsbPluginScreen::Action action :
         {UsbPluginScreen::ACTION_COPY_SESSIONS, UsbPluginScreen::ACTION_COPY_SCREENSHOTS,
          UsbPluginScreen::ACTION_UPDATE_FIRMWARE})
        EXPECT_TRUE(screen->actionButton(action)->isVisible()) << action;
    EXPECT_EQ("2.0", screen->getFirmwarePackage());
    screen->goToPreviousScreen();
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));

    // Every text the copy page shows, as it shows.
    QStringList titles;
    QStringList texts;
    QList<int> percents;
    // Read by the timer's lambda through a reference, so changing it later switches the same timer
    // from cancelling to just recording.
    bool cancelOnFirstReport = true;
    QTimer poll;
    // The lists and the flag are captured by reference. The timer is declared after them and so is
    // destroyed first; no tick can reach a list that is gone.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        nivra_ui::UiLockScreen* lock = nivra_ui::UiLockScreen::getInstance();
        // Ticks outside the copy page are skipped, so texts from other pages do not get into the
        // lists.
        if (!lock || window->getMode() != FrontPanelManager::MODE_UI_LOCK ||
            lock->getPage() != nivra_ui::UiLockScreen::PAGE_FILE_COPY)
            return;
        const QString title = lock->findChild<QLabel*>(QStringLiteral("labelProgressTitle"))->text();
        const QString text = lock->findChild<QLabel*>(QStringLiteral("labelProgressText"))->text();
        // Only changes are kept, here and for the two lists below: percentages read as 0, 0, 5, 5,
        // 9 are stored as 0, 5, 9.
        if (titles.isEmpty() || titles.last() != title)
            titles << title;
        if (texts.isEmpty() || texts.last() != text)
            texts << text;
        if (percents.isEmpty() || percents.last() != lock->getPercent())
            percents << lock->getPercent();
        // Waits for a percentage above 0, so the copy is really under way when it is cancelled,
        // and presses the key only once, as isCancelled() holds from then on.
        if (cancelOnFirstReport && lock->getPercent() > 0 && !lock->isCancelled())
            lock->findChild<QPushButton*>(QStringLiteral("buttonF1"))->click();
    });
    // Polls every millisecond to catch texts that show only briefly, such as the closing one the
    // second copy waits for.
    poll.start(1);

    // Cancelled: stovik hears of it with its next report and gives up.
    nivra_test::LogCapture log;
    app.stovikRequests().copySelectedSessions({QStringLiteral("LS.001")});
    // The log line is the sign that the cancel went all the way to stovik and came back as a
    // failed copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Copying of data failed"); }, 60000))
        << stovik.output().constData();
    ASSERT_FALSE(percents.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [window] { return window->isInfoMessageShown(InfoView::MESSAGE_USB_STORAGE_COPYING_FAILURE); }, 10000));
    // The failure message has to be closed with its key before the meter returns.
    InfoView::getInstance()->form().buttonF4->click();
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));

    // A new copy starts without the cancel and runs to its end.
    cancelOnFirstReport = false;
    // Forgets the cancelled run; its percentages would otherwise stand before those of the new
    // copy and break the rising order checked below.
    titles.clear();
    texts.clear();
    percents.clear();
    app.stovikRequests().copySelectedSessions({QStringLiteral("LS.001")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.contains(QStringLiteral("Finalizing...")); }, 60000))
        << stovik.output().constData();
    // Any mode but the lock will do, since the check is only that the lock screen has gone.
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->getMode() != FrontPanelManager::MODE_UI_LOCK; }, 20000));
    EXPECT_TRUE(titles.first().startsWith("Copying ")) << titles.join(" | ").toStdString();
    EXPECT_TRUE(titles.first().endsWith(" file(s) to USB flash drive")) << titles.join(" | ").toStdString();
    // More than two different values show that progress moved in steps and did not jump from the
    // start to the end.
    EXPECT_GT(percents.size(), 2);
    // Starts at 1 because each value is compared with the one before it. Progress may never go
    // back within one copy.
    for (int i = 1; i < percents.size(); ++i)
        EXPECT_GE(percents[i], percents[i - 1]) << i;
    // Still the one failure from the cancelled run, so the second copy added none.
    EXPECT_EQ(1, log.count(QStringLiteral("Copying of data failed"))) << stovik.output().constData();
    // One directory after two attempts: the cancelled copy left no second one beside the finished
    // copy.
    EXPECT_EQ(1, QDir(stick + QStringLiteral("/Tarvo4719")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    // The recording is complete, so the timer need not run through the slow stick's part.
    poll.stop();

    // A stick whose check never ends: after the (shortened) wait the
    // previous screen is back, and no list of actions came.
    ASSERT_EQ(0, QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("pull")}));
    const QString slowStick = rig.root()(QStringLiteral("/slowstick"));
    ASSERT_TRUE(QDir().mkpath(slowStick));
    nivra_test::makeFirmwarePackage(slowStick, "2.0", true);
    // Set before plugging, on the same screen object as before, so the wait about to begin already
    // uses the short time.
    screen->setAnalyzingTimeout(1000);
    ASSERT_EQ(0,
              QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), slowStick}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_USB_PLUGIN; }, 30000))
        << stovik.output().constData();
    EXPECT_TRUE(screen->isAnalyzing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    // No button has the focus, which shows that the wait ended by time-out and not by a late list
    // of actions.
    EXPECT_EQ(nullptr, screen->focusButton());
    // Written after the last expectation, so the file cannot influence the wait tested above.
    rig.root().writeFile(QStringLiteral("/go"), QByteArray());
}

} // namespace
