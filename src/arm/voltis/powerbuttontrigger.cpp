#include "voltis/powerbuttontrigger.h"

#include "hal/nivra/hwabstractionlayer.h"
#include "nivra/logging.h"

#include <QElapsedTimer>

namespace power_manager {

PowerButtonTrigger::PowerButtonTrigger() : QThread(nullptr) { }

PowerButtonTrigger::~PowerButtonTrigger() = default;

void PowerButtonTrigger::run()
{
    // No catch-all here: the thread is ended by cancellation, whose unwinding
    // must pass through.
    for (;;) {
        hal::HwAbstractionLayer* hal = hal::HwAbstractionLayer::getInstance();
        QElapsedTimer waited;
        waited.start();
        if (!hal->waitForPowerButton(WAIT_TIMEOUT_SECONDS)) {
            if (waited.elapsed() < FAILED_WAIT_PAUSE_MS)
                QThread::msleep(FAILED_WAIT_PAUSE_MS);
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
