// The USB stick screen driven by a stand-in stovik: the analysing wait,
// the buttons the stick's flags allow, and where each action leads.
#include "support/guicorefixture.h"

#include "hal/batterystatus.h"
#include "ipc/usbavailableactions.h"
#include "support/recordimage.h"
#include "support/servicestandin.h"
#include "vantel/infoview.h"
#include "vantel/memoryscreen.h"
#include "vantel/usbpluginscreen.h"

#include <QLabel>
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

// The arguments stand in the order of the screen's Action values, which lets a test index its
// flags by action. The braces zero the fields not set here, and newVersion is the package name the
// firmware test expects back.
ipc::USB_AVAILABLE_ACTIONS actions(int everything, int sessions, int screenshots, int firmware)
{
    ipc::USB_AVAILABLE_ACTIONS record{};
    record.copyAvailable = static_cast<uint8_t>(everything);
    record.sessionsAvailable = static_cast<uint8_t>(sessions);
    record.screenshotsAvailable = static_cast<uint8_t>(screenshots);
    record.newFirmwareFound = static_cast<uint8_t>(firmware);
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
        // The mode changes before the buttons are there, so the condition also asks for the end of
        // the analysis and a button to focus. It does not compare the buttons with the record; a
        // screen still open from an earlier record could meet it too early.
        const bool shown =
            stovik().publishUntil(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, nivra_test::imageOf(record), [this] {
                UsbPluginScreen* screen = UsbPluginScreen::getInstance();
                return window->getMode() == FrontPanelManager::MODE_USB_PLUGIN && screen && screen->isVisible() &&
                       !screen->isAnalyzing() && screen->focusButton();
            });
        // Null when the screen never came up, so callers assert on the result before they use it.
        return shown ? UsbPluginScreen::getInstance() : nullptr;
    }

    // A failed ASSERT leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end the test as well.
    void backToMeter()
    {
        tapOnScreen(Qt::Key_F4);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    }

    void SetUp() override
    {
        GuiCore::SetUp();
        stovikStandIn = std::make_unique<ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_STOVIK);
    }

    void TearDown() override
    {
        stovikStandIn.reset();
        GuiCore::TearDown();
    }

    // Made in SetUp and gone after TearDown; stovik() may be used only in between.
    std::unique_ptr<ServiceStandIn> stovikStandIn;
    ServiceStandIn& stovik() { return *stovikStandIn; }
};

TEST_F(StickScreen, TheFlagsShowTheirButtonsAndTheFirstTakesTheFocus)
{
    const struct
    {
        // Indexed by Action, as in actions(). For {0, 1, 1, 0} the two copy lists show their
        // buttons, everything and firmware stay hidden, and the focus goes to the sessions at
        // index 1.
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
        for (int action = 0; action < UsbPluginScreen::ACTION_COUNT; ++action)
            EXPECT_EQ(c.flags[action] != 0, screen->actionButton(UsbPluginScreen::Action(action))->isVisible())
                << action;
        EXPECT_EQ(screen->actionButton(c.focused), screen->focusWidget());
        EXPECT_EQ("Select Action:", screen->findChild<QLabel*>("labelToolsTitle")->text());
        EXPECT_EQ("USB-Transfer", screen->findChild<QLabel*>("labelTitle")->text());
        EXPECT_EQ("Back", screen->findChild<QPushButton*>("buttonF4")->text());
        // Leaves the screen before the next case, so that offer() cannot take the old buttons for
        // those of the new record.
        ASSERT_NO_FATAL_FAILURE(backToMeter());
    }
}

