/*
 * Turns the device lock's calls into actions on the one lock screen: a lock opens it, a copy
 * record fills it and an unlock closes it after a delay. Opening goes through the front panel
 * manager, while the unlock and the cancel query look up an instance that may exist already, under
 * its class lock, and do nothing or answer false when there is none. No state is kept here.
 */
#include "vantel/graphicaluserinterfacelock.h"

#include "ipc/filecopyprogress.h"
#include "nivra/logging.h"
#include "screens/uilock/uilockscreen.h"
#include "vantel/frontpanelmanager.h"
#include "views/screenof.h"

#include <QString>

namespace nivra_ui {

namespace {

UiLockScreen* lockScreen()
{
    return screenOf<UiLockScreen>(*FrontPanelManager::getInstance());
}

// A text that fills its field has no terminating zero.
QString fieldText(const char* field)
{
    return QString::fromUtf8(field, static_cast<int>(qstrnlen(field, ipc::FILE_COPY_TEXT_SIZE)));
}

} // namespace

GraphicalUserInterfaceLock::GraphicalUserInterfaceLock() = default;

GraphicalUserInterfaceLock::~GraphicalUserInterfaceLock() = default;

void GraphicalUserInterfaceLock::uiLock(ipc::LOCK_TYPE type)
{
    switch (type) {
    case ipc::LOCK_TYPE_UNSPECIFIED:
        NLOG_ERROR(nivra::loggers::DEVICE_LOCK_SERVER, "Unspecified lock occured, unexpected!");
        break;
    case ipc::LOCK_TYPE_WITHOUT_SCREEN:
        break;
    case ipc::LOCK_TYPE_LOCK_SCREEN:
        lockScreen()->openLocked();
        break;
    case ipc::LOCK_TYPE_FILE_COPY_PROGRESS: {
        // The braces zero the whole record, so the copy screen opens with empty names and no
        // progress until a real record is shown.
        ipc::FILE_COPY_PROGRESS nothingYet{};
        showFileCopyProgress(nothingYet);
        break;
    }
    default:
        NLOG_ERROR(nivra::loggers::DEVICE_LOCK_SERVER,
                   "Unexpected device lock type occured: " << static_cast<int>(type) << "!");
        break;
    }
}

void GraphicalUserInterfaceLock::uiUnlock()
{
    thread::LockGuard guard(UiLockScreen::getClassLock());
    if (UiLockScreen* screen = UiLockScreen::getInstance())
        screen->closeDelayed();
}

void GraphicalUserInterfaceLock::showFileCopyProgress(const ipc::FILE_COPY_PROGRESS& record)
{
    lockScreen()->openWithFileCopyProgress(static_cast<int>(record.fileCount), fieldText(record.fileName),
                                           fieldText(record.destination), record.startBytes, record.doneBytes,
                                           record.totalBytes, record.remainingSeconds, record.finalizing != 0);
}

bool GraphicalUserInterfaceLock::isFileCopyCancelled() const
{
    // Held until the flag has been read, so that a thread taking the same lock cannot release the
    // screen between the lookup and the call.
    thread::LockGuard guard(UiLockScreen::getClassLock());
    const UiLockScreen* screen = UiLockScreen::getInstance();
    return screen && screen->isCancelled();
}

} // namespace nivra_ui
