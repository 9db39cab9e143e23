/*
 * Plays the host that views expect, noting their calls in lists for the test to read and giving
 * the answers that the test has set. Message boxes and screen shots are only noted, but a modal
 * view really runs, so that call blocks until the view ends. The window and the live readings are
 * made on first use and kept.
 */
#include "support/recordingviewhost.h"

#include "model/history/sessionhistorybuffer.h"
#include "model/readings/energyreadings.h"
#include "views/baseview.h"

#include <QKeyEvent>

namespace nivra_test {

RecordingViewHost::RecordingViewHost() = default;

// The session history made here goes with the host: its task's worker
// thread, which reads below the test's root, is joined while that root is
// still the test's, and leaves nothing open behind the test.
RecordingViewHost::~RecordingViewHost()
{
    if (m_madeSessionHistory)
        model::SessionHistoryBuffer::BASE_InitSingletonT_OF_SessionHistoryBuffer::reset();
}

QWidget* RecordingViewHost::viewParent()
{
    if (!m_window) {
        m_window.reset(new QWidget);
        m_window->setFixedSize(480, 272);
    }
    return m_window.get();
}

void RecordingViewHost::attachView(nivra_ui::BaseView* view)
{
    attachedViews.append(view);
}

void RecordingViewHost::viewShown(QWidget* view)
{
    shownViews.append(view);
}

int RecordingViewHost::execModalView(nivra_ui::BaseView* view)
{
    modalViews.append(view);
    // Both come before exec(), which returns only once the view has closed.
    view->delayKeyInput();
    view->disableModeKeys();
    return view->exec();
}

void RecordingViewHost::handleKeyPressEvent(QKeyEvent* event)
{
    pressedKeys.append(event->key());
}

void RecordingViewHost::handleKeyReleaseEvent(QKeyEvent* event)
{
    releasedKeys.append(event->key());
}

void RecordingViewHost::requestInstrumentMode(MODE requested)
{
    requestedModes.append(requested);
    mode = requested;
}

model::SessionHistoryBuffer* RecordingViewHost::sessionHistory()
{
    // Asked before the next call, which makes the instance if there is none. A history that
    // already existed is left alone by the destructor.
    if (!model::SessionHistoryBuffer::getInstance())
        m_madeSessionHistory = true;
    return model::SessionHistoryBuffer::instanceOnFirstUse();
}

bool RecordingViewHost::execMessage(int id, const QStringList& arguments)
{
    execMessages.append(Message{id, arguments});
    return messageAnswer;
}

model::EnergyReadings& RecordingViewHost::getLiveEnergyReadings()
{
    if (!m_liveEnergy)
        m_liveEnergy.reset(new model::EnergyReadings);
    return *m_liveEnergy;
}

bool RecordingViewHost::createScreenShotFile(bool notifyUser)
{
    screenShots.append(notifyUser);
    return true;
}

bool RecordingViewHost::lockDevice(ipc::LOCK_DEVICE& record)
{
    // Stored before the result is filled in, so the list holds the request as it came. With `lock`
    // set and lockAnswer false, the result is 0 and the call returns false.
    lockRequests.append(record);
    record.result = (record.lock ? lockAnswer : unlockAnswer) ? 1 : 0;
    return record.result != 0;
}

void RecordingViewHost::onStatusBarClockTick(QObject* context, std::function<void()> slot)
{
    m_clockListeners.append({context, std::move(slot)});
}

void RecordingViewHost::onSessionRemovalFinished(QObject* context, std::function<void()> slot)
{
    m_removalListeners.append({context, std::move(slot)});
}

// Takes the list by value, so a slot that registers another listener does not disturb the loop;
// the newcomer is first called at the next announcement.
void RecordingViewHost::announce(Listeners listeners)
{
    for (const auto& listener : listeners) {
        if (listener.first)
            listener.second();
    }
}

void RecordingViewHost::refreshStatusBars()
{
    // The QPointer turns null when its view is destroyed, so views that are gone are skipped.
    for (const QPointer<nivra_ui::BaseView>& view : attachedViews) {
        if (view)
            view->updateStatusBar();
    }
}

} // namespace nivra_test
