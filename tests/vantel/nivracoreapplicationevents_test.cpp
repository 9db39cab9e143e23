// Events and responses of the services as stand-ins send them: message
// boxes raised and withdrawn, the USB screen, copy results.
#include "support/guicorefixture.h"

#include "ipc/copystatus.h"
#include "ipc/fwinfo.h"
#include "ipc/usbavailableactions.h"
#include "records/batterystatus.h"
#include "support/logcapture.h"
#include "support/servicestandin.h"
#include "vantel/infoview.h"

#include <QPushButton>
#include <QTimer>

using nivra_test::GuiCore;
using nivra_test::ServiceStandIn;
using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;

namespace {

// The bytes are copied into the array, so the record may go out of scope. It must be a plain
// structure, since its memory image is what gets sent.
template <class Record> QByteArray imageOf(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof record));
}

// Each test plays a service with a ServiceStandIn, publishes its events and watches which message
// box the window raises. The tests use publishUntil() for the first event, because the GUI may not
// have subscribed yet, and single publishes once contact is proven.
class PeerEvents : public GuiCore
{
protected:
    // Needs a box on display. It confirms with F4 and returns after the mode has changed, so that
    // the next message is not mistaken for the old one.
    void closeShownBox()
    {
        ASSERT_EQ(FrontPanelManager::MODE_INFO_MESSAGE, window->getMode());
        InfoView::getInstance()->form().buttonF4->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() != FrontPanelManager::MODE_INFO_MESSAGE; }, 5000));
    }
};

// The order matters: a first warning, a suppressed second one, then charging, which permits a
// warning again and finally removes it.
TEST_F(PeerEvents, BatteryLowOncePerPeriodAndWithdrawnByTheCharger)
{
    ServiceStandIn voltis(ipc::IPC_ORIGIN_SERVER_VOLTIS);
    ASSERT_TRUE(voltis.publishUntil(ipc::IPC_MSG_EVENT_BATTERY_LOW, QByteArray(),
                                    [&] { return raised(InfoView::MESSAGE_BATTERY_LOW); }));
    closeShownBox();

    // Again within the period: nothing. The power-button event behind it
    // shows that it was handled.
    voltis.publishPayload(ipc::IPC_MSG_EVENT_BATTERY_LOW);
    voltis.publishPayload(ipc::IPC_MSG_EVENT_WANT_POWER_DOWN);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return raised(InfoView::MESSAGE_POWER_OFF_DURING_ACTIVE_LOGGING_SESSION); }, 5000));
    EXPECT_FALSE(raised(InfoView::MESSAGE_BATTERY_LOW));
    closeShownBox();

    // Charging: the period starts afresh, and a shown message goes.
    nivra_system::BATTERY_STATUS charging{};
    charging.present = 1;
    charging.onExternalPower = 1;
    charging.capacityPercent = 50;
    charging.chargeState = 2;
    // Repeated until the battery buffer, subscribed a little later than
    // the GUI, has it too.
    ASSERT_TRUE(voltis.publishUntil(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED, imageOf(charging), [] {
        return nivra_ui::BatteryStatusBuffer::getInstance()->getData().capacityPercent == 50;
    }));
    // Without the charging event in between, this warning would be suppressed like the second one
    // above.
    voltis.publishPayload(ipc::IPC_MSG_EVENT_BATTERY_LOW);
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised(InfoView::MESSAGE_BATTERY_LOW); }, 5000));
    // One publish is enough now, as both the GUI and the buffer have been seen to receive this
    // event.
    voltis.publish(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED, charging);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !raised(InfoView::MESSAGE_BATTERY_LOW); }, 5000));
    EXPECT_EQ(FrontPanelManager::MODE_METER, window->getMode());
}

TEST_F(PeerEvents, AFullDiskStopsTheSessionMessage)
{
    ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    nivra_test::LogCapture log;
    ASSERT_TRUE(meltra.publishUntil(ipc::IPC_MSG_EVENT_DISK_FULL, QByteArray(),
                                    [&] { return raised(InfoView::MESSAGE_DISK_FULL_SESSION_STOPPED); }));
    EXPECT_TRUE(log.contains("Received DISK FULL event."));
}

