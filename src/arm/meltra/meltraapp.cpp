#include "meltraapp.h"

#include "common.h"
#include "syspath.h"

#include <QDir>

namespace meltra {

MeltraApp::MeltraApp(int& argc, char** argv) : QCoreApplication(argc, argv), m_probeEmulationActive(false)
{
    QDir().mkpath(nivra::sysPath(nivra::Common::CONFIG_DIR));
}

MeltraApp::~MeltraApp() = default;

MeltraApp* MeltraApp::instance()
{
    return qobject_cast<MeltraApp*>(QCoreApplication::instance());
}

} // namespace meltra