TEST_F(StickScreen, AStickWithoutAnswerGivesThePreviousScreenBack)
{
    // Set before the stick is announced, so that the analysing wait runs out well within the 10
    // seconds given at the end of the test.
    UsbPluginScreen::createInstance(*window)->setAnalyzingTimeout(300);
    ASSERT_TRUE(stovik().publishUntil(ipc::IPC_MSG_EVENT_USB_STORAGE_CONNECTED, QByteArray(),
                                      [this] { return window->getMode() == FrontPanelManager::MODE_USB_PLUGIN; }));
    UsbPluginScreen* screen = UsbPluginScreen::getInstance();
    EXPECT_EQ("Analyzing USB flash disk...", screen->findChild<QLabel*>("labelToolsTitle")->text());
    for (int action = 0; action < UsbPluginScreen::ACTION_COUNT; ++action)
        EXPECT_FALSE(screen->actionButton(UsbPluginScreen::Action(action))->isVisible()) << action;
    // The way back is closed too while the screen analyses.
    EXPECT_FALSE(screen->findChild<QPushButton*>("buttonF4")->isEnabled());
    // Nothing but the stick's answer or the time-out ends the wait.
    tapOnScreen(Qt::Key_F5);
    EXPECT_EQ(FrontPanelManager::MODE_USB_PLUGIN, window->getMode());
    // No record of actions is published in this test, so the time-out is what brings the meter
    // back.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
}

TEST_F(StickScreen, TheCopiesLeadToTheListsOrToStovik)
{
    // Sessions and screenshots: the memory screen's list to choose from.
    const struct
    {
        UsbPluginScreen::Action action;
        int page;
    } lists[] = {{UsbPluginScreen::ACTION_COPY_SESSIONS, 1}, {UsbPluginScreen::ACTION_COPY_SCREENSHOTS, 2}};
    for (const auto& list : lists) {
        // One record serves both rounds, as it allows the sessions and the screenshots alike.
        UsbPluginScreen* screen = offer(actions(1, 1, 1, 0));
        ASSERT_NE(nullptr, screen);
        screen->actionButton(list.action)->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_MEMORY; }, 10000));
        // Lets events still queued after the change of mode run before the page is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(list.page, nivra_ui::MemoryScreen::getInstance()->getPage());
        window->requestInstrumentMode(FrontPanelManager::MODE_METER);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    }

    // The answer is laid down before the click, so that the request finds it waiting. Copying
    // everything needs no list: the request goes straight to stovik and the window returns to the
    // meter.
    stovik().answer(ipc::IPC_MSG_COPY_EVERYTHING, ipc::DEFAULT_RESPONSE{0});
    UsbPluginScreen* screen = offer(actions(1, 0, 0, 0));
    ASSERT_NE(nullptr, screen);
    screen->actionButton(UsbPluginScreen::ACTION_COPY_EVERYTHING)->click();
    EXPECT_TRUE(stovik().waitForRequest(ipc::IPC_MSG_COPY_EVERYTHING, 1, 10000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
}

TEST_F(StickScreen, UpdateFirmwareInstallsThePackageOfThePayload)
{
    // A full battery on external power, set before the update begins, keeps the outcome from
    // depending on what the buffer held before.
    nivra_system::BATTERY_STATUS mains{};
    mains.present = 1;
    mains.onExternalPower = 1;
    mains.capacityPercent = 100;
    nivra_ui::BatteryStatusBuffer::getInstance()->setData(mains);
    // The user says yes to every question of the update.
    QTimer poll;
    // A timer answers from whichever event loop is running, so it also works while the click on
    // the update button has not returned. The cast gives null for other kinds of view, and the
    // shared InfoView instance is left alone.
    QObject::connect(&poll, &QTimer::timeout, [this] {
        auto* box = qobject_cast<InfoView*>(window->getCurrentView());
        if (box && box->isVisible() && box != InfoView::getInstance() && !box->property("answered").toBool()) {
            // Marked before the click: a box still visible at the next 10 ms tick, or a tick
            // during the click itself, must not press its button twice.
            box->setProperty("answered", true);
            box->form().buttonF4->click();
        }
    });
    poll.start(10);

    UsbPluginScreen* screen = offer(actions(0, 0, 0, 1));
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ("T4719_2.0", screen->getFirmwarePackage());
    screen->actionButton(UsbPluginScreen::ACTION_UPDATE_FIRMWARE)->click();
    ASSERT_TRUE(stovik().waitForRequest(ipc::IPC_MSG_INSTALL_FW, 1, 10000));
    // The name ends at the first zero byte of the payload. Here that is index 9, after the nine
    // characters of T4719_2.0, and whatever follows is not compared.
    const QByteArray payload = stovik().lastRequest(ipc::IPC_MSG_INSTALL_FW).getPayload();
    EXPECT_EQ(QByteArray("T4719_2.0"), payload.left(payload.indexOf('\0')));
}

} // namespace
