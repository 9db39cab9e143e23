/*
 * Folds repeated log lines by keeping one entry per key with its start time, repeat count and last
 * text. write first settles the entries whose interval is over, then counts the line or logs it at
 * once. now, writeEnded and writeCount take no lock themselves and expect the caller to hold
 * m_lock.
 */
#include "shared/repeatedlog.h"

#include "nivra/logging.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace shared {

namespace {

int intervalFromEnvironment()
{
    const char* value = std::getenv("NIVRA_REPEATED_LOG_INTERVAL_MSEC");
    if (!value || !*value)
        return RepeatedLog::DEFAULT_INTERVAL_MSEC;
    char* end = nullptr;
    const long msec = std::strtol(value, &end, 10);
    // Trailing text ("5000ms"), negative values and values above 3600000 fall back to the default.
    // 0 is accepted and ends each interval at the next write, so nothing is folded.
    return (*end == '\0' && msec >= 0 && msec <= 3600000) ? int(msec) : RepeatedLog::DEFAULT_INTERVAL_MSEC;
}

} // namespace

RepeatedLog::RepeatedLog(const char* logger, int level)
    : m_logger(logger), m_level(level), m_intervalMsec(intervalFromEnvironment())
{
    m_monotonic.start();
}

RepeatedLog::~RepeatedLog()
{
    flush();
}

void RepeatedLog::setInterval(int msec)
{
    QMutexLocker locker(&m_lock);
    m_intervalMsec = msec;
}

void RepeatedLog::setClock(std::function<qint64()> clock)
{
    QMutexLocker locker(&m_lock);
    m_clock = std::move(clock);
}

qint64 RepeatedLog::now() const
{
    return m_clock ? m_clock() : m_monotonic.elapsed();
}

void RepeatedLog::write(const std::string& key, const std::string& text)
{
    QMutexLocker locker(&m_lock);
    const qint64 at = now();
    // Must come before the lookup: it erases a kind that stayed quiet, so this line is then logged
    // in full.
    writeEnded(at);
    const QString name = QString::fromStdString(key);
    auto kind = m_kinds.find(name);
    if (kind != m_kinds.end()) {
        ++kind->repeats;
        kind->lastText = text;
        return;
    }
    Kind fresh;
    fresh.since = at;
    m_kinds.insert(name, fresh);
    NLOG_AT(m_level, m_logger, text);
}

void RepeatedLog::flush()
{
    QMutexLocker locker(&m_lock);
    const qint64 at = now();
    for (const Kind& kind : qAsConst(m_kinds))
        if (kind.repeats > 0)
            writeCount(kind, at);
    m_kinds.clear();
}

// A kind whose interval is over gives its count and, when it had repeats,
// stays for one more interval: a burst that goes on is counted on.
void RepeatedLog::writeEnded(qint64 at)
{
    for (auto kind = m_kinds.begin(); kind != m_kinds.end();) {
        if (at - kind->since < m_intervalMsec) {
            ++kind;
            continue;
        }
        if (kind->repeats == 0) {
            kind = m_kinds.erase(kind);
            continue;
        }
        writeCount(*kind, at);
        kind->since = at;
        kind->repeats = 0;
        ++kind;
    }
}

void RepeatedLog::writeCount(const Kind& kind, qint64 at)
{
    // Rounds to the nearest second but never below 1: 1499 ms gives 1, 1500 ms gives 2.
    const qint64 seconds = std::max<qint64>(1, (at - kind.since + 500) / 1000);
    NLOG_AT(m_level, m_logger,
            kind.lastText << " (repeated " << kind.repeats << " times in the last " << seconds << " s)");
}

} // namespace shared
