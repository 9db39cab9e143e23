#pragma once

#include "shared/initsingleton.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace nivra_system {

class VersionInfo;
typedef shared::InitSingletonT<VersionInfo> BASE_InitSingleton_OF_VersionInfo;

// Each program's version record: a small text file in the versions directory
// that the version table, the PC transfer, the web page and the stick
// service read to tell which software runs on the instrument.
class VersionInfo : public QObject, public BASE_InitSingleton_OF_VersionInfo
{
    Q_OBJECT

public:
    static const QString VERSION_INFO_PATH_NAME;
    static const QString VERSION_INFO_SUFFIX;
    static const QString BASE_NAME_PLATFORM;

    VersionInfo() = default;
    ~VersionInfo() override = default;

    static bool writeVersionInfo(const QString& component, const QStringList& lines);
    static void createVersionFile(const QString& component, const QString& title, const QString& version,
                                  const QString& buildDate, const QString& revision);
    static bool readVersionInfo(const QString& component, QStringList& lines);
    static QList<QStringList> getAllVersionInfos();
    static QStringList getPlatformVersionInfo();
    static bool compareVersionInfo(const QString& component, QStringList& lines, bool& equal);

    // A version text as the PC data transfer splits it: an optional prefix
    // ending with "_", the number ("1.3") and what follows it ("rc2", ".4",
    // "-12-gabc123-dirty"). False (both empty) when the text has another
    // form. The transfer's version tables and its size estimate both use it,
    // so that an estimate matches what is written.
    static bool splitVersion(const QString& version, QString& number, QString& suffix);

    // The record's path (below NIVRA_ROOT off-device).
    static QString recordPath(const QString& component);
};

} // namespace nivra_system
