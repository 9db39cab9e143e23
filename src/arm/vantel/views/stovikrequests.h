#pragma once

#include <QString>
#include <QStringList>

namespace nivra_ui {

// What the GUI asks of the USB stick service: copies to the stick and the
// firmware update from it. A copy that cannot be posted is logged.
class StovikRequests
{
public:
    virtual ~StovikRequests() = default;

    virtual void copySelectedSessions(const QStringList& names) = 0;
    virtual void copyAllScreens() = 0;
    virtual void copyEverything() = 0;
    virtual void copyInternalData() = 0;
    // Asks the stick for its firmware package; the answer starts the
    // update's dialogue.
    virtual void invokeFirmwareUpdate() = 0;
    virtual void doFirmwareUpdate(const QString& installedVersion, const QString& newVersion) = 0;
};

} // namespace nivra_ui
