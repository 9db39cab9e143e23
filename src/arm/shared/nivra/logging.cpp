/*
 * Sets up log4cplus on the first log statement of the process and writes the messages that the
 * NLOG_* macros build. Each macro calls initLoggingAndGetUptime(), which runs the set-up under a
 * lock, then logEnabled(), and logWrite() only when the level passes. The set-up reads the
 * LOG4CPLUS_* environment, hangs a console and a file appender on the root logger and then applies
 * the levels of single loggers. The file appender lives in a function-local static that
 * getFileAppender() fills and the exit handler reads.
 */
#include "nivra/logging.h"

#include "nivra/asyncrollingfileappender.h"
#include "nivra/syspath.h"
#include "thread/mutex.h"
#include "thread/timevalue.h"

#include <log4cplus/consoleappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace nivra {

const int DEFAULT_LOG_FILE_SIZE = 1048576;

namespace {

const char* const LOG_PATTERN = "%p P:%i T:%t [%D{%F %T.%q} UTC:%d{%H:%M}] %c{2} %F:%L %m%n";
const char* const DEFAULT_LOG_DIR = "/var/lib/nivra/log";

// Set after the one set-up attempt, also when that attempt threw, so a failed set-up is not tried
// again.
std::atomic<bool> s_configured{false};

// Reads a variable and, when it is set and meant to be shown, echoes it.
const char* readVariable(const char* name, bool echo)
{
    const char* value = std::getenv(name);
    if (value && echo) {
        std::printf("\n%s=%s\n", name, value);
        std::fflush(stdout);
    }
    return value;
}

log4cplus::SharedAppenderPtr& consoleAppender()
{
    static log4cplus::SharedAppenderPtr appender;
    return appender;
}

log4cplus::SharedAppenderPtr& fileAppender()
{
    static log4cplus::SharedAppenderPtr appender;
    return appender;
}

void addRootAppender(log4cplus::SharedAppenderPtr appender)
{
    appender->setLayout(std::unique_ptr<log4cplus::Layout>(new log4cplus::PatternLayout(LOG_PATTERN)));
    appender->setThreshold(log4cplus::TRACE_LOG_LEVEL);
    log4cplus::Logger::getRoot().addAppender(appender);
}

// A missing level and an unknown one go opposite ways: "spi" alone gives TRACE, while "spi:" or
// "spi:Warn" gives OFF, since only all-upper and all-lower spellings match.
int parseLevel(const QString& text, bool present)
{
    if (!present)
        return LOG_LEVEL_TRACE;
    static const struct {
        const char* upper;
        const char* lower;
        int level;
    } levels[] = {
        {"OFF", "off", LOG_LEVEL_OFF},       {"FATAL", "fatal", LOG_LEVEL_FATAL},
        {"ERROR", "error", LOG_LEVEL_ERROR}, {"WARN", "warn", LOG_LEVEL_WARN},
        {"INFO", "info", LOG_LEVEL_INFO},    {"DEBUG", "debug", LOG_LEVEL_DEBUG},
        {"TRACE", "trace", LOG_LEVEL_TRACE},
    };
    for (const auto& l : levels) {
        if (text == QLatin1String(l.upper) || text == QLatin1String(l.lower))
            return l.level;
    }
    return LOG_LEVEL_OFF;
}

// For "spi:DEBUG,ipc_server;ALL:WARN" this sets spi_logger to DEBUG, ipc_server_logger to TRACE
// and the root to WARN. Spaces are not trimmed, and a later entry for the same logger overrides an
// earlier one.
void applyLoggerLevels(const char* spec)
{
    const QStringList entries = QString::fromUtf8(spec).split(QRegularExpression(QStringLiteral("[,;]+")),
                                                              Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        const QStringList tokens = entry.split(QLatin1Char(':'));
        const QString name = tokens.value(0);
        if (name.isEmpty())
            continue;
        const int level = parseLevel(tokens.value(1), tokens.size() > 1);
        log4cplus::Logger logger = name == QLatin1String("ALL")
            ? log4cplus::Logger::getRoot()
            : log4cplus::Logger::getInstance((name + QStringLiteral("_logger")).toStdString());
        logger.setLogLevel(level);
    }
}

// Without a unit the number counts bytes: "512KB" gives 524288 and "2mb" gives 2097152, but "2M"
// gives 2. Text with no leading number gives 0.
long parseFileSize(const char* text)
{
    long size = std::strtol(text, nullptr, 10);
    const QString upper = QString::fromUtf8(text).toUpper();
    if (upper.contains(QLatin1String("KB")))
        size *= 1024;
    else if (upper.contains(QLatin1String("MB")))
        size *= 1048576;
    return size;
}

void exitCommit()
{
    if (fileAppender()) {
        auto* appender = dynamic_cast<log4cplus::AsyncRollingFileAppender*>(fileAppender().get());
        if (appender)
            appender->stop();
    }
}

void runSetUp()
{
    // The first log statement may come from a static constructor, before main(); this object makes
    // sure that std::cout and its kin exist by then.
    std::ios_base::Init streams;
    log4cplus::initialize();
    // Must come before the LOG4CPLUS_LOGGERS levels are applied at the end, so that an "ALL" entry
    // there can replace this default.
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::INFO_LOG_LEVEL);

