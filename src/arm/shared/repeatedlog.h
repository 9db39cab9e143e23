#pragma once

// A log line that a burst repeats (one per refused request, per connection
// of a connect/close flood) would push everything else out of the log
// cache. RepeatedLog writes the first line of a kind in full; the same kind
// again within the interval is only counted, and the count goes out as one
// line once the interval is over:
//
//   "<the last such line> (repeated N times in the last S s)"
//
// A burst that goes on gives one count line per interval; a kind that was
// quiet for a whole interval is written in full again. Counts are written
// by the next line of any kind that finds their interval over, and by
// flush() (the destructor flushes). Several threads may share one.

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>

#include <functional>
#include <string>

namespace shared {

class RepeatedLog
{
public:
    static constexpr int DEFAULT_INTERVAL_MSEC = 10000;

    // The interval is NIVRA_REPEATED_LOG_INTERVAL_MSEC when that is set
    // (tests of whole programs shorten it), else DEFAULT_INTERVAL_MSEC.
    RepeatedLog(const char* logger, int level);
    ~RepeatedLog();

    RepeatedLog(const RepeatedLog&) = delete;
    RepeatedLog& operator=(const RepeatedLog&) = delete;

    void setInterval(int msec);
    // Milliseconds of a monotonic clock; tests set their own.
    void setClock(std::function<qint64()> clock);

    // One line of the kind `key`.
    void write(const std::string& key, const std::string& text);
    // Writes every count still pending, whether its interval is over or not.
    void flush();

private:
    struct Kind
    {
        qint64 since = 0;
        int repeats = 0;
        std::string lastText;
    };

    qint64 now() const;
    void writeCount(const Kind& kind, qint64 at);
    void writeEnded(qint64 at);

    const char* m_logger;
    int m_level;
    int m_intervalMsec;
    std::function<qint64()> m_clock;
    QElapsedTimer m_monotonic;
    QHash<QString, Kind> m_kinds;
    QMutex m_lock;
};

} // namespace shared
