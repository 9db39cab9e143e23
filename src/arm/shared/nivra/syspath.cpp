/*
 * Maps absolute paths of the instrument's file system below a root directory, so that a build for
 * another computer can work in a tree of its own. sysRoot() reads NIVRA_ROOT anew on each call,
 * and sysPath() puts the root in front of a path. hostRootRefusal() tells whether that root is
 * really part of this computer's own system: it resolves the root and the known system folders
 * with resolvedPath(), then compares names, then device and inode. It only returns a text, empty
 * when there is no objection; acting on it is left to the caller, and sysPath() does not check.
 */
#include "nivra/syspath.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace nivra {

namespace {

std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are dropped, so "/usr//lib/" gives usr and lib; "." and ".." are kept for
    // resolvedPath() to handle.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The path of the components from `first` to `last`, each behind a slash.
template <typename Iterator>
std::string joined(Iterator first, Iterator last)
{
    std::string path;
    for (; first != last; ++first)
        path += '/' + *first;
    return path;
}

} // namespace

// Names are compared whole after resolving, so a directory below one of these, such as
// /home/nivra, is not itself a match. "/" is not listed because hostRootRefusal() treats it
// separately.
const std::vector<QString>& hostSystemFolders()
{
    static const std::vector<QString> folders = {
        QStringLiteral("/bin"),         QStringLiteral("/boot"),       QStringLiteral("/dev"),
        QStringLiteral("/etc"),         QStringLiteral("/home"),       QStringLiteral("/lib"),
        QStringLiteral("/lib32"),       QStringLiteral("/lib64"),      QStringLiteral("/libx32"),
        QStringLiteral("/media"),       QStringLiteral("/mnt"),        QStringLiteral("/opt"),
        QStringLiteral("/proc"),        QStringLiteral("/root"),       QStringLiteral("/run"),
        QStringLiteral("/sbin"),        QStringLiteral("/srv"),        QStringLiteral("/sys"),
        QStringLiteral("/tmp"),         QStringLiteral("/usr"),        QStringLiteral("/var"),
        QStringLiteral("/usr/bin"),     QStringLiteral("/usr/games"),  QStringLiteral("/usr/include"),
        QStringLiteral("/usr/lib"),     QStringLiteral("/usr/lib32"),  QStringLiteral("/usr/lib64"),
        QStringLiteral("/usr/libexec"), QStringLiteral("/usr/libx32"), QStringLiteral("/usr/local"),
        QStringLiteral("/usr/sbin"),    QStringLiteral("/usr/share"),  QStringLiteral("/usr/src"),
        QStringLiteral("/var/backups"), QStringLiteral("/var/cache"),  QStringLiteral("/var/lib"),
        QStringLiteral("/var/local"),   QStringLiteral("/var/lock"),   QStringLiteral("/var/log"),
        QStringLiteral("/var/mail"),    QStringLiteral("/var/opt"),    QStringLiteral("/var/run"),
        QStringLiteral("/var/spool"),   QStringLiteral("/var/tmp"),
    };
    return folders;
}

bool isInstrumentBuild()
{
#if defined(NIVRA_ON_DEVICE) && NIVRA_ON_DEVICE
    return true;
#else
    return false;
#endif
}

