#include "setup-root/runlayout.h"

#include "setup-root/fakesysfs.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace nivra_sim {

namespace {

const QString LAID_OUT_RECORD = QStringLiteral("var/lib/nivra-sim/laid-out.sha256");
const QString RUN_RECORD = QStringLiteral("var/lib/nivra-sim/run.record");
const QString DSP_RECORD = QStringLiteral("var/lib/nivra/versions/dsp.info");

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool lstatOf(const QString& path, struct stat* status)
{
    return ::lstat(encoded(path).constData(), status) == 0;
}

bool isLink(const QString& path)
{
    struct stat status;
    return lstatOf(path, &status) && S_ISLNK(status.st_mode);
}

// Whether anything is there, a dangling link too.
bool isThere(const QString& path)
{
    struct stat status;
    return lstatOf(path, &status);
}

// A regular file, reached through its links (`test -f`).
bool isFile(const QString& path)
{
    struct stat status;
    return ::stat(encoded(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QByteArray contentOf(const QString& path, bool* ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

QString linkTargetOf(const QString& path)
{
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(encoded(path).constData(), buffer.data(), buffer.size());
    if (length < 0 || size_t(length) >= buffer.size())
        return QString();
    return QFile::decodeName(QByteArray(buffer.data(), int(length)));
}

// The names in `folder` as the shell's `*` gives them (none starting with
// "."), sorted; with `hidden` those starting with "." but for "." and "..".
QStringList namesIn(const QString& folder, bool hidden)
{
    QDir dir(folder);
    QStringList names;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Name)) {
        if (name.startsWith(QLatin1Char('.')) == hidden && !name.startsWith(QLatin1String("..")))
            names << name;
    }
    return names;
}

// The plain files of a folder of the tree (sim/bin, sim/etc), as `*` names
// them.
QStringList filesIn(const QString& folder)
{
    QStringList files;
    for (const QString& name : namesIn(folder, false))
        if (isFile(folder + QLatin1Char('/') + name))
            files << name;
    return files;
}

// The services' names, as the table gives them.
struct Service
{
    QString name;
    QString program;
    QString checkKind;
    QString checkPath;
};

std::vector<Service> serviceTable(const QString& tree)
{
    std::vector<Service> services;
    const QByteArray table = contentOf(tree + QStringLiteral("/sim/runit/services"));
    for (const QByteArray& line : table.split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        // NAME GROUP PROGRAM WAITS_FOR CHECK_KIND CHECK_PATH...
        const QStringList fields = text.split(QRegularExpression(QStringLiteral("\\s+")));
        Service service;
        service.name = fields.value(0);
        service.program = fields.value(2);
        service.checkKind = fields.value(4);
        service.checkPath = fields.mid(5).join(QLatin1Char(' '));
        services.push_back(service);
    }
    return services;
}

// A path as a word of a shell script.
QString quoted(const QString& path)
{
    QString word = path;
    word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

// What the run writes from the tree, below the root: the stand-ins at both
// their places, the file naming their root beside each, the templates.
struct Written
{
    QString path;   // below the root
    QString source; // in the tree; empty for nivra-root
    QByteArray content;
};

std::vector<Written> writtenFiles(const QString& root, const QString& tree)
{
    std::vector<Written> files;
    for (const QString& tool : filesIn(tree + QStringLiteral("/sim/bin"))) {
        const QString source = tree + QStringLiteral("/sim/bin/") + tool;
        for (const char* place : {"sbin/", "usr/bin/"})
            files.push_back({QLatin1String(place) + tool, source, QByteArray()});
    }
    for (const char* place : {"sbin/", "usr/bin/"})
        files.push_back({QLatin1String(place) + QStringLiteral("nivra-root"), QString(), encoded(root) + '\n'});
    for (const QString& name : filesIn(tree + QStringLiteral("/sim/etc")))
        files.push_back({QStringLiteral("etc/") + name, tree + QStringLiteral("/sim/etc/") + name, QByteArray()});
    return files;
}

// The links the run makes, leading out on purpose.
const struct
{
    const char* path;
    const char* target;
} TOOL_LINKS[] = {{"usr/bin/tzselect", "/usr/bin/tzselect"}, {"usr/share/zoneinfo", "/usr/share/zoneinfo"}};

// A line of the record of what was written (as sha256sum gives it).
QByteArray recordLine(const QByteArray& content, const QString& path)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "  " + encoded(path);
}

QByteArray sha256Line(const QString& root, const QString& path, bool* ok)
{
    return recordLine(contentOf(root + QLatin1Char('/') + path, ok), path);
}

QByteArray dspRecordContent()
{
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    return "DSP Firmware\n1.0\n" + now + "\nsimulator\n";
}

QString consoleLogOf(const Service& service)
{
    return QStringLiteral("var/lib/nivra/log/") + service.name;
}

// A script or setting the layout writes, below the root.
struct Scripted
{
    QString path;
    QByteArray content;
    mode_t mode;
};

// What a service's folder holds, and its console log's settings. The run
// and finish scripts of sim/runit start each after the peer the table
// names and name its ends; what runsv runs before it sends the SIGTERM or
// SIGKILL that sv asked for says that an end asked for is no failure;
// svlogd keeps the console output, a few files of at most 1,000,000 bytes
// each; the check the table gives it says when it is ready for those that
// wait for it.
std::vector<Scripted> serviceFiles(const QString& root, const QString& tree, const Service& service)
{
    const QString folder = QStringLiteral("etc/service/") + service.name;
    const auto script = [](const QString& command) {
        return QStringLiteral("#!/bin/sh\nexec %1\n").arg(command).toLocal8Bit();
    };
    const auto runit = [&](const char* name) {
        return quoted(tree + QStringLiteral("/sim/runit/") + QLatin1String(name));
    };
    const auto below = [&](const QString& path) { return quoted(root + QLatin1Char('/') + path); };
    std::vector<Scripted> files{
        {folder + QStringLiteral("/run"), script(runit("run") + QLatin1Char(' ') + service.name), 0755},
        {folder + QStringLiteral("/finish"),
         script(runit("finish") + QLatin1Char(' ') + service.name + QStringLiteral(" \"$@\"")), 0755},
        {folder + QStringLiteral("/control/t"), script(runit("control")), 0755},
        {folder + QStringLiteral("/control/k"), script(runit("control")), 0755},
        {folder + QStringLiteral("/log/run"), script(runit("log") + QLatin1Char(' ') + below(consoleLogOf(service))),
         0755},
        {consoleLogOf(service) + QStringLiteral("/config"), "s1000000\nn4\n", 0644},
    };
    if (service.checkKind == QLatin1String("line"))
        files.push_back(
            {folder + QStringLiteral("/check"),
             script(runit("line") + QLatin1Char(' ') + below(folder) + QLatin1Char(' ') + below(service.checkPath)),
             0755});
    else if (service.checkKind == QLatin1String("file"))
        files.push_back(
            {folder + QStringLiteral("/check"), script(QStringLiteral("test -s ") + below(service.checkPath)), 0755});
    return files;
}

class RootCheck
{
public:
    RootCheck(const QString& root, QStringList* errors)
        : m_root(root)
        , m_resolvedRoot(resolvedPath(root))
        , m_errors(errors)
    {
    }

    bool mixed() const { return m_mixed; }

    void foreign(const QString& path)
    {
        *m_errors << QStringLiteral("run: %1 was not written by scripts/run: left as it is").arg(path);
        m_mixed = true;
    }

    // PATH (below the root, as written) leads to a place in the root; the
    // first name on its way that leads out is named, once.
    bool staysInside(const QString& path)
    {
        if (inside(resolvedPath(m_root + QLatin1Char('/') + path)))
            return true;
        QString prefix = m_root;
        for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            prefix += QLatin1Char('/') + part;
            const QString target = resolvedPath(prefix);
            if (inside(target))
                continue;
            if (!m_named.contains(prefix)) {
                if (!target.isEmpty())
                    *m_errors << QStringLiteral("run: %1 leads to %2, outside the root: left as it is").arg(prefix, target);
                else
                    *m_errors << QStringLiteral("run: %1 cannot be resolved: left as it is").arg(prefix);
                m_named.insert(prefix);
            }
            m_mixed = true;
            return false;
        }
        return true;
    }

    // Inside a folder that stays inside, only a link can lead out.
    void linkStaysInside(const QString& path)
    {
        if (isLink(m_root + QLatin1Char('/') + path))
            staysInside(path);
    }

    // The file `path` (below the root) is missing, a copy of what would be
    // written or recorded as written by an earlier run.
    void mayReplace(const QString& path, const QByteArray& content)
    {
        const QString full = m_root + QLatin1Char('/') + path;
        struct stat status;
        if (!lstatOf(full, &status))
            return;
        if (S_ISREG(status.st_mode)) {
            bool ok = false;
            if (contentOf(full, &ok) == content && ok)
                return;
            if (isFile(m_root + QLatin1Char('/') + LAID_OUT_RECORD) && recorded(path))
                return;
            m_unrecorded << full;
        }
        foreign(full);
    }

    // LINK is missing or already leads to TARGET.
    void mayLink(const QString& path, const QString& target)
    {
        const QString full = m_root + QLatin1Char('/') + path;
        if (isThere(full) && linkTargetOf(full) != target)
            foreign(full);
    }

    const QStringList& unrecorded() const { return m_unrecorded; }

private:
    bool inside(const QString& resolved) const
    {
        return !resolved.isEmpty() && !m_resolvedRoot.isEmpty() &&
               (resolved == m_resolvedRoot || resolved.startsWith(m_resolvedRoot + QLatin1Char('/')) ||
                m_resolvedRoot == QLatin1String("/"));
    }

    bool recorded(const QString& path)
    {
        if (!m_recordRead) {
            m_recordRead = true;
            for (const QByteArray& line : contentOf(m_root + QLatin1Char('/') + LAID_OUT_RECORD).split('\n'))
                m_record.insert(line);
        }
        bool ok = false;
        const QByteArray line = sha256Line(m_root, path, &ok);
        return ok && m_record.contains(line);
    }

    QString m_root;
    QString m_resolvedRoot;
    QStringList* m_errors;
    QSet<QString> m_named;
    QStringList m_unrecorded;
    bool m_mixed = false;
    bool m_recordRead = false;
    QSet<QByteArray> m_record;
};

// The folders the run's layout makes below the root, beside the fake
// sysfs's.
const char* const RUN_FOLDERS[] = {"tmp",
                                   "dev",
                                   "var/lib/nivra/log",
                                   "var/lib/nivra/config.d",
                                   "var/lib/nivra/sessions",
                                   "var/lib/nivra/versions",
                                   "var/lib/nivra/screenshots",
                                   "sbin",
                                   "usr/bin",
                                   "etc",
                                   "usr/share",
                                   "var/lib/nivra-sim"};

// Where a layout's writes say why they failed. The first that finds the
// filesystem full ends the layout, in one line: every write after it would
// fail alike, and the record of what was written must not lose the files
// it could not replace.
struct Layout
{
    QString root;
    QStringList* errors;
    bool full = false;

    // False, with `line` or, for a full filesystem, the one line.
    bool failed(const QString& line, int error)
    {
        full = isFull(error);
        *errors << (full ? QStringLiteral("run: ") + fullFilesystem(root, error) : line);
        return false;
    }
};

// mkdir -p; a folder that is there is fine.
bool makeFolders(const QString& path, Layout& layout)
{
    QString problem;
    if (layout.full)
        return false;
    if (makeFolder(path, &problem))
        return true;
    return layout.failed(QStringLiteral("run: ") + problem, errno);
}

// FILE written whole with MODE, in place of what is there (a new file
// renamed over it).
bool writeReplacing(const QString& path, const QByteArray& content, mode_t mode, Layout& layout)
{
    if (layout.full)
        return false;
    const QString fresh = path + QStringLiteral(".new");
    ::unlink(encoded(fresh).constData());
    QFile file(fresh);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(content) == content.size() &&
              file.flush();
    file.close();
    ok = ok && ::chmod(encoded(fresh).constData(), mode) == 0 &&
         ::rename(encoded(fresh).constData(), encoded(path).constData()) == 0;
    if (ok)
        return true;
    const int error = errno;
    ::unlink(encoded(fresh).constData());
    return layout.failed(
        QStringLiteral("run: cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))), error);
}

// ln -sfn TARGET LINK.
bool linkReplacing(const QString& path, const QString& target, Layout& layout)
{
    if (layout.full)
        return false;
    const QString fresh = path + QStringLiteral(".new");
    ::unlink(encoded(fresh).constData());
    if (::symlink(encoded(target).constData(), encoded(fresh).constData()) == 0 &&
        ::rename(encoded(fresh).constData(), encoded(path).constData()) == 0)
        return true;
    const int error = errno;
    ::unlink(encoded(fresh).constData());
    return layout.failed(
        QStringLiteral("run: cannot link %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))), error);
}

// The program a bare name runs, through PATH (`command -v`).
QString inPath(const QString& name)
{
    const QByteArray path = qgetenv("PATH");
    for (const QByteArray& folder : path.split(':')) {
        const QString candidate = QFile::decodeName(folder.isEmpty() ? QByteArray(".") : folder) + QLatin1Char('/') + name;
        if (isFile(candidate) && ::access(encoded(candidate).constData(), X_OK) == 0)
            return candidate;
    }
    return QString();
}

// The line that refuses a root whose filesystem has no room for what
// setup-root lays out below it, from the fake sysfs to the service
// folders (`runFolders`: those the run makes beside the fake sysfs's);
// empty when it has, or when the filesystem cannot be asked. Where the
// root is not there yet, its nearest folder that is lies on the
// filesystem it will. The need is taken from the lists the layout writes
// from, and is never short of what it takes: each file's blocks beyond
// those of the file it replaces (the service folders are removed before
// they are made anew), room for the largest beside the one it replaces
// until it is renamed over it, and a block for each folder that is not
// there, the root and those on its way included, where this filesystem's
// folders take blocks at all (a tmpfs's take none). A short link lives in
// its inode.
QString noRoomFor(const QString& root, const QString& tree, const QStringList& runFolders)
{
    const QString absoluteRoot = QDir::cleanPath(QDir::current().absoluteFilePath(root));
    QString at = absoluteRoot;
    struct statvfs filesystem;
    while (::statvfs(encoded(at).constData(), &filesystem) != 0) {
        if (errno != ENOENT || at == QLatin1String("/"))
            return QString();
        at = QFileInfo(at).path();
    }
    struct stat folderAt;
    if (::stat(encoded(at).constData(), &folderAt) != 0)
        return QString();
    const qint64 block = qint64(filesystem.f_frsize ? filesystem.f_frsize : filesystem.f_bsize);
    const qint64 folderBytes = folderAt.st_blocks > 0 ? block : 0;
    QSet<QString> missingFolders;
    const auto folder = [&](QString path) {
        for (; !missingFolders.contains(path) && !isThere(path); path = QFileInfo(path).path())
            missingFolders.insert(path);
    };
    qint64 bytes = 0;
    qint64 largest = 0;
    const auto file = [&](const QString& path, qint64 size) {
        const QString full = absoluteRoot + QLatin1Char('/') + path;
        folder(QFileInfo(full).path());
        const qint64 blocks = (size + block - 1) / block * block;
        struct stat present;
        const bool replaced = lstatOf(full, &present) && S_ISREG(present.st_mode);
        bytes += std::max<qint64>(blocks - (replaced ? qint64(present.st_blocks) * 512 : 0), 0);
        largest = std::max(largest, blocks);
    };

    for (const FakeRootEntry& entry : fakeRootEntries()) {
        if (entry.kind == FakeRootEntry::Folder)
            folder(absoluteRoot + QLatin1Char('/') + entry.path);
        else
            file(entry.path, entry.content.size());
    }
    for (const QString& path : runFolders)
        folder(absoluteRoot + QLatin1Char('/') + path);
    // The largest pid and its newline.
    file(RUN_RECORD, qint64(sizeof "4194304\n") - 1);
    file(DSP_RECORD, dspRecordContent().size());
    qint64 record = 0;
    for (const Written& written : writtenFiles(root, tree)) {
        file(written.path, written.source.isEmpty() ? written.content.size() : QFileInfo(written.source).size());
        record += recordLine(QByteArray(), written.path).size() + 1;
    }
    file(LAID_OUT_RECORD, record);
    for (const Service& service : serviceTable(tree))
        for (const Scripted& script : serviceFiles(root, tree, service))
            file(script.path, script.content.size());

    const qint64 need = bytes + largest + missingFolders.size() * folderBytes;
    const qint64 free = qint64(filesystem.f_bavail) * block;
    if (need <= free)
        return QString();
    return QStringLiteral("run: the filesystem of %1 is full: %2 KiB free, the layout needs %3 KiB: nothing was "
                          "written. Free some room on it, or set NIVRA_ROOT to a directory on another filesystem.")
        .arg(root)
        .arg(free / 1024)
        .arg((need + 1023) / 1024);
}

} // namespace

bool checkRunRoot(const QString& root, const QString& tree, QStringList* errors)
{
    // A root that nothing can be written below (a read-only file system,
    // a folder of another user's) in one line, not one for each folder.
    if (isThere(root) && ::access(encoded(root).constData(), W_OK) != 0) {
        *errors << QStringLiteral("run: cannot write below %1: %2: nothing was written. Set NIVRA_ROOT to a directory "
                                  "of its own.")
                       .arg(root, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The folders that the layout and the services' folders need.
    QStringList folders;
    for (const char* folder : RUN_FOLDERS)
        folders << QLatin1String(folder);
    folders << QStringLiteral("etc/service");
    for (const Service& service : serviceTable(tree))
        folders << QStringLiteral("var/lib/nivra/log/") + service.name;
    const QString flash = QFile::decodeName(qgetenv("NIVRA_SPI_FLASH_FILE"));
    if (flash.startsWith(root + QLatin1Char('/')))
        folders << QFileInfo(flash).absolutePath().mid(root.size() + 1);
    // A filesystem without room for the layout, in one line before the
    // first write: found while laying out, it would leave the root half
    // laid out, each file's line advising to move it away.
    const QString noRoom = noRoomFor(root, tree, folders);
    if (!noRoom.isEmpty()) {
        *errors << noRoom;
        return false;
    }
    // Every one of those folders can be made: a file in the way of one,
    // found while laying out, would leave the root half laid out. Each line
    // says it all.
    QStringList blocked;
    for (const QString& folder : folders) {
        const QString problem = notAFolder(root, folder);
        if (!problem.isEmpty() && !blocked.contains(QStringLiteral("run: ") + problem))
            blocked << QStringLiteral("run: ") + problem;
    }
    *errors << blocked;

    RootCheck check(root, errors);
    // Whatever the run and setup-root write, make or remove lies in the
    // root however its path is reached: a link below the root to another
    // folder (sbin to /usr/local/sbin, etc to /etc, dev to another dev)
    // would otherwise put the stand-ins among the host's tools or remove
    // that folder's files. The links the run makes itself (tzselect,
    // zoneinfo) lead out on purpose: they are only ever replaced as links,
    // never written through, and so are the device links of the stand-ins
    // in dev. First the folders written into below, the files written
    // through by name, and the folder of the WLAN daemon's control socket,
    // which its configuration names.
    for (const char* path :
         {"tmp", "dev", "sbin", "usr/bin", "usr/share/nivra/licenses.txt", "etc", "var/lib/nivra/config.d",
          "var/lib/nivra/sessions", "var/lib/nivra/versions/platform.info", "var/lib/nivra/versions/platform.info.new",
          "var/lib/nivra/versions/dsp.info", "var/lib/nivra/screenshots", "etc/service", "var/lib/nivra/log",
          "var/lib/nivra-sim"})
        check.staysInside(QLatin1String(path));
    // Inside a folder that stays inside, only a link can lead out: the
    // files kept in var/lib/nivra-sim (the emulated flash, the clock and
    // mount records, the record of the run), the services' folders and
    // their console logs.
    const QString simFolder = root + QStringLiteral("/var/lib/nivra-sim");
    for (bool hidden : {false, true})
        for (const QString& name : namesIn(simFolder, hidden))
            check.linkStaysInside(QStringLiteral("var/lib/nivra-sim/") + name);
    for (const Service& service : serviceTable(tree)) {
        check.linkStaysInside(QStringLiteral("etc/service/") + service.name);
        const QString log = QStringLiteral("var/lib/nivra/log/") + service.name;
        check.linkStaysInside(log);
        for (const char* name : {"config", "current", "lock", "state", "newstate"})
            check.linkStaysInside(log + QLatin1Char('/') + QLatin1String(name));
    }
    const QRegularExpression socketFolder(QStringLiteral("^ctrl_interface=(?:DIR=)?([^ \\n]*)"),
                                          QRegularExpression::MultilineOption);
    for (const QString& config : {tree + QStringLiteral("/sim/etc/rtl_hostapd_2G_nivra_template.conf"),
                                  root + QStringLiteral("/var/lib/nivra/config.d/rtl_hostapd_2G_nivra.conf")}) {
        if (!isFile(config))
            continue;
        auto found = socketFolder.globalMatch(QString::fromLocal8Bit(contentOf(config)));
        while (found.hasNext()) {
            QString folder = found.next().captured(1);
            if (folder.startsWith(QLatin1Char('/')))
                folder.remove(0, 1);
            if (!folder.isEmpty())
                check.staysInside(folder);
        }
    }
    // The stand-ins, the templates and the tool links only over what the
    // run wrote there before: a file of another's in their place means
    // that the root is a folder of something else or was changed by hand.
    for (const Written& file : writtenFiles(root, tree))
        check.mayReplace(file.path, file.source.isEmpty() ? file.content : contentOf(file.source));
    for (const auto& link : TOOL_LINKS)
        check.mayLink(QLatin1String(link.path), QLatin1String(link.target));
    if (!check.mixed())
        return blocked.isEmpty();
    *errors << QStringLiteral("run: nothing was written below %1 and nothing started. Move those away, or set "
                              "NIVRA_ROOT to a directory of its own.")
                   .arg(root);
    // A root laid out before the run kept its record holds the older
    // stand-ins of its own, which nothing tells from a file of another's.
    const QString record = root + QLatin1Char('/') + LAID_OUT_RECORD;
    if (!check.unrecorded().isEmpty() && !isThere(record)) {
        QString words;
        for (const QString& path : check.unrecorded())
            words += QLatin1Char(' ') + quoted(path);
        *errors << QStringLiteral("run: %1 holds no record of what scripts/run wrote there (%2): a root it laid out "
                                  "before it kept one holds its older stand-ins. If those files are such, remove "
                                  "them (rm --%3) and run again.")
                       .arg(root, record, words);
    }
    return false;
}

bool layOutRunRoot(const QString& root, const QString& tree, qint64 runPid, QStringList* errors)
{
    Layout layout{root, errors};
    bool ok = true;
    // The run's record names the script that holds the root's lock.
    if (runPid > 0) {
        ok = makeFolders(root + QStringLiteral("/var/lib/nivra-sim"), layout) &&
             writeReplacing(root + QLatin1Char('/') + RUN_RECORD, QByteArray::number(runPid) + '\n', 0644, layout);
    }
    for (const char* folder : RUN_FOLDERS)
        ok = makeFolders(root + QLatin1Char('/') + QLatin1String(folder), layout) && ok;
    // The DSP's version record from the start on, until meltra writes the
    // one the board answered.
    const QString dspRecord = root + QLatin1Char('/') + DSP_RECORD;
    if (!isThere(dspRecord))
        ok = writeReplacing(dspRecord, dspRecordContent(), 0644, layout) && ok;
    // The stand-ins of system tools answer in place of the real ones, both
    // at their absolute paths below the root and by name through PATH; the
    // file nivra-root beside them names their root, for a caller that does
    // not pass NIVRA_ROOT on; standin.sh beside them holds the lines they
    // share, which no one runs as a command. The templates beside them.
    QByteArray record;
    for (const Written& file : writtenFiles(root, tree)) {
        const QString target = root + QLatin1Char('/') + file.path;
        mode_t mode = 0644;
        QByteArray content = file.content;
        if (!file.source.isEmpty()) {
            content = contentOf(file.source);
            if (file.path.startsWith(QLatin1String("etc/"))) {
                struct stat status;
                const mode_t mask = ::umask(0);
                ::umask(mask);
                mode = (::stat(encoded(file.source).constData(), &status) == 0 ? status.st_mode & 07777 : 0644) & ~mask;
            } else if (!file.path.endsWith(QLatin1String(".sh"))) {
                mode = 0755;
            }
        }
        if (writeReplacing(target, content, mode, layout))
            record += recordLine(content, file.path) + '\n';
        else
            ok = false;
    }
    // The time zone page runs the system's tzselect and links its choice
    // into the zone files, both at their instrument paths below the root.
    for (const auto& link : TOOL_LINKS)
        ok =
            linkReplacing(root + QLatin1Char('/') + QLatin1String(link.path), QLatin1String(link.target), layout) && ok;
    ok = writeReplacing(root + QLatin1Char('/') + LAID_OUT_RECORD, record, 0644, layout) && ok;
    // The DSP's SPI flash is a file-backed emulation off the instrument.
    const QString flash = QFile::decodeName(qgetenv("NIVRA_SPI_FLASH_FILE"));
    if (!flash.isEmpty())
        ok = makeFolders(QFileInfo(flash).absolutePath(), layout) && ok;
    return ok;
}

QStringList layOutServices(const QString& root, const QString& tree, const QString& build, QStringList* lines,
                           QStringList* errors)
{
    Layout layout{root, errors};
    const QString services = root + QStringLiteral("/etc/service");
    // A folder of a service that is no longer laid out (not built now)
    // would be started by runsvdir all the same.
    // (rm -rf: a link there, which leads inside the root, goes itself).
    if (isLink(services))
        ::unlink(encoded(services).constData());
    else
        QDir(services).removeRecursively();
    makeFolders(services, layout);
    makeFolders(root + QStringLiteral("/var/lib/nivra/log"), layout);
    QStringList laidOut;
    for (const Service& service : serviceTable(tree)) {
        if (layout.full)
            break;
        QString binary;
        if (service.program.contains(QLatin1Char('/'))) {
            binary = build + QLatin1Char('/') + service.program;
        } else {
            binary = inPath(service.program);
            if (binary.isEmpty()) {
                *lines << QStringLiteral("run: %1 is missing, %2 is not there").arg(service.program, service.name);
                continue;
            }
        }
        if (::access(encoded(binary).constData(), X_OK) != 0) {
            *lines << QStringLiteral("run: %1 is not built yet, skipped").arg(service.name);
            continue;
        }
        const QString folder = services + QLatin1Char('/') + service.name;
        if (!makeFolders(folder + QStringLiteral("/log"), layout) ||
            !makeFolders(folder + QStringLiteral("/control"), layout) ||
            !makeFolders(root + QLatin1Char('/') + consoleLogOf(service), layout))
            continue;
        bool ok = true;
        for (const Scripted& file : serviceFiles(root, tree, service))
            ok = writeReplacing(root + QLatin1Char('/') + file.path, file.content, file.mode, layout) && ok;
        if (ok)
            laidOut << service.name;
    }
    return laidOut;
}

} // namespace nivra_sim
