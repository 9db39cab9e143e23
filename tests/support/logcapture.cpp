#include "logcapture.h"

#include "logging.h"

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/spi/loggingevent.h>

#include <mutex>

namespace nivra_test {

namespace {

class CollectingAppender : public log4cplus::Appender
{
public:
    ~CollectingAppender() override { destructorImpl(); }
    void close() override {}

    QStringList lines() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        const QString line = QString::fromStdString(event.getLoggerName()) + QLatin1Char(' ')
            + QString::fromStdString(log4cplus::getLogLevelManager().toString(event.getLogLevel()))
            + QLatin1Char(' ') + QString::fromStdString(event.getMessage());
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.append(line);
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace

struct LogCapture::Impl
{
    log4cplus::SharedAppenderPtr appender;
    CollectingAppender* collector = nullptr;
};

LogCapture::LogCapture() : m_impl(new Impl)
{
    // Runs the process's log set-up first, so the appender is not replaced.
    NLOG_TRACE("test_logger", "log capture");
    m_impl->collector = new CollectingAppender;
    m_impl->appender = log4cplus::SharedAppenderPtr(m_impl->collector);
    m_impl->appender->setName(LOG4CPLUS_TEXT("TEST_CAPTURE"));
    log4cplus::Logger::getRoot().addAppender(m_impl->appender);
}

LogCapture::~LogCapture()
{
    log4cplus::Logger::getRoot().removeAppender(m_impl->appender);
}

QStringList LogCapture::lines() const
{
    return m_impl->collector->lines();
}

int LogCapture::count(const QString& text) const
{
    int n = 0;
    for (const QString& line : lines())
        if (line.contains(text))
            ++n;
    return n;
}

int LogCapture::count(const QString& logger, const QString& level, const QString& text) const
{
    const QString prefix = logger + QLatin1Char(' ') + level + QLatin1Char(' ');
    int n = 0;
    for (const QString& line : lines())
        if (line.startsWith(prefix) && line.contains(text))
            ++n;
    return n;
}

void LogCapture::clear()
{
    m_impl->collector->clear();
}

} // namespace nivra_test
