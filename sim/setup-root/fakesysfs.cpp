#include "setup-root/fakesysfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nivra_sim {

namespace {

// More links than this on one path is a loop, as the kernel counts.
constexpr int MAX_LINKS = 40;

const QString WHAT_TO_DO = QStringLiteral("Move it away and run again, or set NIVRA_ROOT to a directory of its own.");

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool linkTarget(const QString& path, QString* target)
{
    const QByteArray name = QFile::encodeName(path);
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(name.constData(), buffer.data(), buffer.size());
    if (length < 0 || size_t(length) >= buffer.size())
        return false;
    *target = QFile::decodeName(QByteArray(buffer.data(), int(length)));
    return true;
}

bool isBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

} // namespace

std::vector<FakeRootEntry> fakeRootEntries()
{
    using Entry = FakeRootEntry;
    std::vector<Entry> tree;
    const auto folder = [&](const QString& path) { tree.push_back({Entry::Folder, path, QByteArray()}); };
    const auto file = [&](const QString& path, const QByteArray& content) {
        tree.push_back({Entry::File, path, content});
    };

    const QString gpio = QStringLiteral("sys/class/gpio");
    folder(gpio);
    file(gpio + QStringLiteral("/export"), QByteArray());
    file(gpio + QStringLiteral("/unexport"), QByteArray());
    for (int line : {2, 48, 49, 51, 143}) {
        const QString dir = gpio + QStringLiteral("/gpio%1").arg(line);
        folder(dir);
        file(dir + QStringLiteral("/value"), line == 2 ? "1" : "0");
        file(dir + QStringLiteral("/active_low"), "0");
        file(dir + QStringLiteral("/direction"), "in");
        file(dir + QStringLiteral("/edge"), "none");
    }

    const QString pwm = QStringLiteral("sys/class/pwm/tmpa9xx-pwm:1");
    folder(pwm);
    for (const char* name : {"export", "polarity", "period_ns", "duty_ns", "run"})
        file(pwm + QLatin1Char('/') + QLatin1String(name), QByteArray());

    // The WLAN interface's packet counters; bump them to fake traffic.
    const QString statistics = QStringLiteral("sys/class/net/wlan0/statistics");
    folder(statistics);
    file(statistics + QStringLiteral("/tx_packets"), "0\n");
    file(statistics + QStringLiteral("/rx_packets"), "0\n");

    // The battery fuel gauge: a battery at 80 % that is being discharged.
    const QString gauge = QStringLiteral("sys/class/power_supply/bq27425-0");
    folder(gauge);
    const struct
    {
        const char* name;
        const char* value;
    } gaugeFiles[] = {
        {"present", "1\n"},           {"status", "Discharging\n"},  {"capacity", "80\n"}, {"type", "Battery\n"},
        {"current_now", "-250000\n"}, {"voltage_now", "3900000\n"}, {"temp", "250\n"},
    };
    for (const auto& entry : gaugeFiles)
        file(gauge + QLatin1Char('/') + QLatin1String(entry.name), entry.value);

    // The directories that the instrument's image holds before any program
    // ran: the stick's mount point, the data directories and the place of
    // the installed firmware's version file.
    for (const char* dir :
         {"tmp", "update", "var/log", "var/lib/nivra/log", "var/lib/nivra/config.d", "var/lib/nivra/sessions",
          "var/lib/nivra/versions", "var/lib/nivra/screenshots", "usr/share/nivra"})
        folder(QLatin1String(dir));

    // The installed firmware's version file, as the image of this build
    // brings it: a package on a stick is offered when it is newer. One
    // written by hand for another version stays.
    tree.push_back({Entry::FileKeptIfThere, QStringLiteral("usr/share/nivra/README"),
                    QByteArrayLiteral(NIVRA_FIRMWARE_VERSION "\n")});

    folder(QStringLiteral("dev"));
    tree.push_back({Entry::FileKeptIfThere, QStringLiteral("dev/mldalm"), QByteArray()});
    return tree;
}

