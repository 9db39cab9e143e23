#pragma once

// What the simulated DSP holds and how it answers each request of the
// message table. Payloads go out big-endian.

#include "dspsim/simlink.h"
#include "dspsim/simscenario.h"

#include "kova/kovastructures.h"

namespace dspsim {

class DspState
{
public:
    explicit DspState(uint32_t seed);

    // The response identifier and payload for `request`; false for an
    // identifier that is not a request.
    bool answer(const Request& request, uint32_t& responseId, Bytes& payload);

    // Event payloads, for sample `n`.
    Bytes liveEvent(uint32_t n);
    Bytes trendEvent(uint32_t n);
    Bytes demandEvent(uint32_t n);
    Bytes probeEvent();

    kova::KOVA_DATE_TIME now() const;

    // Records of the logging configuration: trend and demand periods are
    // counted from the configuration's time stamp (the session's planned
    // start) in steps of their intervals; an interval of 0 sends none. The
    // next record whose period has ended, as an event payload; false when
    // none is due.
    bool dueTrendRecord(Bytes& payload);
    bool dueDemandRecord(Bytes& payload);
    // Milliseconds until the next period ends (-1: no logging).
    int64_t msUntilNextRecord() const;
    // Reports `clock` as the time (valid or not) until the next set request;
    // the board's clock then runs again from the time it was given.
    void pinClock(const kova::KOVA_DATE_TIME& clock)
    {
        m_pinnedClock = clock;
        m_clockPinned = true;
    }
    // Live interval of the configuration in milliseconds (units of 200 ms).
    int liveIntervalMs() const { return int(m_config.liveInterval) * 200; }

    Scenario scenario;

private:
    template <class Record>
    static Bytes bigEndian(Record record)
    {
        kova::swapByteOrder(record);
        return Bytes(reinterpret_cast<const char*>(&record), sizeof(record));
    }
    template <class Record>
    static bool fromBigEndian(const Bytes& payload, Record& record);

    struct LogStream
    {
        uint32_t interval = 0;
        int64_t nextEndUs = 0; // microseconds since 2000
    };
    void scheduleLogging();
    static void schedule(LogStream& stream, uint32_t interval, int64_t startUs, int64_t nowUs);
    static bool due(LogStream& stream, int64_t nowUs, kova::KOVA_DATE_TIME& end);
    int64_t nowUs() const;

    LogStream m_trendLog;
    LogStream m_demandLog;
    kova::KOVA_DSP_CONFIG m_config;
    kova::KOVA_DSP_PROBE_CONFIG m_probes;
    kova::KOVA_RES_GET_DEVICE_INFO m_deviceInfo;
    kova::KOVA_CALIBRATION_FACTORS m_calibration;
    int64_t m_clockOffset = 0; // seconds added to the host clock
    kova::KOVA_DATE_TIME m_pinnedClock = {0u, 0u};
    bool m_clockPinned = false;
    uint32_t m_samples = 0;
};

} // namespace dspsim
