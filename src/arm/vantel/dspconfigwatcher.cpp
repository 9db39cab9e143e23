/*
 * Compares each DSP configuration with the one kept before and each probe's state with the last
 * one seen, and turns the differences into live data restarts, requests to meltra and messages.
 * Both change handlers work on copies taken from the shared buffers, so no lock is held while they
 * send requests or raise messages. Nothing is compared until a real configuration has arrived, and
 * a recording session changes the outcome: the mapping stays and the session's own probes become
 * the reference. The range check runs at the end of both handlers, followed by an update of the
 * energy ranges.
 */
#include "vantel/dspconfigwatcher.h"

#include "model/buffers/buffertable.h"
#include "nivra/logging.h"
#include "session/loggingsession.h"
#include "system/instrumentconfig.h"
#include "vantel/infoview.h"
#include "vantel/liveenergysums.h"
#include "vantel/messagecatalogue.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"

#include <QTimer>

#include <cstring>

namespace nivra_ui {

namespace {

// Also the state assumed before any probe has been seen, so a probe that is absent from the start
// does not count as having gone.
constexpr uint16_t PROBE_DISCONNECTED = 1;
// The live-data interval code counts 200 ms steps.
constexpr int LIVE_INTERVAL_STEP_MS = 200;
// A code of 0 would spin the live trend's data check; it checks at the
// default pace instead.
constexpr int FALLBACK_LIVE_INTERVAL_MS = 1000;

// Only 2 and 3 count as connected. A status of 0 is neither connected nor PROBE_DISCONNECTED, so
// it sets off neither the comparison with the session's probe nor the disconnected message.
bool isConnected(uint16_t state)
{
    return state == 2 || state == 3;
}

// The probe's model name up to its NUL or the end of its field: a name
// that fills the field has no NUL and must not be read past it.
QByteArray probeName(const kova::KOVA_DSP_PROBE& probe)
{
    return QByteArray(probe.model, static_cast<int>(qstrnlen(probe.model, sizeof probe.model)));
}

// Copies the session while the class lock is held, so that the caller can examine it afterwards
// without the lock. Without a buffer the caller's object stays as it was constructed.
void sessionSnapshot(session::LoggingSession& copy)
{
    thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
    if (const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance())
        copy.copyFrom(buffer->getData());
}

} // namespace

DspConfigWatcher::DspConfigWatcher(LiveEnergySums& liveEnergy, QObject* parent)
    : QObject(parent)
    , m_liveEnergy(liveEnergy)
    , m_hasPreviousDspConfig(false)
    , m_previousDspConfig()
    , m_lastProbeStates{PROBE_DISCONNECTED, PROBE_DISCONNECTED, PROBE_DISCONNECTED}
{ }

// After this the next configuration that has arrived is taken as the new reference without
// comparison. Probe states start at disconnected again, so a probe that is still absent does not
// look like one that has just gone.
void DspConfigWatcher::reset()
{
    m_hasPreviousDspConfig = false;
    for (uint16_t& state : m_lastProbeStates)
        state = PROBE_DISCONNECTED;
}

bool DspConfigWatcher::restoreDefaultMapping(kova::KOVA_DSP_CONFIG& config)
{
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        // The comparison must come before the three assignments below, which overwrite what it
        // reads. Once one phase differs the result stays true, but the copying goes on for the
        // remaining phases.
        changed = changed || config.voltageMapping[i] != kova::DEFAULT_DSP_CONFIG.voltageMapping[i] ||
                  config.probeIndex[i] != kova::DEFAULT_DSP_CONFIG.probeIndex[i] ||
                  config.currentPolarity[i] != kova::DEFAULT_DSP_CONFIG.currentPolarity[i];
        config.voltageMapping[i] = kova::DEFAULT_DSP_CONFIG.voltageMapping[i];
        config.probeIndex[i] = kova::DEFAULT_DSP_CONFIG.probeIndex[i];
        config.currentPolarity[i] = kova::DEFAULT_DSP_CONFIG.currentPolarity[i];
    }
    return changed;
}