QString sysRoot()
{
    const char* root = std::getenv("NIVRA_ROOT");
    if (!root || !*root)
        return isInstrumentBuild() ? QString() : QString::fromLatin1(DEFAULT_OFF_DEVICE_ROOT);
    QString r = QString::fromUtf8(root);
    // Makes "/srv/inst//" into "/srv/inst", so that sysPath() can append a path that starts with a
    // slash; a lone "/" is kept.
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

// Follows links by hand, because the path need not exist. Where /var/lock is a link to /run/lock,
// done holds var when lock is met, is then cleared, and run and lock are walked instead. The
// result is empty for an empty path, an unreadable link or more than 40 links.
QString resolvedPath(const QString& path)
{
    std::string absolute = QFile::encodeName(path).toStdString();
    if (absolute.empty())
        return QString();
    if (absolute[0] != '/')
        absolute = QFile::encodeName(QDir::currentPath()).toStdString() + '/' + absolute;
    // Components still to walk, the next one last.
    const std::vector<std::string> given = components(absolute);
    std::vector<std::string> todo(given.rbegin(), given.rend());
    std::vector<std::string> done;
    std::set<std::tuple<dev_t, ino_t, std::string>> seen;
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.back();
        todo.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            // The parent of the root is the root itself. Links met earlier have been followed by
            // now (loops aside), so dropping the last name gives the real parent directory.
            if (!done.empty())
                done.pop_back();
            continue;
        }
        const std::string here = joined(done.begin(), done.end()) + '/' + part;
        struct stat info;
        if (::lstat(here.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            // What does not exist (yet) is taken by its name.
            done.push_back(part);
            continue;
        }
        // A link met again with the same rest of the path to go is a loop,
        // which realpath -m keeps by its name; a loop that grows the rest
        // at every turn is never met so, and realpath -m never returns.
        const std::string rest = joined(todo.rbegin(), todo.rend());
        // The rest is part of the key because one link may rightly be met twice, as in
        // /a/link/../link/b, with a different path still to go.
        if (!seen.insert(std::make_tuple(info.st_dev, info.st_ino, rest)).second) {
            done.push_back(part);
            continue;
        }
        if (++links > 40)
            return QString();
        char target[PATH_MAX];
        const ssize_t length = ::readlink(here.c_str(), target, sizeof(target));
        if (length <= 0 || size_t(length) >= sizeof(target))
            return QString();
        const std::string text(target, size_t(length));
        if (text[0] == '/')
            done.clear();
        const std::vector<std::string> through = components(text);
        // The link's own name was never added to done, so a relative target continues from the
        // link's directory. Inserted in reverse, a target usr/lib with x still to go leaves x,
        // lib, usr, and usr is taken next.
        todo.insert(todo.end(), through.rbegin(), through.rend());
    }
    const std::string result = joined(done.begin(), done.end());
    return QFile::decodeName(result.empty() ? QByteArray("/") : QByteArray::fromStdString(result));
}

QString hostRootRefusal()
{
    if (isInstrumentBuild())
        return QString();
    // Resolved the way scripts/hostroot does (realpath -m): a root that does
    // not exist yet may still pass through a link to "/" on its way there.
    const QString resolved = resolvedPath(sysRoot());
    QString found;
    // The folders as this computer's links name them: /lib may be /usr/lib
    // and /var/lock /run/lock.
    std::vector<QString> folders;
    for (const QString& folder : hostSystemFolders()) {
        const QString name = resolvedPath(folder);
        // A folder that cannot be resolved is left out; two that resolve alike, such as /bin and
        // /usr/bin where one links to the other, are kept once.
        if (!name.isEmpty() && std::find(folders.begin(), folders.end(), name) == folders.end())
            folders.push_back(name);
    }
    // A root that could not be resolved is refused like "/", since it is not known where it leads.
    if (resolved.isEmpty() || resolved == QStringLiteral("/")) {
        found = QStringLiteral("resolves to \"/\"");
    } else if (std::find(folders.begin(), folders.end(), resolved) != folders.end()) {
        found = QStringLiteral("resolves to \"%1\", a system folder of this computer").arg(resolved);
    } else {
        // A name is not enough: a bind mount of "/" is "/" under another one,
        // and so is one of a system folder.
        struct stat root;
        if (::stat(QFile::encodeName(resolved).constData(), &root) == 0) {
            folders.insert(folders.begin(), QStringLiteral("/"));
            for (const QString& folder : folders) {
                struct stat host;
                if (::stat(QFile::encodeName(folder).constData(), &host) == 0 && root.st_dev == host.st_dev &&
                    root.st_ino == host.st_ino) {
                    found = QStringLiteral("resolves to \"%1\", which is \"%2\" itself (device:inode %3:%4, a mount "
                                           "of \"%2\")")
                                .arg(resolved, folder, QString::number(qulonglong(root.st_dev)),
                                     QString::number(qulonglong(root.st_ino)));
                    break;
                }
            }
        }
    }
    if (found.isEmpty())
        return QString();
    return QStringLiteral("NIVRA_ROOT \"%1\" %2: a build not made for the instrument would take "
                          "this computer for the instrument. Set NIVRA_ROOT to a directory of its own.")
        .arg(QString::fromLocal8Bit(std::getenv("NIVRA_ROOT")), found);
}

QString sysPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return path;
    const QString root = sysRoot();
    // A path already below the root is returned unchanged, so a second call adds nothing: with
    // root /srv/inst, /etc/x becomes /srv/inst/etc/x and stays so. The slash in the test keeps
    // /srv/inst2/x from counting as below the root.
    if (root.isEmpty() || path.startsWith(root + QLatin1Char('/')))
        return path;
    return root + path;
}

std::string sysPath(const std::string& path)
{
    return sysPath(QString::fromStdString(path)).toStdString();
}

} // namespace nivra
