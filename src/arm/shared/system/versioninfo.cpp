/*
 * Stores and reads small UTF-8 text records, one file per component and one entry per line.
 * createVersionFile() writes title, version, build date and revision, and the readers return the
 * lines in file order. recordPath() leads writer and readers to the same file. The platform record
 * has its own reader and is left out of the full listing.
 */
#include "system/versioninfo.h"

#include "nivra/atomicfile.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>

namespace nivra_system {

const QString VersionInfo::VERSION_INFO_PATH_NAME = QStringLiteral("/var/lib/nivra/versions/");
const QString VersionInfo::VERSION_INFO_SUFFIX = QStringLiteral(".info");
const QString VersionInfo::BASE_NAME_PLATFORM = QStringLiteral("platform");

QString VersionInfo::recordPath(const QString& component)
{
    // For "meltra" this gives /var/lib/nivra/versions/meltra.info below the root. The
    // three-argument arg() replaces all markers in one pass, so a percent sign in a component name
    // stays as it is.
    return QStringLiteral("%1%2%3").arg(nivra::sysPath(VERSION_INFO_PATH_NAME), component, VERSION_INFO_SUFFIX);
}

bool VersionInfo::writeVersionInfo(const QString& component, const QStringList& lines)
{
    const QString path = recordPath(component);
    QByteArray content;
    for (const QString& line : lines) {
        content += line.toUtf8();
        content += '\n';
    }
    // Written atomically: a record cut short by a power loss would make the
    // version table and the firmware checks read nonsense.
    if (!QDir().mkpath(nivra::sysPath(VERSION_INFO_PATH_NAME)) || !nivra::writeFileAtomically(path, content)) {
        NLOG_WARN(nivra::loggers::NIVRA_SYSTEM, "Error when writing to the file " << path);
        return false;
    }
    return true;
}

void VersionInfo::createVersionFile(const QString& component, const QString& title, const QString& version,
                                    const QString& buildDate, const QString& revision)
{
    // A record that cannot be written is only logged by writeVersionInfo(); the program starts all
    // the same.
    writeVersionInfo(component, QStringList{title, version, buildDate, revision});
    NLOG_INFO(nivra::loggers::VERSION_INFO, QStringLiteral("%1 version of %2: %3, (built on: %4)")
                                                .arg(QStringLiteral("Release"), title, version, buildDate));
}

namespace {

// Appends to `lines` without clearing it, so callers start with an empty list.
bool readLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    while (!stream.atEnd())
        lines.append(stream.readLine());
    return true;
}

} // namespace

bool VersionInfo::splitVersion(const QString& version, QString& number, QString& suffix)
{
    // An optional prefix ending with an underscore, two numbers, then an
    // optional third number or release candidate, and what git describe adds.
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:(?:[^_]+)_)?(?:([0-9]+\\.[0-9]+)((?:(?:\\.[0-9]+)|(?:rc[0-9]+))?(?:-[0-9]+-g[0-9a-f]+(?:-dirty)?)?))$"));
    // For "meltra_1.3rc2-12-gabc123", group 1 is "1.3" and group 2 is "rc2-12-gabc123"; plain
    // "1.3" leaves group 2 empty. A third number and a release candidate exclude each other, so
    // "1.3.4rc1" does not match.
    const QRegularExpressionMatch match = pattern.match(version);
    if (!match.hasMatch()) {
        number.clear();
        suffix.clear();
        return false;
    }
    number = match.captured(1);
    suffix = match.captured(2);
    return true;
}

bool VersionInfo::readVersionInfo(const QString& component, QStringList& lines)
{
    const QString path = recordPath(component);
    if (!readLines(path, lines)) {
        NLOG_WARN(nivra::loggers::NIVRA_SYSTEM, "Error when reading from the file " << path);
        return false;
    }
    return true;
}

QList<QStringList> VersionInfo::getAllVersionInfos()
{
    QList<QStringList> result;
    QDir dir(nivra::sysPath(VERSION_INFO_PATH_NAME));
    const QStringList files = dir.entryList(QStringList{QStringLiteral("*%1").arg(VERSION_INFO_SUFFIX)},
                                            QDir::Files, QDir::Unsorted);
    for (const QString& file : files) {
        const QString baseName = file.section(QLatin1Char('.'), 0, 0);
        if (baseName == BASE_NAME_PLATFORM)
            continue;
        QStringList lines;
        // Only the suffix is cut off, so "a.b.info" is read as component "a.b". A record that
        // cannot be read is left out of the result.
        if (readVersionInfo(file.left(file.size() - VERSION_INFO_SUFFIX.size()), lines))
            result.append(lines);
    }
    return result;
}

QStringList VersionInfo::getPlatformVersionInfo()
{
    QStringList lines;
    // The fallback fills the same four positions that createVersionFile() writes, so a caller can
    // index the list even without a record.
    if (!readVersionInfo(BASE_NAME_PLATFORM, lines))
        return QStringList{QStringLiteral("Firmware"), QStringLiteral("?.?"), QStringLiteral(" "),
                           QStringLiteral(" ")};
    return lines;
}

bool VersionInfo::compareVersionInfo(const QString& component, QStringList& lines, bool& equal)
{
    const QString path = recordPath(component);
    QStringList record;
    if (!readLines(path, record)) {
        NLOG_WARN(nivra::loggers::NIVRA_SYSTEM, "Error when reading from the file " << path);
        return false;
    }
    // Sorting makes the comparison independent of line order but leaves the caller's `lines`
    // sorted as well; repeated lines still count. When the record cannot be read, `equal` keeps
    // its old value.
    std::sort(lines.begin(), lines.end());
    std::sort(record.begin(), record.end());
    equal = lines == record;
    return true;
}

} // namespace nivra_system