namespace {

using Entry = FakeRootEntry;

// The stick's mount point as stovik's mount stand-in leaves it while a
// stick is mounted: a link to the stick's device node, the folder itself
// moved aside beside it (src/arm/stovik/mountsystemcalls.cpp). A stovik
// killed during a stick job leaves it so, the link dangling once the stick
// is pulled; the next stovik releases that mount at its start, as the
// instrument's own comes up with nothing mounted.
bool isCoveredByAMount(const QString& folder)
{
    struct stat status;
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return false;
    const int slash = folder.lastIndexOf(QLatin1Char('/'));
    const QString covered =
        folder.left(slash + 1) + QLatin1Char('.') + folder.mid(slash + 1) + QStringLiteral(".covered-by-mount");
    return ::lstat(QFile::encodeName(covered).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The first name on the way from the root to `path` (below the root) that
// leads outside the root, with where it leads; empty when none does.
QString leadingOut(const QString& resolvedRoot, const QString& path, QString* target)
{
    QString prefix = resolvedRoot;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        const QString resolved = resolvedPath(prefix);
        if (resolved.isEmpty()) {
            *target = QString();
            return prefix;
        }
        if (!isBelow(resolved, resolvedRoot)) {
            *target = resolved;
            return prefix;
        }
    }
    return QString();
}

// Why the folder `path` cannot be made with `step` in its way (a name on
// its way that is there): a link to no folder, a file, or `error`.
QString noFolderAt(const QString& step, int error)
{
    QString target;
    struct stat status;
    if (linkTarget(step, &target))
        return QStringLiteral("cannot make the folder %1: a link to %2, which is no folder").arg(step, target);
    if (::lstat(QFile::encodeName(step).constData(), &status) == 0)
        return QStringLiteral("cannot make the folder %1: a file that is no folder is there").arg(step);
    return QStringLiteral("cannot make the folder %1: %2").arg(step, reasonOf(error));
}

// A file that could not be written whole is taken away: a version file
// or an attribute cut short would be read as it is by the next run. errno
// says why on false.
bool writeFile(const QString& path, const QByteArray& content, QString* problem)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    qsizetype written = 0;
    while (fd >= 0 && written < content.size()) {
        const ssize_t count = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (count < 0 && errno != EINTR)
            break;
        written += std::max<ssize_t>(count, 0);
    }
    int error = fd < 0 || written < content.size() ? errno : 0;
    if (fd >= 0 && ::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        return true;
    if (fd >= 0)
        ::unlink(name.constData());
    *problem = QStringLiteral("cannot write %1: %2. ").arg(path, reasonOf(error)) + WHAT_TO_DO;
    errno = error;
    return false;
}

} // namespace

// Where the absolute `path` leads, its links followed as far as they
// exist (as `realpath -m` does); empty when it cannot be resolved (a loop
// of links, an unreadable link).
QString resolvedPath(const QString& path)
{
    QStringList pending = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList done;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!done.isEmpty())
                done.removeLast();
            continue;
        }
        const QString candidate = QLatin1Char('/') + (done + QStringList{part}).join(QLatin1Char('/'));
        struct stat status;
        if (::lstat(QFile::encodeName(candidate).constData(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            done << part;
            continue;
        }
        QString target;
        if (++links > MAX_LINKS || !linkTarget(candidate, &target))
            return QString();
        if (target.startsWith(QLatin1Char('/')))
            done.clear();
        pending = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return QLatin1Char('/') + done.join(QLatin1Char('/'));
}

QString notAFolder(const QString& root, const QString& path)
{
    QString step = root;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        step += QLatin1Char('/') + part;
        struct stat status;
        if (::lstat(QFile::encodeName(step).constData(), &status) != 0)
            return QString();
        if (::stat(QFile::encodeName(step).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return noFolderAt(step, ENOTDIR) + QStringLiteral(": nothing was written. ") + WHAT_TO_DO;
    }
    return QString();
}

bool makeFolder(const QString& path, QString* problem)
{
    const QByteArray name = QFile::encodeName(path);
    int error = 0;
    for (int slash = name.indexOf('/', 1); error == 0; slash = name.indexOf('/', slash + 1)) {
        const QByteArray step = slash < 0 ? name : name.left(slash);
        if (::mkdir(step.constData(), 0755) != 0 && errno != EEXIST)
            error = errno;
        if (slash < 0)
            break;
    }
    struct stat status;
    if (::stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return true;
    error = error ? error : errno;
    *problem = noFolderAt(path, error) + QStringLiteral(". ") + WHAT_TO_DO;
    errno = error;
    return false;
}

bool isFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString fullFilesystem(const QString& root, int error)
{
    return QStringLiteral("the filesystem of %1 is full (%2): the layout ended there, each file whole or not "
                          "there. Free some room on it and run again, or set NIVRA_ROOT to a directory on another "
                          "filesystem.")
        .arg(root, reasonOf(error));
}

bool setUpFakeRoot(const QString& root, QStringList* problems)
{
    QStringList found;
    const QString absoluteRoot = QDir::isAbsolutePath(root) ? root : QDir::current().absoluteFilePath(root);
    const QString resolvedRoot = resolvedPath(absoluteRoot);
    if (resolvedRoot.isEmpty())
        found << QStringLiteral("cannot resolve the root %1: a loop of links. Set NIVRA_ROOT to a directory of its "
                                "own.")
                     .arg(root);
    const std::vector<Entry> tree = fakeRootEntries();

    // Nothing is written anywhere while any of it would land outside the
    // root: a link below it to one of the host's folders would otherwise
    // lay the instrument's files among the host's. Nor while a folder
    // cannot be made for a file in its way: the tree would be left half
    // laid out.
    std::vector<const Entry*> toMake;
    for (const Entry& entry : tree) {
        if (resolvedRoot.isEmpty())
            break;
        const QString path = resolvedRoot + QLatin1Char('/') + entry.path;
        if (entry.kind == Entry::Folder && isCoveredByAMount(path))
            continue;
        QString target;
        const QString link = leadingOut(resolvedRoot, entry.path, &target);
        QString problem;
        if (!link.isEmpty())
            problem = (target.isEmpty()
                           ? QStringLiteral("%1 cannot be resolved (a loop of links): nothing was written. ").arg(link)
                           : QStringLiteral("%1 leads to %2, outside the root %3: nothing was written. ")
                                 .arg(link, target, resolvedRoot)) +
                      WHAT_TO_DO;
        else if (entry.kind == Entry::Folder)
            problem = notAFolder(resolvedRoot, entry.path);
        if (problem.isEmpty())
            toMake.push_back(&entry);
        else if (!found.contains(problem))
            found << problem;
    }

    if (found.isEmpty()) {
        // What lies below a folder that could not be made is not tried:
        // the folder's line says it all.
        QStringList missingFolders;
        for (const Entry* entry : toMake) {
            const QString path = resolvedRoot + QLatin1Char('/') + entry->path;
            if (std::any_of(missingFolders.cbegin(), missingFolders.cend(),
                            [&](const QString& folder) { return isBelow(path, folder); }))
                continue;
            QString problem;
            bool ok = true;
            if (entry->kind == Entry::Folder)
                ok = makeFolder(path, &problem);
            else if (entry->kind == Entry::File || !QFileInfo::exists(path))
                ok = writeFile(path, entry->content, &problem);
            if (!ok && isFull(errno)) {
                found = QStringList{fullFilesystem(root, errno)};
                break;
            }
            if (!ok)
                found << problem;
            if (!ok && entry->kind == Entry::Folder)
                missingFolders << path;
        }
    }
    if (problems)
        *problems = found;
    return found.isEmpty();
}

} // namespace nivra_sim
