/*
 * Lets the storage create a valid session, then replaces its trend file with converted records, a
 * chunk at a time, so that memory use does not grow with count.
 */
#include "support/largesession.h"

#include "session/filedatastorage.h"
#include "session/sessionstructures.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace storage_test {

bool writeLargeSession(const QString& name, session::SESSION_CONFIG& config, kova::KOVA_DSP_CONFIG& dsp,
                       kova::KOVA_DSP_PROBE_CONFIG& probes, nivra_system::INSTRUMENT_CONFIG& instrument, qint64 count,
                       const std::function<kova::KOVA_TREND_ENERGY(qint64)>& recordOf)
{
    {
        // The block ends the storage's life before its trend file is opened a second time.
        session::FileDataStorage storage;
        if (!storage.create(name, config, dsp, probes, instrument))
            return false;
        storage.close();
    }
    QFile trend(session::FileDataStorage::baseDir().absoluteFilePath(name + QLatin1Char('/') +
                                                                     session::FileDataStorage::s_trend));
    // Truncated, so the file holds exactly count tables.
    if (!trend.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::vector<session::TREND_TABLE> chunk(4096);
    for (qint64 i = 0; i < count;) {
        // The last chunk may be shorter: 10000 records go out as 4096, 4096 and 1808.
        const qint64 n = std::min<qint64>(qint64(chunk.size()), count - i);
        for (qint64 k = 0; k < n; ++k)
            chunk[size_t(k)] = session::toTrendTable(recordOf(i + k));
        const qint64 size = n * qint64(sizeof(session::TREND_TABLE));
        if (trend.write(reinterpret_cast<const char*>(chunk.data()), size) != size)
            return false;
        i += n;
    }
    // QFile buffers writes, so a full disk may show only here.
    return trend.flush();
}

} // namespace storage_test
