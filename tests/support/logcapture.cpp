/*
 * Keeps log records in memory through an appender on the root logger, and delays chosen records
 * through another on a named logger. Lines pass from the logging thread into a sink under its
 * mutex; readers work on a copy, so the lock is held only while copying.
 */
#include "support/logcapture.h"

#include "nivra/logging.h"

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/spi/loggingevent.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace nivra_test {

// Shared by the capture and its appender, so the lines outlive whichever of the two goes first.
struct LogCapture::Sink
{
    mutable std::mutex mutex;
    QStringList lines;
};

namespace {

class CaptureAppender : public log4cplus::Appender
{
public:
    explicit CaptureAppender(std::shared_ptr<LogCapture::Sink> sink) : m_sink(std::move(sink))
    {
        setName(LOG4CPLUS_TEXT("TEST_CAPTURE"));
    }
    // log4cplus wants this call in the most derived destructor, because it closes the appender
    // through the virtual close().
    ~CaptureAppender() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        // Without the uptime prefix "[<seconds> sec] - " of every message.
        QString message = QString::fromStdString(event.getMessage());
        // In "[12.5 sec] - ready" the mark is found at 5 and is 8 characters long, so 13 are
        // removed and "ready" is left. A message without the prefix stays whole.
        const int prefixEnd = message.indexOf(QLatin1String(" sec] - "));
        if (message.startsWith(QLatin1Char('[')) && prefixEnd > 0)
            message.remove(0, prefixEnd + 8);
        const QString line = QString::fromStdString(log4cplus::getLogLevelManager().toString(event.getLogLevel()))
            + QLatin1Char(' ') + QString::fromStdString(event.getLoggerName()) + QLatin1Char(' ') + message;
        std::lock_guard<std::mutex> guard(m_sink->mutex);
        m_sink->lines.append(line);
    }

private:
    std::shared_ptr<LogCapture::Sink> m_sink;
};

class HoldingAppender : public log4cplus::Appender
{
public:
    HoldingAppender(std::string text, int heldMs) : m_text(std::move(text)), m_heldMs(heldMs)
    {
        setName(LOG4CPLUS_TEXT("TEST_HELD_LINE"));
    }
    ~HoldingAppender() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        if (event.getMessage().find(m_text) != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_heldMs));
    }

private:
    const std::string m_text;
    const int m_heldMs;
};

} // namespace

HeldLogLine::HeldLogLine(const std::string& logger, std::string text, int heldMs) : m_logger(logger)
{
    // log4cplus goes from a record's own logger up to the root, so this appender has its turn
    // before one on the root.
    log4cplus::Logger::getInstance(m_logger).addAppender(
        log4cplus::SharedAppenderPtr(new HoldingAppender(std::move(text), heldMs)));
}

HeldLogLine::~HeldLogLine()
{
    // Found by its fixed name, so keep at most one of these per logger at a time.
    log4cplus::Logger::getInstance(m_logger).removeAppender(LOG4CPLUS_TEXT("TEST_HELD_LINE"));
}

LogCapture::LogCapture() : m_sink(std::make_shared<Sink>())
{
    // The first log statement runs the log set-up; the capture comes after.
    double now;
    nivra::initLoggingAndGetUptime(now);
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new CaptureAppender(m_sink)));
}

LogCapture::~LogCapture()
{
    // Also removed by name: captures should not overlap.
    log4cplus::Logger::getRoot().removeAppender(LOG4CPLUS_TEXT("TEST_CAPTURE"));
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> guard(m_sink->mutex);
    return m_sink->lines;
}

int LogCapture::count(const QString& text) const
{
    int n = 0;
    for (const QString& line : lines()) {
        if (line.contains(text))
            ++n;
    }
    return n;
}

int LogCapture::count(const QString& logger, const QString& level, const QString& text) const
{
    // The closing space keeps logger "net" from matching "net.io".
    const QString head = level + QLatin1Char(' ') + logger + QLatin1Char(' ');
    int n = 0;
    for (const QString& line : lines()) {
        // The search starts behind the head, so a match in the level or logger name does not
        // count.
        if (line.startsWith(head) && line.indexOf(text, head.size()) >= 0)
            ++n;
    }
    return n;
}

std::string LogCapture::dump() const
{
    return lines().join(QLatin1Char('\n')).toStdString();
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> guard(m_sink->mutex);
    m_sink->lines.clear();
}

bool hasLine(const std::string& output, const std::string& level, const std::string& text)
{
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        // A last line without a newline is still checked; `start` then becomes size + 1 and ends
        // the loop.
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.rfind(level, 0) == 0 && line.find(text) != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace nivra_test
