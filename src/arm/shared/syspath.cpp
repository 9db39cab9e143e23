/*
 * Puts absolute paths below a root directory taken from NIVRA_ROOT, or from a build-dependent
 * default when that is unset or empty.
 */
#include "shared/syspath.h"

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

QString sysPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return path;
    const QString root = sysRoot();
    // A path already below the root comes back unchanged, so a second call does no harm: with root
    // /r, /a becomes /r/a and stays /r/a.
    if (root.isEmpty() || path.startsWith(root + QLatin1Char('/')))
        return path;
    return root + path;
}

std::string sysPath(const std::string& path)
{
    return sysPath(QString::fromStdString(path)).toStdString();
}

} // namespace nivra
