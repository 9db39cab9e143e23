/*
 * Makes session data whose values follow from a record's number, so that a test can write records,
 * read them back and tell which is which. All times count from plannedStart(), the start in
 * SessionSetup's timing too, so records made with the same intervals fit that session.
 * CollectingSink takes the tables on the reading side and can refuse them to play a receiver that
 * fails.
 */
#pragma once

// Building blocks of the stored-session tests: a session set-up with a fixed
// planned start, recognisable trend and demand records, and a sink that
// keeps every table it is given.

#include "kova/kovastructures.h"
#include "session/idatasink.h"
#include "session/sessionconfig.h"
#include "system/instrumentconfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <cstring>

namespace storage_test {

// 2024-05-01 10:00:00 UTC.
inline QDateTime plannedStart()
{
    return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
}

inline kova::KOVA_DATE_TIME kovaTime(qint64 secondsAfterStart)
{
    // Goes through Unix seconds and then moves to the KOVA epoch; 60 seconds after the start is
    // 1714557660 before that step.
    const qint64 unix = plannedStart().toSecsSinceEpoch() + secondsAfterStart;
    return kova::KOVA_DATE_TIME{static_cast<uint32_t>(unix - kova::KOVA_EPOCH_UNIX_SECONDS), 0u};
}

struct SessionSetup
{
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;

    // Each interval goes into both the timing and the DSP configuration, which must agree; change
    // them together.
    explicit SessionSetup(int trendInterval = 60, int demandInterval = 300)
    {
        config.timing = session::SessionTiming(plannedStart(), session::DURATION_OPTION_1_DAY, trendInterval,
                                               demandInterval, 0);
        config.name = QStringLiteral("ES Test");
        config.description = QStringLiteral("Main feeder");
        dsp.trendInterval = static_cast<uint32_t>(trendInterval);
        dsp.demandInterval = static_cast<uint32_t>(demandInterval);
    }
};

// Trend record k covers [k, k + 1) intervals after the planned start; its
// values carry k so that a record read back can be told apart.
inline kova::KOVA_TREND_ENERGY trendRecord(int k, int interval = 60)
{
    kova::KOVA_TREND_ENERGY r;
    // Fields not set below are zero, not stack leftovers, which sameBytes() would compare as well.
    std::memset(&r, 0, sizeof(r));
    // Record 2 at 60 seconds runs from 120 to 180, and its end is the begin of record 3.
    r.begin = kovaTime(qint64(k) * interval);
    r.end = kovaTime(qint64(k + 1) * interval);
    r.interval = static_cast<uint32_t>(interval);
    for (auto& v : r.voltage)
        v = kova::KOVA_MIN_MAX_AVG{229.0f, 231.0f + float(k % 7), 230.0f};
    for (auto& c : r.current)
        c = kova::KOVA_MIN_MAX_AVG{9.0f, 11.0f, 10.0f};
    r.frequency = kova::KOVA_MIN_MAX_AVG{49.9f, 50.1f, 50.0f};
    for (auto& group : r.power)
        for (auto& p : group)
            p = kova::KOVA_MIN_MAX_AVG{2000.0f, 2400.0f, 2300.0f};
    // The number recordIndex() reads back; a float holds it exactly up to 16777216.
    r.aux[0] = kova::KOVA_MIN_MAX_AVG{float(k), float(k), float(k)};
    return r;
}

inline kova::KOVA_DEMAND_ENERGY demandRecord(int k, int interval = 300)
{
    kova::KOVA_DEMAND_ENERGY r;
    std::memset(&r, 0, sizeof(r));
    // Record 3 at 300 seconds runs from 900 to 1200.
    r.begin = kovaTime(qint64(k) * interval);
    r.end = kovaTime(qint64(k + 1) * interval);
    r.interval = static_cast<uint32_t>(interval);
    r.consumedActiveEnergy = 100.0f + float(k);
    r.value96 = float(k);
    return r;
}

inline int recordIndex(const kova::KOVA_TREND_ENERGY& r)
{
    return static_cast<int>(r.aux[0].avg);
}

inline bool sameBytes(const kova::KOVA_TREND_ENERGY& a, const kova::KOVA_TREND_ENERGY& b)
{
    // Compares bits, not values: equal NaNs match, while 0.0 and -0.0 differ.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

inline bool sameBytes(const kova::KOVA_DEMAND_ENERGY& a, const kova::KOVA_DEMAND_ENERGY& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Keeps every table; refuses from the table numbered `refuseFrom` on.
class CollectingSink : public session::IDataSink
{
public:
    // A negative number refuses nothing.
    explicit CollectingSink(int refuseFrom = -1)
        : m_refuseFrom(refuseFrom)
    {
    }
    bool transfer(const void* data, size_t size) override
    {
        // With 2, tables 0 and 1 are kept and the next is refused. A refused table is not stored,
        // so the count stays and later ones are refused too.
        if (m_refuseFrom >= 0 && tables.size() >= m_refuseFrom)
            return false;
        // A copy of its own, as the caller may reuse its buffer.
        tables.append(QByteArray(static_cast<const char*>(data), static_cast<int>(size)));
        return true;
    }
    void setTransferState(session::ETransferState) override { }
    // Reported after a refusal too; only transfer() tells of one.
    session::ETransferState getTransferState() const override { return session::TRANSFER_OK; }
    const char* getSinkId() const override { return "collecting sink"; }
    QList<uint16_t> ids() const
    {
        QList<uint16_t> result;
        // The first two bytes, low byte first: 0x34 0x12 gives 0x1234. Each table must have at
        // least two bytes.
        for (const QByteArray& t : tables)
            result.append(static_cast<uint16_t>(uint8_t(t.at(0)) | (uint8_t(t.at(1)) << 8)));
        return result;
    }
    int byteCount() const
    {
        int total = 0;
        for (const QByteArray& t : tables)
            total += t.size();
        return total;
    }
    QList<QByteArray> tables;

private:
    int m_refuseFrom;
};

} // namespace storage_test