// Takes the configuration, works out what differs from the previous one, and only then acts:
// restart of the live data, default mapping, chart reset, range check. The new configuration
// becomes the reference at the end.
void DspConfigWatcher::onDspConfigChange()
{
    kova::KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    // The code is turned into milliseconds, so a code of 5 gives 5 * 200 = 1000 ms. The warning
    // shows this raw product, before the fallback replaces a value that is not positive.
    int intervalMs = config.liveInterval * LIVE_INTERVAL_STEP_MS;
    if (config.liveInterval != kova::DEFAULT_DSP_CONFIG.liveInterval)
        NLOG_WARN(nivra::loggers::NIVRA_UI, "Unusual live data interval is set: " << intervalMs << "msec");
    if (intervalMs <= 0)
        intervalMs = FALLBACK_LIVE_INTERVAL_MS;

    // Until meltra's configuration has come the buffer holds its default:
    // kept as the first configuration, it would make meltra's own look like
    // a change, and the mapping and fixed current ranges would be reset.
    if (!model::BufferTable::hasArrived<DspConfigBuffer>()) {
        // The energy ranges are brought up to date on the early returns as well, since they are
        // needed whether or not there is anything to compare.
        m_liveEnergy.updateRanges();
        return;
    }
    // Until meltra's session is known too, a configuration may be one read
    // before a session resumed; it is taken, not compared.
    if (!m_hasPreviousDspConfig || !model::BufferTable::hasArrived<LoggingSessionBuffer>()) {
        m_previousDspConfig = config;
        m_hasPreviousDspConfig = true;
        m_liveEnergy.updateRanges();
        return;
    }
    {
        // The lock covers just the timer restart. This happens on each compared configuration,
        // even when the interval is the same as before.
        thread::LockGuard guard(LiveTrendBuffer::getClassLock());
        if (LiveTrendBuffer* trend = LiveTrendBuffer::getInstance())
            trend->restartDataCheckTimer(intervalMs);
    }

    // This is a reference to the member, not a copy, so all the differences below have to be
    // worked out before the member is overwritten at the end of the method.
    const kova::KOVA_DSP_CONFIG& previous = m_previousDspConfig;
    bool floatsDiffer = false;
    const float* now = &config.nominalVoltage;
    const float* before = &previous.nominalVoltage;
    // Walks twelve consecutive floats starting at nominalVoltage. The loop therefore depends on
    // the layout of the structure: a field inserted, removed or moved there changes what is
    // compared.
    for (int i = 0; i < 12; ++i)
        floatsDiffer = floatsDiffer || now[i] != before[i];
    bool rangesDiffer = false;
    bool scalesDiffer = false;
    for (int i = 0; i < 3; ++i) {
        rangesDiffer = rangesDiffer || config.currentRange[i] != previous.currentRange[i];
        scalesDiffer = scalesDiffer || config.voltageScale[i] != previous.voltageScale[i] ||
                       config.currentScale[i] != previous.currentScale[i];
    }
    // The sizes given to memcmp are bytes, not elements, and have to be kept in step with the
    // field types in the structure.
    const bool mappingDiffers = std::memcmp(config.voltageMapping, previous.voltageMapping, 12) != 0 ||
                                std::memcmp(config.currentPolarity, previous.currentPolarity, 6) != 0;
    const bool topologyChanged = config.topology != previous.topology;
    const bool liveIntervalChanged = config.liveInterval != previous.liveInterval;
    const bool nominalChanged = config.nominalVoltage != previous.nominalVoltage;
    const bool studyChanged = config.studyType != previous.studyType;
    // The restart waits for one full interval and one step more: with a code of 5 that is 1000 +
    // 200 = 1200 ms. The signal is raised from the event loop, after this method has finished.
    if (topologyChanged || liveIntervalChanged || mappingDiffers || floatsDiffer || rangesDiffer || studyChanged)
        QTimer::singleShot(intervalMs + LIVE_INTERVAL_STEP_MS, this, &DspConfigWatcher::liveDataRestartDue);

    // The user cannot change the set-up while a session records: a change
    // then is the session's own configuration taking over (a resume, a
    // restart of meltra), and the mapping the user set is the session's.
    session::LoggingSession session;
    sessionSnapshot(session);
    const bool resetMapping = !session.isPendingOrActive() &&
                              (topologyChanged || nominalChanged || studyChanged || scalesDiffer || rangesDiffer);
    if (resetMapping) {
        // Only the local copy is altered here. The buffer changes when meltra publishes the
        // configuration it has been sent.
        restoreDefaultMapping(config);
        if (NivraCoreApplication* app = NivraCoreApplication::instance())
            app->meltraRequests().setDspConfig(config);
    }
    // A narrower condition than that for the live data restart: a new interval, mapping or range
    // alone leaves the charts as they are.
    if (topologyChanged || nominalChanged || studyChanged)
        emit resetLiveCharts();
    checkCurrentRanges();
    // When the mapping was reset, the copy kept here already has the default mapping. The same
    // mapping coming back from meltra is then no difference and does not set off another restart
    // by itself.
    m_previousDspConfig = config;
    m_liveEnergy.updateRanges();
}