// Each part ends with its box closed, so that the following raised() check can only be met by a
// new message.
TEST_F(PeerEvents, StickActionsAndCopyResults)
{
    ServiceStandIn stovik(ipc::IPC_ORIGIN_SERVER_STOVIK);
    // A zeroed record offers no action at all, which gives the message straight away.
    ipc::USB_AVAILABLE_ACTIONS nothing{};
    ASSERT_TRUE(stovik.publishUntil(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, imageOf(nothing),
                                    [&] { return raised(InfoView::MESSAGE_NO_USB_ACTION_AVAILABLE); }));
    closeShownBox();

    // A package problem first shows its reason and waits for the user.
    ipc::USB_AVAILABLE_ACTIONS unmountable{};
    unmountable.fwInfo.status = ipc::FW_STATUS_UNABLE_TO_MOUNT;
    QString shownText;
    // The failure box has to be confirmed before the next message follows. The timer does that
    // from within the event loop, while the test itself waits below for that next message.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window->isInfoMessageShown(InfoView::MESSAGE_FIRMWARE_UPDATE_FAILURE))
            return;
        // Stopped before the click, so that no further tick can handle the box a second time.
        poll.stop();
        auto* box = static_cast<InfoView*>(window->getCurrentView());
        // The text is read before the click closes the box, and compared later outside the
        // callback.
        shownText = box->getText();
        box->form().buttonF4->click();
    });
    poll.start(10);
    stovik.publish(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, unmountable);
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised(InfoView::MESSAGE_NO_USB_ACTION_AVAILABLE); }, 10000));
    EXPECT_TRUE(shownText.endsWith(QStringLiteral("Reason: Unable to mount."))) << shownText.toStdString();
    closeShownBox();

    nivra_test::LogCapture log;
    stovik.answer(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS, ipc::DEFAULT_RESPONSE{ipc::COPY_STATUS_CANCELED});
    app->stovikRequests().copyAllScreens();
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised(InfoView::MESSAGE_USB_STORAGE_COPYING_FAILURE); }, 10000));
    // The log line gives the status both as text and as number: Canceled and 1.
    EXPECT_TRUE(log.contains("Copying of data failed with error code: Canceled(1)"));
    closeShownBox();

    // Refused lock: nothing; the answer behind it shows it was handled.
    stovik.answer(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS, ipc::DEFAULT_RESPONSE{ipc::COPY_STATUS_DEVICE_LOCK_FAILED});
    stovik.answer(ipc::IPC_MSG_COPY_EVERYTHING, ipc::DEFAULT_RESPONSE{ipc::COPY_STATUS_MOUNT_FAILED});
    // The order of the two calls carries the check: once the result of the second is on display,
    // the first has been dealt with, and a missing failure box means it was passed over on
    // purpose.
    app->stovikRequests().copyAllScreens();
    app->stovikRequests().copyEverything();
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised(InfoView::MESSAGE_USB_STORAGE_NOT_MOUNTABLE); }, 10000));
    EXPECT_FALSE(raised(InfoView::MESSAGE_USB_STORAGE_COPYING_FAILURE));
}

TEST_F(PeerEvents, AShortResponseIsIgnoredWithAWarning)
{
    ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    nivra_test::LogCapture log;
    meltra.answerPayload(ipc::IPC_MSG_GET_DEVICE_INFO, QByteArray(8, '\x07'));
    ASSERT_TRUE(meltra.publishUntil(ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED, QByteArray(), [&] {
        return log.contains("Ignoring IPC_MSG_GET_DEVICE_INFO of 8 bytes, expected 36 bytes.");
    }));
    // Still the initial number: nothing of the short answer was taken over.
    EXPECT_EQ(QStringLiteral("000000000"), app->getSerialNumber());
}

} // namespace
