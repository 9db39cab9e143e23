#pragma once

#include "kova/kovastructures.h"
#include "shared/initsingleton.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace meltra {

class ProbeEmulation;

// Republishes the DSP's unsolicited link events (live data, probe changes,
// session trend and demand records) as IPC events on meltra's events
// endpoint, in the host's byte order. Probe changes are also logged, and
// while probe emulation is on the emulated probes stand in for the DSP's.
// Runs inside the serial read notification on the event-loop thread.
class EventManager : public QObject, public shared::InitSingletonT<EventManager>
{
    Q_OBJECT

public:
    // Connects to the DSP bridge's instance, which must exist; reads
    // `probeEmulation`, which must outlive the manager.
    explicit EventManager(const ProbeEmulation& probeEmulation);
    ~EventManager() override;

    void initialize() {}

    // The INFO text that a probe change logs, channels A to C.
    static QString probeLogText(const kova::KOVA_DSP_PROBE_CONFIG& config);

public slots:
    void processLiveData(const QByteArray& payload);
    void processProbeChanged(const QByteArray& payload);
    void processTrendData(const QByteArray& payload);
    void processDemandData(const QByteArray& payload);

private:
    const ProbeEmulation& m_probeEmulation;
    kova::KOVA_METERS_ENERGY m_live;
    kova::KOVA_DSP_PROBE_CONFIG m_probes;
    kova::KOVA_TREND_ENERGY m_trend;
    kova::KOVA_DEMAND_ENERGY m_demand;
};

} // namespace meltra
