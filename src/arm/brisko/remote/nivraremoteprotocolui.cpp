// The commands that drive the GUI as a person would (keys, touches, message
// boxes, screenshots, the buzzer) and the touch panel test.
#include "brisko/remote/nivraremoteprotocol.h"

#include "brisko/remote/remoteexchange.h"
#include "hal/nivra/hwabstractionlayer.h"
#include "ipc/defaultresponse.h"
#include "ipc/emulateevent.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"

#include <QMap>
#include <QMutex>

namespace remote {

namespace {

// The GUI turns a key or a touch into events of its own; it may be busy
// repainting, so its answers get longer than the usual wait.
constexpr int GUI_EVENT_WAIT_MS = 20000;
// For starting and stopping the calibration. command_QTP, which only reads data, keeps the usual
// REMOTE_WAIT_MS.
constexpr int TOUCH_CALIBRATION_WAIT_MS = 10000;

// The numbers travel in the type field of the emulated event and must stay equal to Qt's own
// values. command_EK3 does not use them: its caller gives the type as a number.
constexpr int16_t KEY_PRESS = 6; // QEvent::KeyPress
constexpr int16_t KEY_RELEASE = 7; // QEvent::KeyRelease
constexpr int16_t MOUSE_PRESS = 2; // QEvent::MouseButtonPress
constexpr int16_t MOUSE_RELEASE = 3; // QEvent::MouseButtonRelease

// Both name tables are filled through fillNameTablesOnce() and only read after that. command_EK
// and command_MSGBOX look names up without filling the tables themselves, so the filling has to
// come first; on an empty table every name is refused. The lookup is exact, so "f1" does not find
// "F1".
QMap<QString, quint32> g_keyNames;
// From a message's name to its position in the GUI's catalogue, counted from 0.
QMap<QString, qint32> g_messageBoxNames;

// Whether this program started the GUI's touch calibration: kept for the
// program's life, across remote sessions.
bool g_touchPanelTestRunning = false;

// Sends one request to the GUI and tells whether the GUI carried it out.
template <class Payload> bool guiDone(ipc::IpcClient* vantel, ipc::IPC_MSG id, const Payload& payload, int waitMs)
{
    ipc::DEFAULT_RESPONSE response;
    // The order matters: response holds an answer only once fetch() has succeeded. No client, no
    // answer in time, an answer of the wrong size and a status other than 0 all come out as the
    // same false.
    return fetch(vantel, id, payload, response, waitMs) && int16_t(response.status) == 0;
}

// Sends a single event, so a full keystroke takes two calls, KEY_PRESS and then KEY_RELEASE. The
// record starts out zeroed, so a field not set here goes out as 0.
bool emulateKey(ipc::IpcClient* vantel, int16_t type, quint32 key, quint32 modifiers)
{
    ipc::EMULATE_KEY_EVENT event = {};
    event.type = type;
    event.key = key;
    event.modifiers = modifiers;
    return guiDone(vantel, ipc::IPC_MSG_EMULATE_KEY, event, GUI_EVENT_WAIT_MS);
}

// The counterpart of emulateKey() for the touch panel. The coordinates are passed on without a
// range check, and no modifier key is held.
bool emulateTouch(ipc::IpcClient* vantel, int16_t type, qint32 x, qint32 y)
{
    ipc::EMULATE_TOUCH_EVENT event = {};
    event.type = type;
    event.x = x;
    event.y = y;
    event.modifiers = 0;
    return guiDone(vantel, ipc::IPC_MSG_EMULATE_TOUCH, event, GUI_EVENT_WAIT_MS);
}

// Called under the lock of fillNameTablesOnce(); it takes none itself. The key table is replaced
// as a whole, while the messages are inserted one by one with a running number.
void fillNameTables()
{
    g_keyNames = {
        {QStringLiteral("F1"), 0x01000030u},     {QStringLiteral("F2"), 0x01000031u},
        {QStringLiteral("F3"), 0x01000032u},     {QStringLiteral("F4"), 0x01000033u},
        {QStringLiteral("METER"), 0x01000034u},  {QStringLiteral("POWER"), 0x01000035u},
        {QStringLiteral("LOGGER"), 0x01000036u}, {QStringLiteral("BRIGHTNESS"), 0x01000038u},
        {QStringLiteral("SAVE"), 0x01000005u},   {QStringLiteral("RETURN"), 0x01000004u},
        {QStringLiteral("UP"), 0x01000013u},     {QStringLiteral("DOWN"), 0x01000015u},
        {QStringLiteral("MEMORY"), 0x01000037u},
    };
    // The GUI's catalogue in identifier order, spelled as PC tools send it.
    static const char* const MESSAGES[] = {
        "MESSAGE_MEAS_CONFIG_DURING_ACTIVE_SESSION",
        "MESSAGE_MEAS_CONFIG_PROBE_DIFFERENT_ABORT_SESSION",
        "MESSAGE_MEAS_CONFIG_NOMINAL_VOLTAGE_TOO_LOW",
        "MESSAGE_MEAS_CONFIG_NOMINAL_VOLTAGE_TOO_HIGH",
        "MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO",
        "MESSAGE_MEAS_CONFIG_PROBE_DISCONNECTED",
        "MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_LOW",
        "MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_HIGH",
        "MESSAGE_MEAS_CONFIG_CURRENT_RATIO_TOO_LOW",
        "MESSAGE_MEAS_CONFIG_CURRENT_RATIO_TOO_HIGH",
        "MESSAGE_INTRUMENT_CONFIG_AUX_RESISTOR_TOO_LOW",
        "MESSAGE_INTRUMENT_CONFIG_AUX_RESISTOR_TOO_HIGH",
        "MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_TOO_LOW",
        "MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_TOO_HIGH",
        "MESSAGE_INTRUMENT_CONFIG_AUX_OFFSET_TOO_LOW",
        "MESSAGE_INTRUMENT_CONFIG_AUX_OFFSET_TOO_HIGH",
        "MESSAGE_INTRUMENT_CONFIG_AUX_LOW_VALUE_TOO_LOW",
        "MESSAGE_INTRUMENT_CONFIG_AUX_LOW_VALUE_TOO_HIGH",
        "MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_VALUE_TOO_LOW",
        "MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_VALUE_TOO_HIGH",
        "MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_IS_NOT_VALID",
        "MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_LOW_VALUE_EQUAL",
        "MESSAGE_SESSION_CONFIG_SESSION_EXISTS",
        "MESSAGE_SESSION_CONFIG_FILENAME_NOT_VALID",
        "MESSAGE_SESSION_CONFIG_SELECTED_AVERAGE_INTERVAL_TOO_SHORT",
        "MESSAGE_SESSION_CONFIG_SELECTED_DURATION_TOO_LONG",
        "MESSAGE_SESSION_CONFIG_DURATION_TOO_SHORT",
        "MESSAGE_SESSION_CONFIG_DURATION_TOO_LONG",
        "MESSAGE_SESSION_CONFIG_START_TIME_ELAPSED",
        "MESSAGE_SESSION_CONFIG_END_TIME_NOT_VALID",
        "MESSAGE_RESET_TO_FACTORY_DEFAULTS",
        "MESSAGE_DELETE_LOGGING_SESSION",
        "MESSAGE_DELETE_ALL_LOGGING_SESSIONS",
        "MESSAGE_DELETE_SELECTED_SCREENSHOT",
        "MESSAGE_DELETE_ALL_SCREENSHOTS",
        "MESSAGE_DELETE_ALL_BUT_ACTIVE_LOGGING_SESSIONS",
        "MESSAGE_DELETE_ACTIVE_SESSION",
        "MESSAGE_STOPPING_ACTIVE_SESSION",
        "MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION",
        "MESSAGE_VIEW_ONLY_ACTIVE_LOGGING_SESSION_INFO",
        "MESSAGE_NO_USB_ACTION_AVAILABLE",
        "MESSAGE_USB_STORAGE_NOT_MOUNTABLE",
        "MESSAGE_USB_STORAGE_COPYING_FAILURE",
        "MESSAGE_FIRMWARE_UPDATE",
        "MESSAGE_CONNECT_TO_MAINS",
        "MESSAGE_DATA_WILL_BE_DELETED",
        "MESSAGE_FIRMWARE_UPDATE_FAILURE",
        "MESSAGE_PREPARING_FOR_FIRMWARE_UPDATE",
        "MESSAGE_POWER_OFF_DURING_ACTIVE_LOGGING_SESSION",
        "MESSAGE_DISK_FULL_SESSION_STOPPED",
        "MESSAGE_DISK_FULL_SESSION_NOT_STARTED",
        "MESSAGE_SCREENSHOT_NOT_SAVED",
        "MESSAGE_NO_POWER_VALUES_AVAILABLE",
        "MESSAGE_INTERNAL_ERROR",
        "MESSAGE_DSP_DATE_TIME_IS_INVALID",
        "MESSAGE_BATTERY_NOT_DETECTED",
        "MESSAGE_BATTERY_LOW",
    };
    // Catches an entry added or lost, but not two that changed places. A swap would still build,
    // and MSGBOX would then open the wrong box.
    static_assert(sizeof(MESSAGES) / sizeof(MESSAGES[0]) == 57, "the GUI's catalogue has 57 messages");
    // The position in MESSAGES is the identifier the GUI gets:
    // MESSAGE_MEAS_CONFIG_DURING_ACTIVE_SESSION is 0 and the last one, MESSAGE_BATTERY_LOW, is 56.
    // A new message therefore belongs at the place it has in the GUI's catalogue.
    qint32 id = 0;
    for (const char* name : MESSAGES)
        g_messageBoxNames.insert(QString::fromLatin1(name), id++);
}

} // namespace

// May be called any number of times and from several threads. The flag is set after the filling
// and under the same lock, so a second caller waits until the tables are complete and then returns
// at once.
void NivraRemoteProtocol::fillNameTablesOnce()
{
    static QMutex mutex;
    static bool filled = false;
    QMutexLocker locker(&mutex);
    if (filled)
        return;
    fillNameTables();
    filled = true;
}

// Fills the tables if need be. QMap gives its keys sorted, so the list starts with BRIGHTNESS and
// DOWN, not in the order of the table.
QStringList NivraRemoteProtocol::keyNames()
{
    fillNameTablesOnce();
    return g_keyNames.keys();
}

// Turns a key's name into its code and plays a press and a release without modifiers. Each of the
// two may wait up to GUI_EVENT_WAIT_MS, so a slow GUI can hold the command for about 40 seconds.
ACK_CODE NivraRemoteProtocol::command_EK(QStringList arguments, QByteArray&, RemoteProtocol*, ipc::IpcClient* vantel,
                                         ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    QString name;
    getArgument(arguments, 0, name);
    const auto key = g_keyNames.constFind(name);
    // An unknown name is refused before anything is sent to the GUI.
    if (key == g_keyNames.constEnd())
        return ACK_FAILED;
    // A press the GUI refused is not followed by a release.
    return emulateKey(vantel, KEY_PRESS, key.value(), 0) && emulateKey(vantel, KEY_RELEASE, key.value(), 0)
               ? ACK_OK
               : ACK_FAILED;
}

// The raw form of EK: one event with type, key code and modifiers as given, none of them checked
// against the name table. A whole keystroke takes two commands, one of type 6 and one of type 7.
ACK_CODE NivraRemoteProtocol::command_EK3(QStringList arguments, QByteArray&, RemoteProtocol*, ipc::IpcClient* vantel,
                                          ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    qint16 type = 0;
    quint32 key = 0;
    quint32 modifiers = 0;
    getArgument(arguments, 0, type);
    getArgument(arguments, 1, key);
    getArgument(arguments, 2, modifiers);
    return emulateKey(vantel, type, key, modifiers) ? ACK_OK : ACK_FAILED;
}

// A tap: press and release at the same point. As with EK, && leaves out the release when the GUI
// did not carry out the press.
ACK_CODE NivraRemoteProtocol::command_EM(QStringList arguments, QByteArray&, RemoteProtocol*, ipc::IpcClient* vantel,
                                         ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    qint32 x = 0;
    qint32 y = 0;
    getArgument(arguments, 0, x);
    getArgument(arguments, 1, y);
    return emulateTouch(vantel, MOUSE_PRESS, x, y) && emulateTouch(vantel, MOUSE_RELEASE, x, y) ? ACK_OK : ACK_FAILED;
}

ACK_CODE NivraRemoteProtocol::command_MSGBOX(QStringList arguments, QByteArray&, RemoteProtocol*,
                                             ipc::IpcClient* vantel, ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    QString name;
    getArgument(arguments, 0, name);
    const auto message = g_messageBoxNames.constFind(name);
    if (message == g_messageBoxNames.constEnd())
        return ACK_FAILED;
    // The GUI gets the bare 32-bit identifier as payload, 56 for MESSAGE_BATTERY_LOW. The copy
    // also fixes the type that decides how many bytes are sent.
    const qint32 id = message.value();
    return guiDone(vantel, ipc::IPC_MSG_EMULATE_MESSAGE_BOX, id, REMOTE_WAIT_MS) ? ACK_OK : ACK_FAILED;
}

ACK_CODE NivraRemoteProtocol::command_MSCREEN(QStringList, QByteArray&, RemoteProtocol*, ipc::IpcClient* vantel,
                                              ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    // The GUI answers once the file is written; its status is not read.
    ipc::DEFAULT_RESPONSE response;
    return fetch(vantel, ipc::IPC_MSG_MAKE_SCREEN_SHOT, response, GUI_EVENT_WAIT_MS) ? ACK_OK : ACK_FAILED;
}

ACK_CODE NivraRemoteProtocol::command_QSCREEN(QStringList, QByteArray&, RemoteProtocol*, ipc::IpcClient*,
                                              ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    return ACK_FAILED;
}

ACK_CODE NivraRemoteProtocol::command_BEEP(QStringList, QByteArray&, RemoteProtocol*, ipc::IpcClient*, ipc::IpcClient*,
                                           ipc::IpcClient*, ipc::IpcClient*)
{
    // Played by this program through the hardware layer, without the GUI. The call gives no result
    // to check, so the command is acknowledged in any case.
    hal::HwAbstractionLayer::getInstance()->playLongBeep();
    return ACK_OK;
}

// Starts the touch calibration in the GUI and opens the span in which LTPCM and QTP are accepted.
// While the flag is set, a second start is refused here without asking the GUI.
ACK_CODE NivraRemoteProtocol::command_ETPCM(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient* vantel,
                                            ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    if (g_touchPanelTestRunning) {
        NLOG_INFO(nivra::loggers::REMOTE, "ETPCM test is running ... ");
        return ACK_FAILED;
    }
    ipc::DEFAULT_RESPONSE response;
    if (!fetch(vantel, ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION, response, TOUCH_CALIBRATION_WAIT_MS))
        return ACK_FAILED;
    const int16_t status = int16_t(response.status);
    // Appended before it is judged, so a refusal by the GUI also carries its status in the reply.
    // When no answer comes, the reply stays empty.
    appendReplyData(qint32(status), reply);
    if (status != 0) {
        // The GUI showed its calibration already: someone else started it.
        NLOG_INFO(nivra::loggers::REMOTE, "ETPCM test running ... ");
        return ACK_FAILED;
    }
    NLOG_INFO(nivra::loggers::REMOTE, "ETPCM command finished : ");
    // Set only after the GUI reported status 0. After a refusal or a timeout it stays false, so
    // LTPCM cannot stop a calibration that this program did not start.
    g_touchPanelTestRunning = true;
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_LTPCM(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient* vantel,
                                            ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    if (!g_touchPanelTestRunning) {
        NLOG_INFO(nivra::loggers::REMOTE, "ETPCM test is NOT running ... ");
        return ACK_FAILED;
    }
    ipc::DEFAULT_RESPONSE response;
    // Without an answer the flag stays set, so LTPCM can be sent again; clearing it earlier would
    // make the next try fail at the check above.
    if (!fetch(vantel, ipc::IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION, response, TOUCH_CALIBRATION_WAIT_MS))
        return ACK_FAILED;
    // Unlike in ETPCM, the status is only passed on. Any answer ends the test for this program,
    // and ETPCM is accepted again.
    appendReplyData(qint32(int16_t(response.status)), reply);
    NLOG_INFO(nivra::loggers::REMOTE, "LTPCM command finished : ");
    g_touchPanelTestRunning = false;
    return ACK_OK;
}

// Reads the calibration data as text, and only between a successful ETPCM and the LTPCM that ends
// it. Reading leaves the flag alone, so it can be repeated.
ACK_CODE NivraRemoteProtocol::command_QTP(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient* vantel,
                                          ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    if (!g_touchPanelTestRunning) {
        NLOG_INFO(nivra::loggers::REMOTE, "ETPCM test is NOT running ... ");
        return ACK_FAILED;
    }
    QString calibration;
    // exchange() also checks that there is a client, so it has to stand first: the right side uses
    // vantel without a test of its own. The answer is taken as a serialized string because fetch()
    // accepts only a record of fixed size.
    if (!exchange(vantel, ipc::IPC_MSG_GET_TOUCH_SCREEN_CALIBRATION_DATA) ||
        !vantel->getSynchronousResponseSerializedData(calibration))
        return ACK_FAILED;
    appendReplyData(calibration, reply);
    NLOG_INFO(nivra::loggers::REMOTE, "Calibration Data : " << calibration);
    return ACK_OK;
}

} // namespace remote
