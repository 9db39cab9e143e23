#pragma once

#include "meltra/probeemulation.h"

#include <QCoreApplication>

namespace meltra {

// meltra's application object. It creates and wires the service objects in
// a fixed order (each constructor finds the earlier ones through their
// singleton accessors), starts the DSP start-up sequence, and releases the
// objects in the reverse order. It also holds the probe-emulation switch,
// which lives as long as the process, and hands it to the request and event
// managers.
class MeltraApp : public QCoreApplication
{
    Q_OBJECT

public:
    // Creates the configuration directory (with its parents) when it is
    // missing; the components that write into it report their own failures.
    MeltraApp(int& argc, char** argv);
    // Releases the service objects that initialize() created: the managers
    // newest first, then the messaging server, then the DSP bridge.
    ~MeltraApp() override;

    // Messaging server (bound, with the response endpoints of every client
    // meltra serves), DSP bridge, event manager, request manager, status
    // manager, session manager. Throws zmq::error_t when an endpoint cannot
    // be bound, before the DSP line is opened.
    void initialize();
    // Begins the DSP start-up sequence.
    void start();

    ProbeEmulation& probeEmulation() { return m_probeEmulation; }

private:
    ProbeEmulation m_probeEmulation;
};

} // namespace meltra
