#include "nivra/asyncrollingfileappender.h"

#include "thread/timevalue.h"

#include <log4cplus/helpers/loglog.h>
#include <log4cplus/layout.h>
#include <log4cplus/spi/loggingevent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace log4cplus {

AsyncRollingFileAppender::AsyncRollingFileAppender(const tstring& path, long maxFileSize,
                                                   int cacheSize, int commitPeriodMsec)
    : RollingFileAppender(path, maxFileSize, 1, true, true)
    , m_maxSize(maxFileSize)
    // A cache that can hold nothing would drop every line, and a period of
    // zero would spin; both fall back to the defaults.
    , m_cacheLimit(cacheSize > 0 ? cacheSize : DEFAULT_CACHE_SIZE)
    , m_commitPeriodMsec(commitPeriodMsec > 0 ? commitPeriodMsec : DEFAULT_COMMIT_PERIOD_MSEC)
{
    // The banner goes out before the commit thread starts so the two never
    // write the stream at once.
    if (out.good()) {
        out << LOG4CPLUS_TEXT("") << std::endl;
        out << LOG4CPLUS_TEXT("*") << std::endl;
        out << LOG4CPLUS_TEXT("* Process writing to ") << path << LOG4CPLUS_TEXT(" was restarted")
            << std::endl;
        out << LOG4CPLUS_TEXT("*") << std::endl;
        out << LOG4CPLUS_TEXT("") << std::endl;
    }
    m_thread = std::thread([this] { run(); });
}

AsyncRollingFileAppender::~AsyncRollingFileAppender()
{
    try {
        stop();
        destructorImpl();
    } catch (...) {
        std::fputs("Error committing cached log messages.\n", stderr);
        std::abort();
    }
}

void AsyncRollingFileAppender::append(const spi::InternalLoggingEvent& event)
{
    m_formatStream.str(LOG4CPLUS_TEXT(""));
    m_formatStream.clear();
    layout->formatAndAppend(m_formatStream, event);

    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    if (static_cast<int>(m_cache.size()) >= m_cacheLimit) {
        ++m_lostCount;
        m_cache.pop_front();
    }
    m_cache.push_back(m_formatStream.str());
}

void AsyncRollingFileAppender::commit()
{
    std::lock_guard<std::recursive_mutex> commitLock(m_commitLock);
    if (!out.good()) {
        getErrorHandler()->error(LOG4CPLUS_TEXT("file is not open: ") + filename);
        return;
    }

    std::deque<std::string> lines;
    int lost = 0;
    {
        std::lock_guard<std::recursive_mutex> cacheLock(m_cacheLock);
        lines.swap(m_cache);
        lost = m_lostCount;
        m_lostCount = 0;
    }

    if (lost != 0) {
        out << LOG4CPLUS_TEXT("--- WARNING: Log messages overflowed the cache!") << LOG4CPLUS_TEXT(" Lost ")
            << lost << LOG4CPLUS_TEXT(" messages") << LOG4CPLUS_TEXT(" before the next message. ---")
            << std::endl;
    }
    for (const std::string& line : lines) {
        out << line;
        if (static_cast<long>(out.tellp()) > m_maxSize)
            rollover();
    }
    out.flush();
}

void AsyncRollingFileAppender::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_stopLock);
        m_stopRequested = true;
    }
    m_stopCondition.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    commit();
}

void AsyncRollingFileAppender::run()
{
    for (;;) {
        ::thread::TimeValue deadline(::thread::TimeValue::MONOTONIC, false);
        deadline.setFromNow(m_commitPeriodMsec * 1000.0 / 1000.0 / 1000.0);
        commit();
        const int32_t remaining = deadline.getRemainingMicroseconds();
        std::unique_lock<std::mutex> lock(m_stopLock);
        if (remaining > 0)
            m_stopCondition.wait_for(lock, std::chrono::microseconds(remaining),
                                     [this] { return m_stopRequested; });
        if (m_stopRequested)
            return;
    }
}

} // namespace log4cplus
