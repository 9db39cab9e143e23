#pragma once

#include "ipc/iuserinterfacelock.h"

namespace ipc {
struct FILE_COPY_PROGRESS;
}

namespace nivra_ui {

// The user interface's side of the device lock: opens the lock screen when
// another program takes the lock, shows the progress of a stick copy on it
// and closes it shortly after the lock is released.
class GraphicalUserInterfaceLock : public ipc::IUserInterfaceLock
{
public:
    GraphicalUserInterfaceLock();
    ~GraphicalUserInterfaceLock() override;

    void uiLock(ipc::LOCK_TYPE type) override;
    void uiUnlock() override;

    void showFileCopyProgress(const ipc::FILE_COPY_PROGRESS& record);
    // The user pressed Cancel on the lock screen since it opened.
    bool isFileCopyCancelled() const;
};

} // namespace nivra_ui
