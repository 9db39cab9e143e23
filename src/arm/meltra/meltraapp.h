#pragma once

#include <QCoreApplication>

namespace meltra {

// meltra's application object. Besides being the process's Qt application
// it carries the probe-emulation flag, which lives as long as the process:
// every start of meltra begins with it off.
class MeltraApp : public QCoreApplication
{
    Q_OBJECT

public:
    // Creates the configuration directory (with its parents) when it is
    // missing; the components that write into it report their own failures.
    MeltraApp(int& argc, char** argv);
    ~MeltraApp() override;

    // The running application, or null when the process's application is
    // not a MeltraApp.
    static MeltraApp* instance();

    // Read and written on the event-loop thread only, so not locked.
    bool isProbeEmulationActive() const { return m_probeEmulationActive; }
    void setProbeEmulationActive(bool active) { m_probeEmulationActive = active; }

private:
    bool m_probeEmulationActive;
};

} // namespace meltra
