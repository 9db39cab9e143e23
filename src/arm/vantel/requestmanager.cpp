/*
 * Carries out requests that arrive over IPC and replies to their senders. carryOut picks the
 * action by message id and hands it to the front panel window, the application object or one of
 * the two emulation methods. Replies go through the IPC server with the origin and id of the
 * request, mostly as a plain status from answer, in some cases as a data record. Emulated keys and
 * clicks are posted to the Qt event queue, so their status tells that the event was queued, not
 * what it led to.
 */
#include "vantel/requestmanager.h"

#include "ipc/defaultresponse.h"
#include "ipc/emulateevent.h"
#include "ipc/filecopyprogress.h"
#include "ipc/ipcserver.h"
#include "ipc/lockdevice.h"
#include "nivra/logging.h"
#include "screens/memory/memoryscreen.h"
#include "screens/memory/touchscreencalibrationpage.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/messagecatalogue.h"
#include "vantel/nivracoreapplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace nivra_ui {

namespace {

constexpr uint16_t DONE = 0;
constexpr uint16_t REFUSED = 1;

// The range test relies on Qt numbering the function keys consecutively: F1 and F9 are both
// accepted, F10 is not.
bool isFrontPanelKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down ||
           (key >= Qt::Key_F1 && key <= Qt::Key_F9);
}

FrontPanelManager* window()
{
    return FrontPanelManager::getInstance();
}

} // namespace

RequestManager::RequestManager() : RequestQueue(nivra::loggers::NIVRA_UI, Postponing::Logged) { }

RequestManager::~RequestManager() = default;

// Origin and id are copied from the request so that the reply can be matched to it. Without a
// server instance the status is dropped.
void RequestManager::answer(const ipc::IpcMessage& request, uint16_t status)
{
    ipc::DEFAULT_RESPONSE response{status};
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
        server->sendResponse(request.getOrigin(), request.getId(), response);
}

void RequestManager::carryOut(const ipc::IpcMessage& request)
{
    NivraCoreApplication* app = NivraCoreApplication::instance();
    switch (request.getId()) {
    case ipc::IPC_MSG_RESET_STATE: {
        {
            // The lock covers both the lookup of the memory screen and the use of the pointer. The
            // inner block releases it before the mode change is requested.
            thread::LockGuard guard(MemoryScreen::getClassLock());
            if (MemoryScreen* memory = MemoryScreen::getInstance())
                memory->setSettingsSequence(false);
        }
        window()->requestInstrumentMode(FrontPanelManager::MODE_METER);
        answer(request, DONE);
        break;
    }
    case ipc::IPC_MSG_EMULATE_KEY:
        answer(request, static_cast<uint16_t>(emulateKey(request)));
        break;
    case ipc::IPC_MSG_EMULATE_TOUCH:
        answer(request, static_cast<uint16_t>(emulateTouch(request)));
        break;
    case ipc::IPC_MSG_EMULATE_MESSAGE_BOX: {
        int32_t id = 0;
        if (!request.readRecord(id))
            break;
        InfoView::showEmulatedMessage(buildInfoMessage(static_cast<InfoView::MESSAGE>(id)));
        answer(request, DONE);
        break;
    }
    case ipc::IPC_MSG_GET_SCREEN_SHOT:
        answer(request, DONE);
        break;
    case ipc::IPC_MSG_MAKE_SCREEN_SHOT:
        // The requester learns when no file was written.
        answer(request, window()->createScreenShotFile(false) ? DONE : REFUSED);
        break;
    case ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION:
        // Calibration can be started only while it is not already the current mode; the stop
        // request below has the opposite condition.
        if (window()->getMode() == FrontPanelManager::MODE_TOUCH_CALIBRATION) {
            answer(request, REFUSED);
        } else {
            window()->requestInstrumentMode(FrontPanelManager::MODE_TOUCH_CALIBRATION);
            answer(request, DONE);
        }
        break;
    case ipc::IPC_MSG_GET_TOUCH_SCREEN_CALIBRATION_DATA:
        // The calibration data itself is the reply here, so no separate status is sent.
        if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
            server->sendResponseSerialized(request.getOrigin(), request.getId(),
                                           TouchScreenCalibrationPage::getCalibrationData());
        break;
    case ipc::IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION:
        if (window()->getMode() == FrontPanelManager::MODE_TOUCH_CALIBRATION) {
            window()->requestInstrumentMode(FrontPanelManager::MODE_METER);
            answer(request, DONE);
        } else {
            answer(request, REFUSED);
        }
        break;
    case ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY: {
        ipc::FILE_COPY_PROGRESS progress{};
        if (!request.readRecord(progress) || !app)
            break;
        // The status carries the result of fileCopyProgress, with true sent as 1 and false as 0.
        answer(request, app->fileCopyProgress(progress) ? 1 : 0);
        break;
    }
    case ipc::IPC_MSG_UNLOCK_USER_INTERFACE:
        if (app)
            app->unlockUserInterface();
        answer(request, DONE);
        break;
    case ipc::IPC_MSG_LOCK_DEVICE: {
        ipc::LOCK_DEVICE record{};
        if (!request.readRecord(record) || !app)
            break;
        // A refused lock is logged, and the record is still sent back as the reply.
        if (!app->lockDevice(record))
            NLOG_WARN(nivra::loggers::NIVRA_UI, "Locking request failed!");
        if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
            server->sendResponse(request.getOrigin(), request.getId(), record);
        break;
    }
    default:
        break;
    }
}

