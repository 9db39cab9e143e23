#include "simanswers.h"

#include "kovamessages.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace dspsim {

template <class Record>
bool DspState::fromBigEndian(const Bytes& payload, Record& record)
{
    if (payload.size() != sizeof(Record))
        return false;
    std::memcpy(&record, payload.data(), sizeof(Record));
    swapByteOrder(record);
    return true;
}

DspState::DspState(uint32_t seed)
{
    scenario.seed = seed;
    m_config = DEFAULT_DSP_CONFIG;
    m_config.nominalVoltage = scenario.nominalVoltage;
    m_config.nominalFrequency = scenario.nominalFrequency;

    m_probes = DEFAULT_DSP_PROBE_CONFIG;
    for (int p = 0; p < 3; ++p) {
        KOVA_DSP_PROBE& probe = m_probes.probe[p];
        std::snprintf(probe.model, sizeof(probe.model), "SIM-CLAMP-100A");
        probe.serial = 1000u + uint32_t(p);
        probe.type = 0; // clamp
        probe.status = 3; // connected
        probe.range = 100.0f;
    }

    std::memset(&m_deviceInfo, 0, sizeof(m_deviceInfo));
    m_deviceInfo.word0 = 1;
    m_deviceInfo.serialNumber = 47190000u + seed % 10000u;
    std::memset(&m_calibration, 0, sizeof(m_calibration));
    m_calibration.word0 = 1;
}

KOVA_DATE_TIME DspState::now() const
{
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    const int64_t seconds = int64_t(tv.tv_sec) + m_clockOffset - int64_t(KOVA_EPOCH_UNIX_SECONDS);
    return {uint32_t(seconds), uint32_t(tv.tv_usec)};
}

Bytes DspState::liveEvent(uint32_t n)
{
    return bigEndian(scenario.meters(n, now()));
}

Bytes DspState::trendEvent(uint32_t n)
{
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
    if (request.messageId < 8 || request.messageId > 40 || request.messageId % 2 != 0)
        return false;
    responseId = request.messageId + 1;
    switch (request.messageId) {
    case KOVA_MSG_REQ_GET_STATUS: {
        KOVA_DSP_STATUS status;
        std::memset(&status, 0, sizeof(status));
        std::snprintf(status.version, sizeof(status.version), "DSPSIM 1.0.0");
        std::snprintf(status.buildDate, sizeof(status.buildDate), "2024-01-01");
        std::snprintf(status.revision, sizeof(status.revision), "sim-%u", scenario.seed);
        payload = bigEndian(status);
        break;
    }
    case KOVA_MSG_REQ_GET_CONFIG:
        payload = bigEndian(m_config);
        break;
    case KOVA_MSG_REQ_SET_CONFIG:
        fromBigEndian(request.payload, m_config);
        payload = bigEndian(m_config);
        break;
    case KOVA_MSG_REQ_GET_DATE_TIME:
        payload = bigEndian(m_clockPinned ? m_pinnedClock : now());
        break;
    case KOVA_MSG_REQ_SET_DATE_TIME: {
        KOVA_DATE_TIME wanted;
        if (fromBigEndian(request.payload, wanted)) {
            timeval tv;
            ::gettimeofday(&tv, nullptr);
            m_clockOffset = int64_t(wanted.seconds) + int64_t(KOVA_EPOCH_UNIX_SECONDS) - int64_t(tv.tv_sec);
            m_clockPinned = false;
            std::printf("clock set %u %u\n", wanted.seconds, wanted.microseconds);
        }
        payload = bigEndian(now());
        break;
    }
    case KOVA_MSG_REQ_GET_LIVE_DATA:
        payload = liveEvent(m_samples++);
        break;
    case KOVA_MSG_REQ_GET_SESSION_TREND_DATA:
        payload = trendEvent(m_samples++);
        break;
    case KOVA_MSG_REQ_GET_SESSION_DEMAND_DATA:
        payload = demandEvent(m_samples++);
        break;
    case KOVA_MSG_REQ_GET_PROBE_INFO:
        payload = bigEndian(m_probes);
        break;
    case KOVA_MSG_REQ_GET_DEVICE_INFO:
        payload = bigEndian(m_deviceInfo);
        break;
    case KOVA_MSG_REQ_SET_DEVICE_INFO: {
        KOVA_REQ_SET_DEVICE_INFO info;
        if (fromBigEndian(request.payload, info))
            std::memcpy(&m_deviceInfo, &info, sizeof(info));
        payload = bigEndian(KOVA_RES_SET_DEVICE_INFO{0});
        break;
    }
    case KOVA_MSG_REQ_GET_CALIBRATION_FACTORS: {
        KOVA_RES_GET_CALIBRATION_FACTORS factors;
        factors.factors = m_calibration;
        factors.status = 0;
        payload = bigEndian(factors);
        break;
    }
    case KOVA_MSG_REQ_SET_CALIBRATION_FACTORS: {
        KOVA_REQ_SET_CALIBRATION_FACTORS factors;
        if (fromBigEndian(request.payload, factors))
            m_calibration = factors.factors;
        payload = bigEndian(KOVA_RES_SET_CALIBRATION_FACTORS{0});
        break;
    }
    case KOVA_MSG_REQ_GET_CONNECTION_VERIFICATION: {
        // A correctly wired instrument: clockwise sequences, mapping and
        // polarity as configured.
        KOVA_RES_GET_CONNECTION_VERIFICATION result = {1, 1, 1, {0, 1, 2}, 1, {0, 1, 2}, 1, {0, 0, 0}};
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
