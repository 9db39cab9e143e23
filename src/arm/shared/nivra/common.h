#pragma once

#include <QString>

namespace nivra {

// Where the instrument keeps its data. The texts are the on-device paths;
// code that opens them goes through nivra::sysPath() so that they move below
// NIVRA_ROOT off-device.
struct Common
{
    inline static const QString BASE_DIR = QStringLiteral("/var/lib/nivra/");
    inline static const QString CONFIG_DIR = QStringLiteral("/var/lib/nivra/config.d/");
    inline static const QString SESSION_DIR = QStringLiteral("/var/lib/nivra/sessions/");
    inline static const QString LOG_DIR = QStringLiteral("/var/lib/nivra/log/");
    inline static const QString SCREENSHOT_DIR = QStringLiteral("/var/lib/nivra/screenshots/");
    inline static const QString SCREENSHOT_EXTENSION = QStringLiteral(".png");
    // The directories of the four kinds of data on a memory stick.
    inline static const QString SCREENSHOTS_CATEGORY = QStringLiteral("screenshots");
    inline static const QString SESSIONS_CATEGORY = QStringLiteral("sessions");
    inline static const QString LOGS_CATEGORY = QStringLiteral("logs");
    inline static const QString CONFIGS_CATEGORY = QStringLiteral("configs");
    inline static const QString SESSION_EXPORT_EXTENSION = QStringLiteral(".qmx");
    inline static const QString IMAGES_TOPOLOGY_DIR = QStringLiteral(":/images/topology/");
    inline static const QString NETWORK_INTERFACE_NAME_WLAN = QStringLiteral("wlan0");
};

} // namespace nivra
