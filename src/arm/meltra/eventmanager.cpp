/*
 * Turns each DSP link event into an IPC event through one path: the bridge's signal calls a slot,
 * the slot reads the payload into a member record in host order, and the record is published. A
 * payload of the wrong size ends there with a warning. Probe changes take two more steps, the swap
 * for emulated probes and the log text.
 */
#include "meltra/eventmanager.h"

#include "ipc/ipcserver.h"
#include "meltra/dspbridge.h"
#include "meltra/emulatedprobeconfig.h"
#include "meltra/probeemulation.h"
#include "nivra/logging.h"

#include <cctype>
#include <cstring>
#include <sstream>

namespace meltra {

namespace {

// The link hands over exactly the record's size for each event; anything
// else is not that record and is not published.
template <class Record>
bool hostRecord(const QByteArray& payload, Record& record)
{
    if (ipc::readLinkRecord(payload, record))
        return true;
    NLOG_WARN(nivra::loggers::EVENT_MANAGER,
              "Event payload of " << payload.size() << " bytes instead of " << sizeof(Record) << " dropped.");
    return false;
}

template <class Record>
void publish(ipc::IPC_MSG id, const Record& record)
{
    // Without a messaging server the event is dropped silently.
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
        server->publishEvent(id, record);
}

} // namespace

EventManager::EventManager(const ProbeEmulation& probeEmulation)
    : QObject(nullptr), m_probeEmulation(probeEmulation), m_live(), m_probes(), m_trend(), m_demand()
{
    DspBridge* bridge = DspBridge::getInstance();
    // Connected without a queue on one thread, each slot runs to its end inside the bridge's emit.
    connect(bridge, &DspBridge::liveDataReady, this, &EventManager::processLiveData);
    connect(bridge, &DspBridge::probeChanged, this, &EventManager::processProbeChanged);
    connect(bridge, &DspBridge::trendDataReady, this, &EventManager::processTrendData);
    connect(bridge, &DspBridge::demandDataReady, this, &EventManager::processDemandData);
}

EventManager::~EventManager() = default;

void EventManager::processLiveData(const QByteArray& payload)
{
    if (hostRecord(payload, m_live))
        publish(ipc::IPC_MSG_EVENT_LIVE_DATA, m_live);
}

void EventManager::processTrendData(const QByteArray& payload)
{
    if (hostRecord(payload, m_trend))
        publish(ipc::IPC_MSG_EVENT_TREND_DATA, m_trend);
}

void EventManager::processDemandData(const QByteArray& payload)
{
    if (hostRecord(payload, m_demand))
        publish(ipc::IPC_MSG_EVENT_DEMAND_DATA, m_demand);
}

void EventManager::processProbeChanged(const QByteArray& payload)
{
    // The DSP's record must be readable even during emulation, so a malformed event publishes
    // nothing.
    if (!hostRecord(payload, m_probes))
        return;
    if (m_probeEmulation.isActive())
        m_probes = EMULATED_DSP_PROBE_CONFIG;
    publish(ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED, m_probes);
    NLOG_INFO(nivra::loggers::EVENT_MANAGER, probeLogText(m_probes));
}

QString EventManager::probeLogText(const kova::KOVA_DSP_PROBE_CONFIG& config)
{
    std::ostringstream text;
    text << "Probe status was changed:\n";
    for (int channel = 0; channel < 3; ++channel) {
        const kova::KOVA_DSP_PROBE& probe = config.probe[channel];
        // Taken by its full size, since a model name that fills the array has no terminating zero.
        // Padding zeros are not printable and show up as dots.
        std::string model(probe.model, sizeof(probe.model));
        for (char& c : model)
            if (!std::isprint(static_cast<unsigned char>(c)))
                c = '.';
        // Channel 0 prints as A and channel 2 as C; the fourth probe is left out of the text.
        text << "  Channel " << char('A' + channel) << ":\n"
             << "    model: \"" << model << "\"\n"
             << "    serial: " << probe.serial << "\n"
             << "    type: " << kova::toString(kova::INPUT_TYPE(probe.type)) << "(" << probe.type << ")\n"
             << "    status: " << kova::toString(kova::PROBE_STATUS(probe.status)) << "(" << probe.status << ")\n"
             << "    range: " << probe.range << "A\n";
    }
    return QString::fromStdString(text.str());
}

} // namespace meltra
