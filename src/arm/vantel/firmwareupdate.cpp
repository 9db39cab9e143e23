/*
 * Leads the user through a firmware update in two calls. The first shows the analysing screen and
 * asks for the firmware versions; the second, given both versions, puts the questions one after
 * the other and posts the install request. Each question is a modal box, and a refusal ends the
 * call with false before anything has been sent. Whether a session runs is checked in both calls,
 * as one may have started in between.
 */
#include "vantel/firmwareupdate.h"

#include "ipc/ipcclient.h"
#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "screens/usbplugin/usbpluginscreen.h"
#include "session/filedatastorage.h"
#include "system/backlightbutton.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/messagecatalogue.h"
#include "views/guibuffers.h"
#include "views/screenof.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <atomic>
#include <cstring>

namespace nivra_ui {

namespace {

std::atomic<int> s_preparingTimeoutMs{FirmwareUpdate::PREPARING_MESSAGE_TIMEOUT_MS};

// Starts from a full battery on external power. Without a battery buffer the update is therefore
// not held up by the power check.
nivra_system::BATTERY_STATUS batteryStatus()
{
    nivra_system::BATTERY_STATUS status{};
    status.capacityPercent = 100;
    status.onExternalPower = 1;
    thread::LockGuard guard(BatteryStatusBuffer::getClassLock());
    if (const BatteryStatusBuffer* buffer = BatteryStatusBuffer::getInstance())
        status = buffer->getData();
    return status;
}

// The texts belong to the translation context "MessageBox" and not to this class, so they must be
// looked up under that name.
QString messageBoxText(const char* source)
{
    return QCoreApplication::translate("MessageBox", source);
}

} // namespace

FirmwareUpdate::FirmwareUpdate() : QObject(nullptr), screenshotDir(nivra::Common::SCREENSHOT_DIR) { }

FirmwareUpdate::~FirmwareUpdate() = default;

void FirmwareUpdate::setPreparingMessageTimeout(int timeoutMs)
{
    s_preparingTimeoutMs = timeoutMs;
}

bool FirmwareUpdate::isSessionRunning() const
{
    thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
    const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance();
    return buffer && buffer->getData().isPendingOrActive();
}

bool FirmwareUpdate::hasSessions() const
{
    session::FileDataStorage storage;
    QList<QString> names;
    // Names that cannot be read count as no sessions, so the warning about deleted data then does
    // not list them.
    if (!storage.getSessionNames(names))
        return false;
    // The running session is kept by the update.
    return names.size() > (isSessionRunning() ? 1 : 0);
}

// Looks for files with the screenshot extension, through sysPath, so that the directory is also
// found when running off the instrument.
bool FirmwareUpdate::hasScreenshots() const
{
    const QDir directory(nivra::sysPath(screenshotDir));
    return !directory.entryList({QStringLiteral("*%1").arg(nivra::Common::SCREENSHOT_EXTENSION)}).isEmpty();
}

bool FirmwareUpdate::invokeUpdate(ipc::IpcClient& client)
{
    if (isSessionRunning()) {
        InfoView::execMessage(buildInfoMessage(InfoView::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION));
        return false;
    }
    FrontPanelManager* window = FrontPanelManager::getInstance();
    // The screen is put into its analysing state before the mode that displays it is requested, so
    // it does not come up with old content.
    screenOf<UsbPluginScreen>(*window)->showAnalyzing();
    window->wakeUpBacklight();
    window->requestInstrumentMode(FrontPanelManager::MODE_USB_PLUGIN);
    if (client.postRequest(ipc::IPC_MSG_GET_FW_INFO))
        return true;
    NLOG_ERROR(nivra::loggers::FIRMWARE_UPDATE, "Failed to request firmware versions.");
    // Without a request there will be no answer to replace the analysing screen, so it is taken
    // away here.
    window->closeUsbPluginScreen();
    return false;
}

bool FirmwareUpdate::doFirmwareUpdate(const QString& installedVersion, const QString& newVersion,
                                      ipc::IpcClient& client)
{
    FrontPanelManager* window = FrontPanelManager::getInstance();
    window->closeUsbPluginScreen();
    if (isSessionRunning()) {
        InfoView::execMessage(buildInfoMessage(InfoView::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION));
        return false;
    }
    // The first question names both versions. Nothing has been changed up to here, so a refusal
    // needs no clean-up.
    if (!InfoView::execMessage(
            formatInfoMessage(buildInfoMessage(InfoView::MESSAGE_FIRMWARE_UPDATE), {installedVersion, newVersion})))
        return false;

    const nivra_system::BATTERY_STATUS battery = batteryStatus();
    // The limit itself still counts as too low: 55 percent without external power brings up the
    // box, 56 percent does not.
    if (battery.capacityPercent <= BATTERY_THRESHOLD_PERCENT && !battery.onExternalPower) {
        // The next battery update on mains accepts the box by itself.
        QMetaObject::Connection watch;
        if (BatteryStatusBuffer* buffer = BatteryStatusBuffer::getInstance())
            watch = connect(buffer, &model::ModelBufferBase::updated, this, &FirmwareUpdate::checkPowerCordConnection);
        // The box is only shown when the connection exists, since that connection is what closes
        // it when the cord is plugged in.
        if (watch) {
            const bool onMains = InfoView::execMessage(buildInfoMessage(InfoView::MESSAGE_CONNECT_TO_MAINS));
            // The connection is needed only while the box is open. Left in place, it would run the
            // slot on each further battery update during the later questions.
            disconnect(watch);
            if (!onMains)
                return false;
        }
    }

    const bool sessions = hasSessions();
    const bool screenshots = hasScreenshots();
    // The question appears only if there is something to lose, and its list names just the kinds
    // of data that were found.
    if (sessions || screenshots) {
        QString items;
        if (sessions)
            items += messageBoxText("• logging sessions\n");
        if (screenshots)
            items += messageBoxText("• screen captures");
        if (!InfoView::execMessage(
                formatInfoMessage(buildInfoMessage(InfoView::MESSAGE_DATA_WILL_BE_DELETED), {newVersion, items})))
            return false;
    }

    char payload[INSTALL_PAYLOAD_SIZE] = {};
    const QByteArray version = newVersion.toLocal8Bit();
    // At most 63 of the 64 bytes are copied into the zeroed array, so the text always ends in a
    // NUL, even when a long version is cut off.
    std::memcpy(payload, version.constData(), static_cast<size_t>(qMin(version.size(), INSTALL_PAYLOAD_SIZE - 1)));
    if (!client.postRequest(ipc::IPC_MSG_INSTALL_FW, payload)) {
        NLOG_ERROR(nivra::loggers::FIRMWARE_UPDATE, "Failed to post IPC_MSG_INSTALL_FW message to stovik");
        return false;
    }
    // Outlives this dialogue: the install may never answer.
    QTimer::singleShot(s_preparingTimeoutMs.load(), window,
                       [] { InfoView::closeMessage(InfoView::MESSAGE_PREPARING_FOR_FIRMWARE_UPDATE); });
    // The timer above fires only from the event loop, so the message is queued before anything can
    // try to close it, even with a very short timeout.
    InfoView::queueMessage(buildInfoMessage(InfoView::MESSAGE_PREPARING_FOR_FIRMWARE_UPDATE));
    return true;
}

void FirmwareUpdate::closePreparingMessageBox()
{
    InfoView::closeMessage(InfoView::MESSAGE_PREPARING_FOR_FIRMWARE_UPDATE);
}

// Runs on each battery update while the mains box is open. Accepting the box has the same effect
// as the user's consent, and execMessage returns to the update.
void FirmwareUpdate::checkPowerCordConnection()
{
    if (batteryStatus().onExternalPower)
        FrontPanelManager::getInstance()->acceptModalInfoMessage(InfoView::MESSAGE_CONNECT_TO_MAINS);
}

} // namespace nivra_ui