// Checks type, key and modifiers one after the other and refuses only at the end, so one bad
// request can log several errors. The key goes to whichever widget has the focus; with none it is
// refused.
int RequestManager::emulateKey(const ipc::IpcMessage& request)
{
    ipc::EMULATE_KEY_EVENT data{};
    if (!request.readRecord(data))
        return REFUSED;
    QWidget* focus = QApplication::focusWidget();
    int type = data.type;
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "Invalid key type recevied." << type);
        // Zero marks the type as invalid, which lets the remaining checks run before the request
        // is refused.
        type = 0;
    }
    const int received = static_cast<int>(data.key);
    if (received == Qt::Key_unknown)
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "Invalid key code recevied." << received);
    // Keys outside the front panel set are turned into Key_unknown: Key_F3 stays as it is, while
    // Key_A is refused below without a log entry of its own.
    const int key = isFrontPanelKey(received) ? received : Qt::Key_unknown;
    if (data.modifiers != 0)
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "Invalid key modifier recevied." << data.modifiers);
    if (key == Qt::Key_unknown || type == 0 || data.modifiers != 0 || !focus)
        return REFUSED;
    // The event must be on the heap, because postEvent takes ownership and Qt deletes it after
    // delivery.
    QCoreApplication::postEvent(
        focus, new QKeyEvent(static_cast<QEvent::Type>(type), key, Qt::NoModifier, QString(), false, 1));
    return DONE;
}

int RequestManager::emulateTouch(const ipc::IpcMessage& request)
{
    ipc::EMULATE_TOUCH_EVENT data{};
    if (!request.readRecord(data))
        return REFUSED;
    // The point is on the instrument's screen, which on a VNC screen with
    // the drawn front panel sits inside the panel, not at its corner.
    QPoint point(data.x, data.y);
    if (const FrontPanelManager* window = FrontPanelManager::getInstance())
        point = window->mapToGlobal(point);
    // widgetAt expects global coordinates, hence the mapping above. It returns null where the
    // application has no widget, and the touch is then refused.
    QWidget* widget = QApplication::widgetAt(point);
    // Releases count as well as presses; other event types, such as moves, are refused.
    const bool press = data.type == QEvent::MouseButtonPress || data.type == QEvent::MouseButtonRelease;
    if (data.modifiers != 0 || !widget || !press) {
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "No Widget is present at x:" << data.x << " y:" << data.y);
        return REFUSED;
    }
    // The exact class name is compared, so a subclass with its own Q_OBJECT macro does not match
    // its base here.
    const QByteArray className = widget->metaObject()->className();
    if (className == "QScrollBar") {
        // A scroll bar is not clicked: its list goes to its first element.
        auto* scrollBar = qobject_cast<QScrollBar*>(widget);
        if (!scrollBar) {
            NLOG_ERROR(nivra::loggers::NIVRA_UI, "Failed to select first element of the List box");
            return REFUSED;
        }
        scrollBar->setValue(0);
        return DONE;
    }
    // For a plain QWidget the position is computed from the received coordinates, not the mapped
    // ones: x 100 and y 200 give (92, 145). Other classes get their own top left corner.
    const QPointF position = className == "QWidget" ? QPointF(data.x - 8, data.y - 55) : QPointF(0, 0);
    QCoreApplication::postEvent(widget, new QMouseEvent(static_cast<QEvent::Type>(data.type), position, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::KeyboardModifiers(data.modifiers)));
    // emulateKey posts to the focus widget, so moving the focus here directs later emulated keys
    // to the touched widget. A scroll bar has already returned above and does not take the focus.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setFocus(Qt::MouseFocusReason);
    return DONE;
}

} // namespace nivra_ui
