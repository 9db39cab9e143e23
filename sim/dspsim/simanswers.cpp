/*
 * Keeps the state of a simulated DSP and turns requests into response payloads. The answer method
 * either reads the held records or overwrites them from the request, while the event methods build
 * payloads without any request. Measured values come from the scenario, and time comes from the
 * host clock plus an offset. Accepting a configuration also restarts the two log schedules, which
 * the due methods then step through one period per call. Records stay in host order here and are
 * byte-swapped on the way in and out.
 */
#include "dspsim/simanswers.h"

#include "kova/kovamessages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <sys/time.h>

namespace dspsim {

template <class Record>
bool DspState::fromBigEndian(const Bytes& payload, Record& record)
{
    // The size must match exactly. A payload of another size leaves the record untouched, so a
    // rejected set request keeps the old state.
    if (payload.size() != sizeof(Record))
        return false;
    std::memcpy(&record, payload.data(), sizeof(Record));
    kova::swapByteOrder(record);
    return true;
}

DspState::DspState(uint32_t seed)
{
    scenario.seed = seed;
    m_config = kova::DEFAULT_DSP_CONFIG;
    m_config.nominalVoltage = scenario.nominalVoltage;
    m_config.nominalFrequency = scenario.nominalFrequency;

    m_probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    for (int p = 0; p < 3; ++p) {
        kova::KOVA_DSP_PROBE& probe = m_probes.probe[p];
        std::snprintf(probe.model, sizeof(probe.model), "SIM-CLAMP-100A");
        probe.serial = 1000u + uint32_t(p);
        probe.type = 0; // clamp
        probe.status = 3; // connected
        probe.range = 100.0f;
    }

    std::memset(&m_deviceInfo, 0, sizeof(m_deviceInfo));
    m_deviceInfo.word0 = 1;
    // Seed 12345 gives serial number 47192345. Seeds that differ by a multiple of 10000 share one.
    m_deviceInfo.serialNumber = 47190000u + seed % 10000u;
    std::memset(&m_calibration, 0, sizeof(m_calibration));
    m_calibration.word0 = 1;
}

kova::KOVA_DATE_TIME DspState::now() const
{
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    // The offset shifts whole seconds; the microseconds are the host's own. The sum is done in 64
    // bits because the Unix time and the epoch are both large and the offset can be negative.
    const int64_t seconds = int64_t(tv.tv_sec) + m_clockOffset - int64_t(kova::KOVA_EPOCH_UNIX_SECONDS);
    return {uint32_t(seconds), uint32_t(tv.tv_usec)};
}

int64_t DspState::nowUs() const
{
    const kova::KOVA_DATE_TIME t = now();
    // Widening before the multiplication matters: a 32-bit product would overflow after about 4294
    // seconds.
    return int64_t(t.seconds) * 1000000 + int64_t(t.microseconds);
}

namespace {
kova::KOVA_DATE_TIME fromUs(int64_t us)
{
    return {uint32_t(us / 1000000), uint32_t(us % 1000000)};
}
} // namespace

void DspState::schedule(LogStream& stream, uint32_t interval, int64_t startUs, int64_t nowUs)
{
    stream.interval = interval;
    // An interval of 0 switches the stream off and must leave here, before the division by the
    // step.
    if (interval == 0)
        return;
    const int64_t step = int64_t(interval) * 1000000;
    // The first period that ends after now, on the grid of the start.
    const int64_t periods = nowUs < startUs ? 1 : (nowUs - startUs) / step + 1;
    // With a start at 100 s, an interval of 60 s and now at 250 s, this gives 150 / 60 + 1 = 3
    // periods and a next end at 280 s. A period that ends exactly now counts as past. Before the
    // start, the first end is one interval after it.
    stream.nextEndUs = startUs + periods * step;
}

// Runs when a configuration is accepted. Until then both streams keep their initial interval of 0,
// so no record falls due.
void DspState::scheduleLogging()
{
    const int64_t startUs = int64_t(m_config.timestamp.seconds) * 1000000 + int64_t(m_config.timestamp.microseconds);
    const int64_t now = nowUs();
    schedule(m_trendLog, m_config.trendInterval, startUs, now);
    schedule(m_demandLog, m_config.demandInterval, startUs, now);
    std::printf("logging trend %u demand %u from %u %u\n", m_config.trendInterval, m_config.demandInterval,
                m_config.timestamp.seconds, m_config.timestamp.microseconds);
}

bool DspState::due(LogStream& stream, int64_t nowUs, kova::KOVA_DATE_TIME& end)
{
    if (stream.interval == 0 || nowUs < stream.nextEndUs)
        return false;
    // The record carries the planned end of its period, not the time of the call. Each call moves
    // on by one period, so a late caller catches up by repeating it: with an interval of 60 s, a
    // next end of 280 s and now at 405 s, it yields 280, 340 and 400, then false.
    end = fromUs(stream.nextEndUs);
    stream.nextEndUs += int64_t(stream.interval) * 1000000;
    return true;
}

bool DspState::dueTrendRecord(Bytes& payload)
{
    kova::KOVA_DATE_TIME end;
    if (!due(m_trendLog, nowUs(), end))
        return false;
    // The sample number advances only when a record is due, so polling does not disturb the
    // sequence. The counter is shared with the demand records and the data requests.
    payload = bigEndian(scenario.trend(m_samples++, end, m_trendLog.interval));
    return true;
}

bool DspState::dueDemandRecord(Bytes& payload)
{
    kova::KOVA_DATE_TIME end;
    if (!due(m_demandLog, nowUs(), end))
        return false;
    payload = bigEndian(scenario.demand(m_samples++, end, m_demandLog.interval));
    return true;
}

int64_t DspState::msUntilNextRecord() const
{
    // Here -1 means that no active stream has been seen yet.
    int64_t next = -1;
    for (const LogStream* stream : {&m_trendLog, &m_demandLog}) {
        if (stream->interval == 0)
            continue;
        if (next < 0 || stream->nextEndUs < next)
            next = stream->nextEndUs;
    }
    if (next < 0)
        return -1;
    // Rounds up, so that a caller who sleeps this long does not wake just before the end: 2500
    // microseconds left become 3 ms. An overdue period gives 0.
    const int64_t wait = (next - nowUs() + 999) / 1000;
    return wait < 0 ? 0 : wait;
}

Bytes DspState::liveEvent(uint32_t n)
{
    return bigEndian(scenario.meters(n, now()));
}

Bytes DspState::trendEvent(uint32_t n)
{
    // With logging off the interval is 0, and the event would describe an empty period without
    // energy; 60 seconds stand in for it.
    return bigEndian(scenario.trend(n, now(), m_config.trendInterval ? m_config.trendInterval : 60));
}

Bytes DspState::demandEvent(uint32_t n)
{
    return bigEndian(scenario.demand(n, now(), m_config.demandInterval ? m_config.demandInterval : 900));
}

Bytes DspState::probeEvent()
{
    return bigEndian(m_probes);
}

bool DspState::answer(const Request& request, uint32_t& responseId, Bytes& payload)
{
    // Requests are the even identifiers from 8 to 40, and each response is the odd one after it.
    // On false the output arguments are left as they were.
    if (request.messageId < 8 || request.messageId > 40 || request.messageId % 2 != 0)
        return false;
    responseId = request.messageId + 1;
    switch (request.messageId) {
    case kova::KOVA_MSG_REQ_GET_STATUS: {
        kova::KOVA_DSP_STATUS status;
        std::memset(&status, 0, sizeof(status));
        // In the firmware's own form (a prefix ending with an underscore,
        // then the numbers), which the version tables take apart.
        std::snprintf(status.version, sizeof(status.version), "DSPSIM_1.0.0");
        std::snprintf(status.buildDate, sizeof(status.buildDate), "2024-01-01");
        std::snprintf(status.revision, sizeof(status.revision), "sim-%u", scenario.seed);
        payload = bigEndian(status);
        break;
    }
    case kova::KOVA_MSG_REQ_GET_CONFIG:
        payload = bigEndian(m_config);
        break;
    case kova::KOVA_MSG_REQ_SET_CONFIG:
        // The order counts: the record is stored first, because the ratios and the schedule are
        // then taken from it. The reply is whatever is now stored, so after a rejected payload the
        // sender gets the previous configuration back.
        if (fromBigEndian(request.payload, m_config)) {
            std::copy(std::begin(m_config.voltageScale), std::end(m_config.voltageScale), scenario.voltageRatio);
            std::copy(std::begin(m_config.currentScale), std::end(m_config.currentScale), scenario.currentRatio);
            scheduleLogging();
        }
        payload = bigEndian(m_config);
        break;
    case kova::KOVA_MSG_REQ_GET_DATE_TIME:
        // The pinned time shows up in this reply alone. Records and log schedules go on using the
        // running clock.
        payload = bigEndian(m_clockPinned ? m_pinnedClock : now());
        break;
    case kova::KOVA_MSG_REQ_SET_DATE_TIME: {
        kova::KOVA_DATE_TIME wanted;
        if (fromBigEndian(request.payload, wanted)) {
            timeval tv;
            ::gettimeofday(&tv, nullptr);
            // If the host stands at 1000 s after the record epoch and 1600 s is wanted, the offset
            // becomes 600. The wanted microseconds do not enter it.
            m_clockOffset = int64_t(wanted.seconds) + int64_t(kova::KOVA_EPOCH_UNIX_SECONDS) - int64_t(tv.tv_sec);
            m_clockPinned = false;
            std::printf("clock set %u %u\n", wanted.seconds, wanted.microseconds);
        }
        payload = bigEndian(now());
        break;
    }
    case kova::KOVA_MSG_REQ_GET_LIVE_DATA:
        payload = liveEvent(m_samples++);
        break;
    case kova::KOVA_MSG_REQ_GET_SESSION_TREND_DATA:
        payload = trendEvent(m_samples++);
        break;
    case kova::KOVA_MSG_REQ_GET_SESSION_DEMAND_DATA:
        payload = demandEvent(m_samples++);
        break;
    case kova::KOVA_MSG_REQ_GET_PROBE_INFO:
        payload = bigEndian(m_probes);
        break;
    case kova::KOVA_MSG_REQ_GET_DEVICE_INFO:
        payload = bigEndian(m_deviceInfo);
        break;
    case kova::KOVA_MSG_REQ_SET_DEVICE_INFO: {
        kova::KOVA_REQ_SET_DEVICE_INFO info;
        // Overlays the request on the start of the stored record, so both must share their layout
        // from the first byte. Anything beyond the size of the request keeps its value.
        if (fromBigEndian(request.payload, info))
            std::memcpy(&m_deviceInfo, &info, sizeof(info));
        payload = bigEndian(kova::KOVA_RES_SET_DEVICE_INFO{0});
        break;
    }
    case kova::KOVA_MSG_REQ_GET_CALIBRATION_FACTORS: {
        kova::KOVA_RES_GET_CALIBRATION_FACTORS factors;
        factors.factors = m_calibration;
        factors.status = 0;
        payload = bigEndian(factors);
        break;
    }
    case kova::KOVA_MSG_REQ_SET_CALIBRATION_FACTORS: {
        kova::KOVA_REQ_SET_CALIBRATION_FACTORS factors;
        if (fromBigEndian(request.payload, factors))
            m_calibration = factors.factors;
        payload = bigEndian(kova::KOVA_RES_SET_CALIBRATION_FACTORS{0});
        break;
    }
    case kova::KOVA_MSG_REQ_GET_CONNECTION_VERIFICATION: {
        // A correctly wired instrument: clockwise sequences, mapping and
        // polarity as configured.
        kova::KOVA_RES_GET_CONNECTION_VERIFICATION result = {1, 1, 1, {0, 1, 2}, 1, {0, 1, 2}, 1, {0, 0, 0}};
        payload = bigEndian(result);
        break;
    }
    default:
        // The identifiers without a name: a payload of the table's size.
        payload.assign(size_t(payloadSize(responseId)), '\0');
        break;
    }
    return true;
}

} // namespace dspsim
