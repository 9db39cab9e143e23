/*
 * Loops on a blocking wait for the button line, lets an edge settle, checks the level again and
 * emits the press. A stop descriptor cuts the waits short.
 */
#include "voltis/powerbuttontrigger.h"

#include "hal/nivra/hwabstractionlayer.h"
#include "nivra/descriptorwait.h"
#include "nivra/logging.h"

#include <QElapsedTimer>

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace power_manager {

// The descriptor is never read back, so after stop() it stays readable and ends later waits as
// well.
PowerButtonTrigger::PowerButtonTrigger()
    : QThread(nullptr), m_stopDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_stopDescriptor < 0)
        NLOG_ERROR(nivra::loggers::POWER_MANAGER, "The power button thread has no stop descriptor; a stop waits for "
                                                  "the end of its current wait on the button.");
}

PowerButtonTrigger::~PowerButtonTrigger()
{
    if (m_stopDescriptor >= 0)
        ::close(m_stopDescriptor);
}

void PowerButtonTrigger::stop()
{
    // The flag is set before the write, so the woken thread finds it in its loop condition.
    requestInterruption();
    const std::uint64_t one = 1;
    if (m_stopDescriptor >= 0 && ::write(m_stopDescriptor, &one, sizeof one) != sizeof one)
        NLOG_ERROR(nivra::loggers::POWER_MANAGER, "The power button thread could not be woken for its stop.");
}

void PowerButtonTrigger::run()
{
    while (!isInterruptionRequested()) {
        hal::HwAbstractionLayer* hal = hal::HwAbstractionLayer::getInstance();
        QElapsedTimer waited;
        waited.start();
        if (!hal->waitForPowerButton(WAIT_TIMEOUT_SECONDS, m_stopDescriptor)) {
            // A wait that fails after 3 ms pauses here for up to a second; one that ran its full
            // time is repeated at once.
            if (waited.elapsed() < FAILED_WAIT_PAUSE_MS)
                nivra::readableWithin(m_stopDescriptor, FAILED_WAIT_PAUSE_MS);
            continue;
        }
        QThread::msleep(SETTLE_MS);
        if (hal->getPowerButtonValue() == 0)
            emit powerButtonWasPressed();
        else
            NLOG_WARN(nivra::loggers::POWER_MANAGER, "Power button pressed, but signal rejected");
    }
}

} // namespace power_manager
