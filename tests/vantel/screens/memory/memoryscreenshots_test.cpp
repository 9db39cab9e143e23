// The screenshot list in the GUI core: what the main window writes is
// listed and previewed behind the memory screen's key, a device lock held
// by another program (through the real lock client) refuses deleting with
// a warning and a double beep, and once it is free "Delete All" empties
// the directory.
#include "support/guicorefixture.h"

#include "ipc/devicelockclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "ipc/ipcendpoints.h"
#include "screens/memory/memoryscreen.h"
#include "support/logcapture.h"
#include "support/vantelstandin.h"
#include "vantel/infoview.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <memory>

using nivra_test::GuiCore;
using nivra_ui::FrontPanelManager;
using nivra_ui::MemoryScreen;

namespace {

class ScreenshotsInMemory : public GuiCore
{
protected:
    void SetUp() override
    {
        GuiCore::SetUp();
        // As the USB stick service holds it: served by this thread's event
        // loop while the lock client waits in a worker.
        other = std::make_unique<ipc::IpcClient>(false);
        other->connectToServer(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO,
                               ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VANTEL).c_str(),
                               ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_VANTEL).c_str(),
                               ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VANTEL).c_str());
        timeouts = std::make_unique<ipc::IpcClientTimeoutHandler>(other.get());
        lockClient = std::make_unique<ipc::DeviceLockClient>(timeouts.get());
        // Every message box is confirmed with its right-hand key.
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<nivra_ui::InfoView*>(window->getCurrentView());
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            asked.append(box->getMessageId());
            box->form().buttonF4->click();
        });
        poll.start(10);
    }
    void TearDown() override
    {
        poll.stop();
        lockClient.reset();
        timeouts.reset();
        other.reset();
        GuiCore::TearDown();
    }

    ipc::LOCK_RESULT otherLock(bool take)
    {
        ipc::LOCK_RESULT result = ipc::LOCK_RESULT_FAILED;
        nivra_test::runInWorker([&] {
            result = take ? lockClient->lock(ipc::LOCK_TYPE_WITHOUT_SCREEN, QStringLiteral("USB Stick Copy"))
                          : lockClient->unlock(QStringLiteral("USB Stick Copy"));
        });
        return result;
    }
    void openScreenshots()
    {
        window->requestInstrumentMode(FrontPanelManager::MODE_MEMORY);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return MemoryScreen::getInstance() && MemoryScreen::getInstance()->isVisible(); }, 10000));
        screen = MemoryScreen::getInstance();
        ASSERT_EQ(QStringLiteral("Screen\nCaptures"), softKey("buttonF2"));
        tapOnScreen(Qt::Key_F2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->getPage() == MemoryScreen::PAGE_SCREENSHOTS; }, 10000));
    }
    QString softKey(const char* name) const
    {
        return screen->findChild<QPushButton*>(QString::fromLatin1(name))->text();
    }
    QStringList softKeys() const
    {
        return {softKey("buttonF1"), softKey("buttonF2"), softKey("buttonF3"), softKey("buttonF4")};
    }
    QListWidget* list() const { return screen->findChild<QListWidget*>(QStringLiteral("listScreens")); }
    QStringList shown() const
    {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row)
            texts << list()->item(row)->text();
        return texts;
    }
    QStringList files() const { return QDir(screenshotDirectory()).entryList(QDir::Files, QDir::Name); }
    // Presses a soft key of the memory screen and waits for the box it
    // asks with to be answered.
    void pressAndConfirm(int key, int message)
    {
        const int before = asked.size();
        // A soft key's release holds the screen's keys back a moment.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isKeyInputDisabled(); }, 5000));
        tapOnScreen(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() > before; }, 10000));
        EXPECT_EQ(message, asked.last());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->getCurrentView() == screen; }, 10000));
    }

    std::unique_ptr<ipc::IpcClient> other;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> timeouts;
    std::unique_ptr<ipc::DeviceLockClient> lockClient;
    QTimer poll;
    QList<int> asked;
    MemoryScreen* screen = nullptr;
};

TEST_F(ScreenshotsInMemory, TheWindowsScreenshotsAreListedPreviewedAndDeletedOnlyWhileTheDeviceIsFree)
{
    ASSERT_TRUE(window->createScreenShotFile(false));
    ASSERT_EQ(1, screenshots().size());
    const QString taken = screenshots().first();
    root.writeFile(nivra::Common::SCREENSHOT_DIR + "notes.txt", "kept beside the pictures");
    ASSERT_NO_FATAL_FAILURE(openScreenshots());

    QString name = taken;
    name.remove(QStringLiteral("screenshot-")).remove(QStringLiteral(".png"));
    EXPECT_EQ(QStringList({name}), shown());
    const QPixmap preview = screen->findChild<QLabel*>(QStringLiteral("labelScreenPreview"))->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(QSize(480, 272), preview.size());
    EXPECT_EQ(QStringList({"Delete", "Delete All", "Save All\nto USB", "Back"}), softKeys());

    // Another program holds the device: nothing goes, one double beep (the
    // buzzer's set-up tone and its two tones).
    ASSERT_EQ(ipc::LOCK_RESULT_LOCKED_BY_ME, otherLock(true));
    {
        nivra_test::LogCapture log;
        const int beepsBefore = beeps();
        ASSERT_NO_FATAL_FAILURE(pressAndConfirm(Qt::Key_F2, nivra_ui::InfoMessageIds::MESSAGE_DELETE_ALL_SCREENSHOTS));
        EXPECT_EQ(1, log.count(QStringLiteral("memory_screen_logger"), QStringLiteral("WARN"),
                               QStringLiteral("Failed to lock device for deleting all screenshots")))
            << log.dump();
        EXPECT_EQ(beepsBefore + 3, beeps());
        EXPECT_EQ(QStringList({"notes.txt", taken}), files());
        EXPECT_EQ(QStringList({name}), shown());

        ASSERT_NO_FATAL_FAILURE(
            pressAndConfirm(Qt::Key_F1, nivra_ui::InfoMessageIds::MESSAGE_DELETE_SELECTED_SCREENSHOT));
        EXPECT_EQ(1, log.count(QStringLiteral("memory_screen_logger"), QStringLiteral("WARN"),
                               QStringLiteral("Failed to lock device for deleting selected screenshot")))
            << log.dump();
        EXPECT_EQ(beepsBefore + 6, beeps());
        EXPECT_EQ(QStringList({"notes.txt", taken}), files());
    }
    ASSERT_EQ(ipc::LOCK_RESULT_UNLOCKED, otherLock(false));

    // Free again: every file goes, the other text too, and only "Back" is
    // left to offer.
    ASSERT_NO_FATAL_FAILURE(pressAndConfirm(Qt::Key_F2, nivra_ui::InfoMessageIds::MESSAGE_DELETE_ALL_SCREENSHOTS));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());
    EXPECT_FALSE(app->isDeviceLocked());
}

} // namespace
