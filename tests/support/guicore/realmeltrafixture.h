#pragma once

#include "support/instrumentrig.h"
#include "support/scopedstate.h"
#include "support/vantelrequester.h"
#include "vantel/nivracoreapplication.h"

#include <QEvent>
#include <QList>
#include <QPoint>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace nivra_ui {
class FrontPanelManager;
}
namespace session {
class LoggingSession;
}

namespace nivra_test {

// Whether `mode` is one that the mode key `key` opens, as the GUI answers
// it (InstrumentMode::isModeOfKey): the logger key opens the set-up or the
// view, the memory key the memory or its settings.
bool isModeOfKey(int key, int mode);

// meltra's view of the active session, once no change sent from here
// waits for its answer.
bool activeSessionIs(const std::function<bool(const session::LoggingSession&)>& holds);
bool waitForActiveSession(const std::function<bool(const session::LoggingSession&)>& holds, int timeoutMs = 30000);

// The application object for a test on the real meltra and the board
// simulator: memory limits lifted so that sessions are accepted; after each
// test the rig's programs are stopped before the application goes.
class RealMeltraFixture : public ::testing::Test
{
protected:
    // `programName` is the application's argv[0].
    explicit RealMeltraFixture(const char* programName);

    void SetUp() override;
    void TearDown() override;

    // Which message boxes answerMessageBoxes() leaves alone.
    enum class SharedInfoView { ANSWERED, LEFT_OPEN };
    // From now on every message box that opens in `window` is answered with
    // its right-hand key, and its message id is kept in `asked`.
    void answerMessageBoxes(SharedInfoView shared);
    // A front-panel key pressed and released, once the main window and its
    // screen take keys again: it goes to the focus widget, as the panel's
    // keys and the remote line's do.
    void pressKey(Qt::Key key);
    // The same through the remote line's EK, the way brisko's remote side
    // sends a key; false when vantel refused it (no widget had the keyboard
    // focus to take it).
    bool pressRemoteKey(Qt::Key key);
    // A touch of the instrument's screen at `at` through the remote line,
    // which also gives the widget there the keyboard focus; false when
    // vantel refused it (no widget there).
    bool touchRemotely(const QPoint& at);
    // Whether the main window comes to a mode that the mode key `key` opens
    // (isModeOfKey), its screen shown.
    bool reachesModeOf(Qt::Key key);
    // Enter on a row that opens a keyboard view or message box, which F1
    // leaves at once from inside its own event loop. Returns once the row's
    // screen is back, before any further pass of the event loop: what the
    // remote line's next key would meet there. False when nothing opened.
    bool enterAndCancel();
    // Until the window system has caught up with the screen shown now and
    // it takes keys, as a user's finger is slower; false when it never did.
    bool screenTakesKeys();
    // meltra records a session of 1 s trend records, started now, as if
    // the GUI had never been asked; with `records` it is stopped once that
    // many are stored.
    void recordSession(const QString& name, int records);

    ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES", "0"};
    ScopedEnv room{"NIVRA_DATA_FREE_BYTES", "100000000000"};
    InstrumentRig rig;
    std::unique_ptr<nivra_ui::NivraCoreApplication> app;
    nivra_ui::FrontPanelManager* window = nullptr;
    QTimer poll;
    QList<int> asked;

private:
    // Until the main window and its screen take keys again.
    void waitForKeyInput();
    // One request per event type, as the remote line sends them.
    template <class Event>
    bool sendRemotely(ipc::IPC_MSG id, std::initializer_list<QEvent::Type> types,
                      const std::function<void(Event&)>& fill);

    std::unique_ptr<VantelRequester> m_remote;
    QByteArray m_name;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
};

} // namespace nivra_test
