// The firmware update dialogue against a stovik stand-in: the questions a
// user answers, the mains request that the charger answers, the install
// request.
#include "support/guicorefixture.h"

#include "records/batterystatus.h"
#include "support/servicestandin.h"
#include "vantel/firmwareupdate.h"
#include "vantel/infoview.h"

#include <QPushButton>
#include <QTimer>

#include <functional>

using nivra_test::GuiCore;
using nivra_test::ServiceStandIn;
using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;

namespace {

// Fields not set here are zero, because the record is value-initialised.
nivra_system::BATTERY_STATUS battery(int percent, bool mains)
{
    nivra_system::BATTERY_STATUS status{};
    status.present = 1;
    status.onExternalPower = mains ? 1 : 0;
    status.capacityPercent = percent;
    status.chargeState = mains ? 0 : 1;
    return status;
}

// Runs the dialogue with nobody at the screen. doFirmwareUpdate() returns only after its questions
// are answered, so a test calls answerBoxes() first; the timer then fires while a box is open and
// clicks for the user. `asked` keeps the message ids in order, to be compared once the call is
// back.
class Firmware : public GuiCore
{
protected:
    // Answers every modal box of the dialogue as `onBox` says, and keeps
    // which ids were asked.
    void answerBoxes(const std::function<void(InfoView*)>& onBox)
    {
        // `onBox` is captured by value because the timer goes on firing after answerBoxes() has
        // returned.
        QObject::connect(&poll, &QTimer::timeout, [this, onBox] {
            auto* box = qobject_cast<InfoView*>(window->getCurrentView());
            if (!box || !box->isVisible() || box == InfoView::getInstance() || box->property("answered").toBool())
                return;
            // Marked before onBox() runs: that call may wait for the box to close, and a timer
            // tick in the meantime must not answer the same box twice.
            box->setProperty("answered", true);
            asked.append(box->getMessageId());
            onBox(box);
        });
        poll.start(10);
    }

    QTimer poll;
    QList<int> asked;
};

TEST_F(Firmware, OnLowBatteryTheChargerContinuesTheUpdate)
{
    ServiceStandIn stovik(ipc::IPC_ORIGIN_SERVER_STOVIK);
    ServiceStandIn voltis(ipc::IPC_ORIGIN_SERVER_VOLTIS);
    // 55 percent without mains is the highest charge at which the charger is still asked for; the
    // next test starts at 56 and is not asked.
    nivra_ui::BatteryStatusBuffer::getInstance()->setData(battery(55, false));
    answerBoxes([&](InfoView* box) {
        if (box->getMessageId() == InfoView::MESSAGE_FIRMWARE_UPDATE)
            box->form().buttonF4->click();
        // The user plugs the charger in; voltis reports it.
        if (box->getMessageId() == InfoView::MESSAGE_CONNECT_TO_MAINS) {
            // The charge stays at 55, so it is the external power alone that lets the dialogue go
            // on. No button is clicked on this box; the event is published until the box has
            // closed.
            const nivra_system::BATTERY_STATUS mains = battery(55, true);
            voltis.publishUntil(
                ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED,
                QByteArray(reinterpret_cast<const char*>(&mains), sizeof mains), [box] { return !box->isVisible(); },
                10000);
        }
    });
    // Longer than the request can carry: of 70 characters the first 63 are sent, and the last of
    // the 64 bytes is the terminating zero.
    const QString longVersion(70, QLatin1Char('v'));
    app->stovikRequests().doFirmwareUpdate(QStringLiteral("T4719_1.3"), longVersion);
    EXPECT_EQ((QList<int>{InfoView::MESSAGE_FIRMWARE_UPDATE, InfoView::MESSAGE_CONNECT_TO_MAINS}), asked);

    ASSERT_TRUE(stovik.waitForRequest(ipc::IPC_MSG_INSTALL_FW, 1, 10000));
    const QByteArray payload = stovik.lastRequest(ipc::IPC_MSG_INSTALL_FW).getPayload();
    ASSERT_EQ(64, payload.size());
    EXPECT_EQ(QByteArray(63, 'v'), payload.left(63));
    EXPECT_EQ('\0', payload[63]);
    EXPECT_TRUE(raised(InfoView::MESSAGE_PREPARING_FOR_FIRMWARE_UPDATE));
}

TEST_F(Firmware, Above55PercentNoMainsRequestAndThePreparingMessageCloses)
{
    ServiceStandIn stovik(ipc::IPC_ORIGIN_SERVER_STOVIK);
    nivra_ui::BatteryStatusBuffer::getInstance()->setData(battery(56, false));
    // Shortened so that the message closes by itself well within the wait at the end of the test.
    nivra_ui::FirmwareUpdate::setPreparingMessageTimeout(300);
    // One screenshot stored: the deletion notice names it.
    root.writeFile(nivra::Common::SCREENSHOT_DIR + QStringLiteral("screenshot-2016-02-29_154448.png"), "png");
    QString notice;
    answerBoxes([&](InfoView* box) {
        if (box->getMessageId() == InfoView::MESSAGE_DATA_WILL_BE_DELETED)
            notice = box->getText();
        // This box is not expected at 56 percent. Should it appear, it is still answered, and the
        // comparison of `asked` shows it.
        if (box->getMessageId() == InfoView::MESSAGE_CONNECT_TO_MAINS)
            box->form().buttonF1->click();
        else
            box->form().buttonF4->click();
    });
    app->stovikRequests().doFirmwareUpdate(QStringLiteral("T4719_1.3"), QStringLiteral("T4719_1.4"));
    EXPECT_EQ((QList<int>{InfoView::MESSAGE_FIRMWARE_UPDATE, InfoView::MESSAGE_DATA_WILL_BE_DELETED}), asked);
    EXPECT_TRUE(notice.contains(QStringLiteral("version T4719_1.4 following item(s) will be deleted:\n"
                                               "• screen captures\nBe sure")))
        << notice.toStdString();
    ASSERT_TRUE(stovik.waitForRequest(ipc::IPC_MSG_INSTALL_FW, 1, 10000));
    // Must hold before the wait below, which would otherwise succeed at once for a message that
    // was not raised at all.
    ASSERT_TRUE(raised(InfoView::MESSAGE_PREPARING_FOR_FIRMWARE_UPDATE));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !raised(InfoView::MESSAGE_PREPARING_FOR_FIRMWARE_UPDATE); }, 10000));
}

} // namespace
