/*
 * Applies the WLAN defaults through the WiFi manager and deletes the user's files below the system
 * root.
 */
#include "meltra/instrumentdefaults.h"

#include "nivra/common.h"
#include "nivra/syspath.h"
#include "system/systemfilehandler.h"
#include "wlan/wifimanager.h"

#include <QFile>

namespace meltra {

void InstrumentDefaults::setUpWlan(const QString& serialNumber, bool overwrite)
{
    wlan::WiFiManager wifi(nivra::Common::NETWORK_INTERFACE_NAME_WLAN);
    wlan::WiFiSetupData data;
    wifi.getDefaultSetupData(serialNumber, data);
    wifi.setUpWiFi(data, overwrite);
}

void InstrumentDefaults::removeUserFiles()
{
    nivra_system::SystemFileHandler::deleteDirectoryFiles(nivra::sysPath(nivra::Common::SCREENSHOT_DIR));
    // Removing a link leaves its target alone, and a file that is already gone is no error here.
    // The directory constant must end in a separator.
    QFile::remove(nivra::sysPath(nivra::Common::CONFIG_DIR + QStringLiteral("localtime")));
    QFile::remove(nivra::sysPath(nivra::Common::CONFIG_DIR + QStringLiteral("file_index_counter.txt")));
}

} // namespace meltra
