#include "shared/syspath.h"

#include <cstdlib>

namespace nivra {

QString sysRoot()
{
    const char* root = std::getenv("NIVRA_ROOT");
    if (!root || !*root)
        return QString();
    QString r = QString::fromUtf8(root);
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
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