// Sets all three current ranges to automatic when commonCurrentProbe finds no probe for the
// present wiring. True means that this call asked for the change; false means that data was
// missing, a common probe exists or the ranges were automatic already.
bool DspConfigWatcher::checkCurrentRanges()
{
    // An empty probe buffer reads as no probe connected, and the default
    // DSP configuration is not meltra's: neither may set fixed ranges to
    // automatic.
    if (!model::BufferTable::hasArrived<DspConfigBuffer>() || !model::BufferTable::hasArrived<ProbeConfigBuffer>())
        return false;
    kova::KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    const kova::KOVA_DSP_PROBE_CONFIG probes =
        model::BufferTable::snapshot<ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
    if (nivra_system::commonCurrentProbe(config.topology, config.probeIndex, probes) >= 0)
        return false;
    // -1 stands for automatic. Stopping here when all three have it keeps the answer from meltra,
    // which leads back into this check, from causing the same request again.
    if (config.currentRange[0] == -1 && config.currentRange[1] == -1 && config.currentRange[2] == -1)
        return false;
    for (int16_t& range : config.currentRange)
        range = -1;
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        app->meltraRequests().setDspConfig(config);
    session::LoggingSession session;
    sessionSnapshot(session);
    // The message is for a user who is setting up. During a session the ranges are changed without
    // it.
    if (!session.isPendingOrActive())
        InfoView::queueMessage(InfoView::MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO);
    return true;
}

// During a session each channel in use is compared with the probe the session began with. A probe
// that has gone raises a message, one that is back gets the session's range again, and one with
// another name or serial number ends the session. Without a session only the states and the ranges
// are looked after.
void DspConfigWatcher::onProbeConfigChange()
{
    kova::KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    const kova::KOVA_DSP_PROBE_CONFIG probes =
        model::BufferTable::snapshot<ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
    session::LoggingSession session;
    sessionSnapshot(session);
    if (session.isPendingOrActive()) {
        const kova::KOVA_DSP_CONFIG& sessionConfig = session.getDspConfig();
        const kova::KOVA_DSP_PROBE_CONFIG& sessionProbes = session.getProbeConfig();
        bool disconnected = false;
        bool rangesRestored = false;
        bool different = false;
        for (int c : nivra_system::channelsForTopology(sessionConfig.topology, sessionConfig.probeIndex)) {
            // The channel indexes the three-element arrays below, so a value outside 0 to 2 is
            // passed over.
            if (c < 0 || c > 2)
                continue;
            const kova::KOVA_DSP_PROBE& probe = probes.probe[c];
            const kova::KOVA_DSP_PROBE& sessionProbe = sessionProbes.probe[c];
            const uint16_t state = probe.status;
            // Counts the moment of going, not the condition: with last state 2, session state 2
            // and now 1 it is set, while a probe the session already began without does not set
            // it.
            if (state != m_lastProbeStates[c] && state != sessionProbe.status && state == PROBE_DISCONNECTED)
                disconnected = true;
            if (isConnected(state)) {
                // The range may have been set to automatic while the probe was away; the session's
                // value is put back once the probe is connected.
                if (sessionConfig.currentRange[c] != config.currentRange[c]) {
                    config.currentRange[c] = sessionConfig.currentRange[c];
                    rangesRestored = true;
                }
                if (probeName(probe) != probeName(sessionProbe) || probe.serial != sessionProbe.serial)
                    different = true;
            }
        }
        NivraCoreApplication* app = NivraCoreApplication::instance();
        if (rangesRestored && app)
            app->meltraRequests().setDspConfig(config);
        // A different probe outweighs a missing one: the message about the missing probe is closed
        // and the session is stopped instead.
        if (disconnected && !different) {
            InfoView::queueMessage(InfoView::MESSAGE_MEAS_CONFIG_PROBE_DISCONNECTED);
        } else {
            InfoView::closeMessage(InfoView::MESSAGE_MEAS_CONFIG_PROBE_DISCONNECTED);
            if (different) {
                if (app)
                    app->meltraRequests().stopLoggingSession(QStringLiteral("disconnected probe(s)"));
                InfoView::queueMessage(InfoView::MESSAGE_MEAS_CONFIG_PROBE_DIFFERENT_ABORT_SESSION);
            }
        }
    }
    // Done after the loop, which needs the states of the previous call. It also runs without a
    // session, so that a session started later is compared with states actually seen.
    for (int i = 0; i < 3; ++i)
        m_lastProbeStates[i] = probes.probe[i].status;
    // The message about automatic ranges is withdrawn as soon as a check finds nothing to change.
    if (!checkCurrentRanges())
        InfoView::closeMessage(InfoView::MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO);
    m_liveEnergy.updateRanges();
}

} // namespace nivra_ui
