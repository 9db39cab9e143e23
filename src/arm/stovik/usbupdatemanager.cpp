#include "stovik/usbupdatemanager.h"

#include "shared/logging.h"
#include "stovik/filesystemtrigger.h"

#include <cstdlib>

namespace stovik {

UsbUpdateManager::UsbUpdateManager() : QObject(nullptr), trigger(new FileSystemTrigger()), autoInstallMode(false)
{
    FileSystemTrigger::registerMetaType();
    trigger->start(QThread::InheritPriority);
}

UsbUpdateManager::~UsbUpdateManager()
{
    try {
        FileSystemTrigger::safeDelete(trigger);
        trigger = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

} // namespace stovik
