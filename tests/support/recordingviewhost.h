#pragma once

// A view host that stands for the GUI core in a view's, page's or
// keyboard's test: it records what the view asks of it and answers message
// boxes as the test says, so the test needs neither main window nor
// application object.

#include "ipc/lockdevice.h"
#include "views/viewhost.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace nivra_test {

class RecordingViewHost : public nivra_ui::ViewHost
{
public:
    struct Message
    {
        int id;
        QStringList arguments;
    };

    RecordingViewHost();
    ~RecordingViewHost() override;

    // Made on first use: the host may exist before the application.
    QWidget* viewParent() override;
    void attachView(nivra_ui::BaseView* view) override;
    void viewShown(QWidget* view) override;
    void modalViewClosed() override { ++modalViewsClosed; }
    // Runs the view's own modal loop, as the main window does, without
    // hiding anything.
    int execModalView(nivra_ui::BaseView* view) override;
    void handleKeyPressEvent(QKeyEvent* event) override;
    void handleKeyReleaseEvent(QKeyEvent* event) override;
    void requestInstrumentMode(MODE mode) override;
    MODE getMode() const override { return mode; }
    void closeUsbPluginScreen() override { ++usbPluginScreenClosings; }
    void closeUiLockScreen() override { ++uiLockScreenClosings; }
    bool createScreenShotFile(bool notifyUser) override;
    bool execMessage(int id, const QStringList& arguments) override;
    void queueMessage(int id) override { queuedMessages.append(id); }
    void closeMessage(int id) override { closedMessages.append(id); }
    void wakeUpBacklight() override { ++wakeUps; }
    model::EnergyReadings& getLiveEnergyReadings() override;
    void resetLiveTrendBufferAndEnergy() override { ++liveResets; }
    nivra_ui::MeltraRequests* meltraRequests() override { return meltra; }
    nivra_ui::StovikRequests* stovikRequests() override { return stovik; }
    nivra_ui::VoltisRequests* voltisRequests() override { return voltis; }
    // Made on first use, as the GUI core makes it, and then removed with
    // the host.
    model::SessionHistoryBuffer* sessionHistory() override;
    nivra_ui::TouchPanel* touchPanel() override { return panel; }
    // Records each request as sent and answers it with `lockAnswer` for a
    // lock and `unlockAnswer` for a release.
    bool lockDevice(ipc::LOCK_DEVICE& record) override;
    void openScreenPage(MODE screen, int page) override { openedPages.append({screen, page}); }
    void onStatusBarClockTick(QObject* context, std::function<void()> slot) override;
    void onSessionRemovalFinished(QObject* context, std::function<void()> slot) override;
    QString serialNumber() const override { return serial; }

    // Runs what followed the status bar's clock, or a finished session
    // removal, for the listeners still alive.
    void tickStatusBarClock() { announce(m_clockListeners); }
    void finishSessionRemoval() { announce(m_removalListeners); }

    // Sends the host's status-bar refresh to every attached view.
    void refreshStatusBars();

    MODE mode = MODE_NONE;
    QList<MODE> requestedModes;
    QList<Message> execMessages;
    // What the next blocking message box answers.
    bool messageAnswer = false;
    QList<int> queuedMessages;
    QList<int> closedMessages;
    QList<int> pressedKeys;
    QList<int> releasedKeys;
    QList<QPointer<QWidget>> shownViews;
    QList<QPointer<nivra_ui::BaseView>> attachedViews;
    QList<QPointer<nivra_ui::BaseView>> modalViews;
    int modalViewsClosed = 0;
    int usbPluginScreenClosings = 0;
    int uiLockScreenClosings = 0;
    // The notice flag of each screenshot asked for.
    QList<bool> screenShots;
    int wakeUps = 0;
    int liveResets = 0;
    // The requests a test hands in (recording stand-ins of its own); none
    // by default, as where no application runs.
    nivra_ui::MeltraRequests* meltra = nullptr;
    nivra_ui::StovikRequests* stovik = nullptr;
    nivra_ui::VoltisRequests* voltis = nullptr;
    // The panel a test hands in; none by default.
    nivra_ui::TouchPanel* panel = nullptr;
    QList<ipc::LOCK_DEVICE> lockRequests;
    bool lockAnswer = true;
    bool unlockAnswer = true;
    QList<QPair<MODE, int>> openedPages;
    QString serial;

private:
    bool m_madeSessionHistory = false;
    using Listeners = QList<QPair<QPointer<QObject>, std::function<void()>>>;
    static void announce(Listeners listeners);

    Listeners m_clockListeners;
    Listeners m_removalListeners;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<model::EnergyReadings> m_liveEnergy;
};

} // namespace nivra_test
