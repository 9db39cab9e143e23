#pragma once

// The one log statement form of the system. The first statement of a process
// configures logging from the LOG4CPLUS_* environment; every message carries
// the seconds since that first statement in front of its text.
//
//   NLOG_WARN(nivra::loggers::NIVRA_SYSTEM, "Error when writing to the file " << path);
//
// The logging library's headers stay out of here so that this header can be
// included everywhere without slowing the build.

#include "nivra/loggernames.h"

#include <QByteArray>
#include <QString>

#include <ostream>
#include <sstream>
#include <string>

namespace nivra {

enum LogLevel : int {
    LOG_LEVEL_TRACE = 0,
    LOG_LEVEL_DEBUG = 10000,
    LOG_LEVEL_INFO = 20000,
    LOG_LEVEL_WARN = 30000,
    LOG_LEVEL_ERROR = 40000,
    LOG_LEVEL_FATAL = 50000,
    LOG_LEVEL_OFF = 60000,
};

extern const int DEFAULT_LOG_FILE_SIZE;

// Seconds since the first call in this process; the first call also runs the
// log set-up. `now` receives the monotonic clock reading.
double initLoggingAndGetUptime(double& now);

bool logEnabled(const char* logger, int level);
void logWrite(const char* logger, int level, double uptime, const std::string& text,
              const char* file, int line, const char* function);

// The default log file name: the executable's base name up to its first dot,
// plus ".log".
std::string getDefaultLogFileName();

} // namespace nivra

// Writes the cached file-log lines now (also run at normal process exit).
void commitFileAppender();

inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << s.toUtf8().constData();
}

inline std::ostream& operator<<(std::ostream& os, const QByteArray& b)
{
    return os << b.constData();
}

#define NLOG_AT(LEVEL, LOGGER, EXPR)                                                           \
    do {                                                                                       \
        try {                                                                                  \
            double nlog_now_;                                                                  \
            const double nlog_up_ = ::nivra::initLoggingAndGetUptime(nlog_now_);               \
            if (::nivra::logEnabled(LOGGER, LEVEL)) {                                          \
                std::ostringstream nlog_os_;                                                   \
                nlog_os_ << EXPR;                                                              \
                ::nivra::logWrite(LOGGER, LEVEL, nlog_up_, nlog_os_.str(), __FILE__, __LINE__, \
                                  __PRETTY_FUNCTION__);                                        \
            }                                                                                  \
        } catch (...) {                                                                        \
        }                                                                                      \
    } while (0)

#define NLOG_TRACE(LOGGER, EXPR) NLOG_AT(::nivra::LOG_LEVEL_TRACE, LOGGER, EXPR)
#define NLOG_DEBUG(LOGGER, EXPR) NLOG_AT(::nivra::LOG_LEVEL_DEBUG, LOGGER, EXPR)
#define NLOG_INFO(LOGGER, EXPR) NLOG_AT(::nivra::LOG_LEVEL_INFO, LOGGER, EXPR)
#define NLOG_WARN(LOGGER, EXPR) NLOG_AT(::nivra::LOG_LEVEL_WARN, LOGGER, EXPR)
#define NLOG_ERROR(LOGGER, EXPR) NLOG_AT(::nivra::LOG_LEVEL_ERROR, LOGGER, EXPR)
#define NLOG_FATAL(LOGGER, EXPR) NLOG_AT(::nivra::LOG_LEVEL_FATAL, LOGGER, EXPR)

// What slots, destructors and clean-up code log when they catch anything.
#define NLOG_UNEXPECTED_EXCEPTION() NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception!")