    const char* appenderName = readVariable("LOG4CPLUS_APPENDER", true);
    bool wantConsole = true;
    bool wantFile = true;
    if (appenderName) {
        // An unset variable means both appenders; a value other than ALL, CONSOLE or FILE, in
        // exactly that case, means neither.
        wantConsole = std::strcmp(appenderName, "ALL") == 0 || std::strcmp(appenderName, "CONSOLE") == 0;
        wantFile = std::strcmp(appenderName, "ALL") == 0 || std::strcmp(appenderName, "FILE") == 0;
    }

    if (wantConsole) {
        // Flushed line by line: a console that is a pipe (a test reading a
        // running program, a log collector) must see each line as it is made.
        if (!consoleAppender())
            consoleAppender() = log4cplus::SharedAppenderPtr(new log4cplus::ConsoleAppender(false, true));
        consoleAppender()->setName(LOG4CPLUS_TEXT("CONSOLE"));
        addRootAppender(consoleAppender());
    }
    if (wantFile) {
        log4cplus::SharedAppenderPtr appender = getFileAppender();
        appender->setName(LOG4CPLUS_TEXT("FILE"));
        addRootAppender(appender);
        // Registered after getFileAppender() has created the static that holds the appender:
        // handlers and static destructors run in reverse order at exit, so exitCommit() still
        // finds the appender alive.
        if (std::atexit(exitCommit) != 0)
            std::printf("Error registering commitFileAppender\n");
    }

    if (const char* loggers = readVariable("LOG4CPLUS_LOGGERS", true))
        applyLoggerLevels(loggers);
}

thread::Mutex& setUpLock()
{
    static thread::Mutex lock(false);
    return lock;
}

} // namespace

log4cplus::SharedAppenderPtr getFileAppender()
{
    if (!fileAppender()) {
        const char* dir = readVariable("LOG4CPLUS_FILE_DIR", false);
        const char* name = readVariable("LOG4CPLUS_FILE_NAME", false);
        const char* size = readVariable("LOG4CPLUS_FILE_SIZE", false);
        const char* cache = readVariable("LOG4CPLUS_FILE_CACHE_SIZE", true);
        const char* period = readVariable("LOG4CPLUS_FILE_COMMIT_PERIOD_MSEC", true);

        // A directory from the environment is used as it stands; only the default one goes through
        // sysPath() and so moves under the system root.
        const std::string path = std::string(dir ? dir : sysPath(DEFAULT_LOG_DIR)) + "/"
            + (name ? std::string(name) : getDefaultLogFileName());
        const long maxSize = size ? parseFileSize(size) : DEFAULT_LOG_FILE_SIZE;
        const int cacheSize = cache ? static_cast<int>(std::strtol(cache, nullptr, 10))
                                    : log4cplus::AsyncRollingFileAppender::DEFAULT_CACHE_SIZE;
        const int periodMsec = period ? static_cast<int>(std::strtol(period, nullptr, 10))
                                      : log4cplus::AsyncRollingFileAppender::DEFAULT_COMMIT_PERIOD_MSEC;
        fileAppender() = log4cplus::SharedAppenderPtr(
            new log4cplus::AsyncRollingFileAppender(path, maxSize, cacheSize, periodMsec));
    }
    return fileAppender();
}

std::string getDefaultLogFileName()
{
    char buffer[4096];
    // readlink() adds no terminator, so one byte is kept free for it. For /usr/bin/meltra.v2.bin
    // the steps below give "meltra.log".
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return "app.log";
    buffer[n] = '\0';
    std::string base(buffer);
    const auto slash = base.rfind('/');
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    const auto dot = base.find('.');
    if (dot != std::string::npos)
        base = base.substr(0, dot);
    return base + ".log";
}

double initLoggingAndGetUptime(double& now)
{
    now = thread::TimeValue::getClockSeconds(thread::TimeValue::MONOTONIC);
    static const double start = now;
    const double uptime = now - start;

    if (!s_configured.load(std::memory_order_acquire)) {
        thread::Mutex& lock = setUpLock();
        lock.lock();
        // Checked again under the lock, because another thread may have finished the set-up while
        // this one waited. Code called from runSetUp() must not use the NLOG_* macros: the flag is
        // still false there, so they would come back to this lock.
        if (!s_configured.load(std::memory_order_relaxed)) {
            try {
                runSetUp();
            } catch (...) {
            }
            s_configured.store(true, std::memory_order_release);
        }
        lock.unlock();
    }
    return uptime;
}

bool logEnabled(const char* logger, int level)
{
    return log4cplus::Logger::getInstance(logger).isEnabledFor(level);
}

void logWrite(const char* logger, int level, double uptime, const std::string& text, const char* file,
              int line, const char* function)
{
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "[%.6f sec] - ", uptime);
    log4cplus::Logger::getInstance(logger).forcedLog(level, prefix + text, file, line, function);
}

} // namespace nivra

void commitFileAppender()
{
    // Looked up by the name that runSetUp() gives it. Before the set-up, or with the file appender
    // switched off, the pointer is null, the cast yields null and nothing happens.
    log4cplus::SharedAppenderPtr appender = log4cplus::Logger::getRoot().getAppender(LOG4CPLUS_TEXT("FILE"));
    if (auto* async = dynamic_cast<log4cplus::AsyncRollingFileAppender*>(appender.get()))
        async->commit();
}
