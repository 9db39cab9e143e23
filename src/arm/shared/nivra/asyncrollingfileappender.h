#pragma once

#include <log4cplus/fileappender.h>
#include <log4cplus/thread/syncprims.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace log4cplus {

// A rolling file appender that keeps logging threads off the file system:
// events are formatted at once into a bounded cache, and a commit thread of
// its own writes the cache out every period. A burst that fills the cache
// before the next period is written out by the logging thread itself, so no
// line is lost to a burst. Only while the file cannot be written (a full
// disk) are the oldest lines dropped; the file is reopened once writing
// succeeds again and says how many were lost.
//
// The file is never written through a symbolic link that leads out of the
// root the programs' files lie below (off-device NIVRA_ROOT; on the
// instrument, the log file's own folder), whichever folder on its way is
// the link and whenever it was made: every opening and roll-over walks the
// path from the root again, folder by folder, without following a link. A
// link that stays below the root is followed; one that leads out is named
// once and the file is treated as one that cannot be opened.
class AsyncRollingFileAppender : public FileAppenderBase
{
public:
    static constexpr int DEFAULT_CACHE_SIZE = 50;
    static constexpr int DEFAULT_COMMIT_PERIOD_MSEC = 80;

    AsyncRollingFileAppender(const tstring& path, long maxFileSize, int cacheSize,
                             int commitPeriodMsec);
    ~AsyncRollingFileAppender() override;

    // Writes the cached lines to the file now.
    void commit();
    // Stops and joins the commit thread after one last commit. Safe to call
    // more than once; used at process exit.
    void stop();

    int cacheLimit() const { return m_cacheLimit; }
    int commitPeriodMsec() const { return m_commitPeriodMsec; }

protected:
    void append(const spi::InternalLoggingEvent& event) override;
    void open(std::ios_base::openmode mode) override;

private:
    void run();
    void rollover();
    bool cacheFull();
    bool reopenAfterFailure();
    long fileSize() const;
    int openFolder(const std::string& folder, std::string* why) const;
    void nameRefusal(const std::string& why);

    long m_maxSize;
    // The file `out` writes, opened without following a link at its name:
    // its size and its cutting back go by it, never by the name, which may
    // have become a link meanwhile. -1 while no file is open.
    int m_fd = -1;
    int m_cacheLimit;
    std::deque<std::string> m_cache;
    int m_commitPeriodMsec;
    tostringstream m_formatStream;
    int m_lostCount = 0;
    // The file's size after the last write that reached it whole (-1:
    // unknown). A write that failed part-way is cut back to it, so that the
    // lines written again after a failure never follow half a line.
    long m_writtenSize = -1;
    std::atomic<bool> m_failing{false};
    std::recursive_mutex m_cacheLock;
    std::recursive_mutex m_commitLock;

    std::mutex m_stopLock;
    std::condition_variable m_stopCondition;
    bool m_stopRequested = false;
    std::thread m_thread;
    // The last reason the file could not be opened beneath the root, named
    // once rather than at every retry.
    std::string m_lastRefusal;
};

} // namespace log4cplus

namespace nivra {

// The process's file appender, made on first use from the LOG4CPLUS_FILE_*
// variables.
log4cplus::SharedAppenderPtr getFileAppender();

} // namespace nivra
