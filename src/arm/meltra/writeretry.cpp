/*
 * Runs a write callback and, while it fails, repeats it from a timer. m_pending ties the two
 * together: write() sets it, retryNow() acts on it.
 */
#include "meltra/writeretry.h"

#include <QTimer>

#include <utility>

namespace meltra {

WriteRetry::WriteRetry(std::function<bool()> write, std::function<void()> writtenAgain)
    : m_write(std::move(write)), m_writtenAgain(std::move(writtenAgain)), m_timer(nullptr), m_pending(false)
{ }

WriteRetry::~WriteRetry()
{
    delete m_timer;
}

bool WriteRetry::write()
{
    m_pending = !m_write();
    if (!m_pending) {
        if (m_timer)
            m_timer->stop();
        return true;
    }
    // Made on the first failure: most runs never need it.
    if (!m_timer) {
        m_timer = new QTimer;
        m_timer->setInterval(RETRY_INTERVAL_MSEC);
        QObject::connect(m_timer, &QTimer::timeout, [this] { retryNow(); });
    }
    if (!m_timer->isActive())
        m_timer->start();
    return false;
}

void WriteRetry::retryNow()
{
    // The order matters: m_writtenAgain, which may be empty, runs only after a pending write has
    // succeeded and write() has stopped the timer.
    if (m_pending && write() && m_writtenAgain)
        m_writtenAgain();
}

} // namespace meltra
