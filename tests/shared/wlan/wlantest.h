#pragma once

#include "support/temproot.h"
#include "support/testapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nivra_test {

inline const QString WLAN_CONFIG_PATH = QStringLiteral("/var/lib/nivra/config.d/rtl_hostapd_2G_nivra.conf");
inline const QString WLAN_TEMPLATE_PATH = QStringLiteral("/etc/rtl_hostapd_2G_nivra_template.conf");

// Copies a stand-in of sim/ to its on-device place below the root.
inline void installFromSim(const TempRoot& root, const QString& simPath, const QString& devicePath)
{
    const QString target = root(devicePath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy() does not overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    QFile::copy(QStringLiteral(NIVRA_SOURCE_DIR "/sim/") + simPath, target);
}

} // namespace nivra_test
