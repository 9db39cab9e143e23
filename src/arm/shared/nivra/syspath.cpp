#include "nivra/syspath.h"

#include <QDir>
#include <QFile>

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
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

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
    if (resolved.isEmpty() || resolved == QStringLiteral("/")) {
        found = QStringLiteral("resolves to \"/\"");
    } else {
        // A name is not enough: a bind mount of "/" is "/" under another one.
        struct stat root;
        struct stat host;
        if (::stat(QFile::encodeName(resolved).constData(), &root) == 0 && ::stat("/", &host) == 0 &&
            root.st_dev == host.st_dev && root.st_ino == host.st_ino)
            found =
                QStringLiteral("resolves to \"%1\", which is \"/\" itself (device:inode %2:%3, a mount of \"/\")")
                    .arg(resolved, QString::number(qulonglong(root.st_dev)), QString::number(qulonglong(root.st_ino)));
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
    if (root.isEmpty() || path.startsWith(root + QLatin1Char('/')))
        return path;
    return root + path;
}

std::string sysPath(const std::string& path)
{
    return sysPath(QString::fromStdString(path)).toStdString();
}

} // namespace nivra
