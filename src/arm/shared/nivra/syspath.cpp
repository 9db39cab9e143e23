#include "nivra/syspath.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace nivra {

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

QString hostRootRefusal()
{
    if (isInstrumentBuild())
        return QString();
    const QString root = sysRoot();
    const QString slash = QStringLiteral("/");
    if (QDir::cleanPath(root) != slash && QFileInfo(root).canonicalFilePath() != slash)
        return QString();
    return QStringLiteral("NIVRA_ROOT \"%1\" resolves to \"/\": a build not made for the instrument would take "
                          "this computer for the instrument. Set NIVRA_ROOT to a directory of its own.")
        .arg(QString::fromLocal8Bit(std::getenv("NIVRA_ROOT")));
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
