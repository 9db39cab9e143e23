#include "system/localtimezone.h"

#include "nivra/common.h"
#include "nivra/syspath.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>

#include <memory>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

namespace nivra_system {

namespace {

// The link is replaced by a rename, which a watch on the link itself (on
// the file it points to) never sees: the directory holding it is watched,
// or while that does not exist yet, the nearest directory above it.
class LinkFollower
{
public:
    // Points the zone at the link as it is now.
    void refresh()
    {
        if (m_watcher)
            watchNearestDirectory();
        const QString link = LocalTimeZone::linkPath();
        const QByteArray state = linkState(link);
        if (state == m_state)
            return;
        m_state = state;
        QByteArray zone = "UTC0";
        if (!state.isEmpty()) {
            // Two spellings of one path, taken in turn.
            m_dotted = !m_dotted;
            const QFileInfo info(link);
            zone = ':' + QFile::encodeName(m_dotted ? info.path() + QStringLiteral("/./") + info.fileName() : link);
        }
        ::setenv("TZ", zone.constData(), 1);
        ::tzset();
    }

    // Needs the application's event dispatcher.
    void watch()
    {
        if (m_watcher)
            return;
        m_watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, [this] { refresh(); });
        refresh();
    }

private:
    // Which file the link leads to, and which version of it; empty when
    // there is none.
    static QByteArray linkState(const QString& link)
    {
        struct stat target;
        if (::stat(QFile::encodeName(link).constData(), &target) != 0)
            return QByteArray();
        return QFile::encodeName(QFileInfo(link).symLinkTarget()) + '|' + QByteArray::number(quint64(target.st_dev)) +
               '|' + QByteArray::number(quint64(target.st_ino)) + '|' + QByteArray::number(qint64(target.st_mtime));
    }

    void watchNearestDirectory()
    {
        QString directory = QFileInfo(LocalTimeZone::linkPath()).path();
        const QString root = nivra::sysRoot();
        while (!QFileInfo(directory).isDir() && directory.length() > root.length())
            directory = QFileInfo(directory).path();
        if (m_watcher->directories() == QStringList(directory))
            return;
        if (!m_watcher->directories().isEmpty())
            m_watcher->removePaths(m_watcher->directories());
        m_watcher->addPath(directory);
    }

    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QByteArray m_state{"?"};
    bool m_dotted = false;
};

std::unique_ptr<LinkFollower>& follower()
{
    static std::unique_ptr<LinkFollower> instance;
    return instance;
}

void watchLink()
{
    if (follower())
        follower()->watch();
}

// Called by the application object's constructor, before its event
// dispatcher may be ready.
void watchLinkOnceTheLoopRuns()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &watchLink, Qt::QueuedConnection);
}

} // namespace

QString LocalTimeZone::linkPath()
{
    return nivra::sysPath(nivra::Common::CONFIG_DIR + QStringLiteral("localtime"));
}

void LocalTimeZone::followRootLink()
{
    if (!nivra::isOffDevice() || follower())
        return;
    follower() = std::make_unique<LinkFollower>();
    follower()->refresh();
    if (QCoreApplication::instance())
        watchLink();
    else
        qAddPreRoutine(&watchLinkOnceTheLoopRuns);
}

void LocalTimeZone::readRootLinkNow()
{
    if (follower())
        follower()->refresh();
}

void LocalTimeZone::stopFollowing()
{
    follower().reset();
}

} // namespace nivra_system
