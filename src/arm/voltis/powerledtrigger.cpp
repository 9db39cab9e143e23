/*
 * Keeps one LED mode, made of the power state and a blinking part, and writes it to the two LED
 * lines on a timer tick. Battery readings set the power state, logging session changes the
 * blinking; neither touches the hardware, so a change shows at the next tick. The handlers nest
 * their locks on one thread, so the mutex has to be recursive.
 */
#include "voltis/powerledtrigger.h"

#include "hal/nivra/hwabstractionlayer.h"
#include "ipc/ipcclientsingleton.h"
#include "model/buffers/ipcbuffers.h"
#include "nivra/logging.h"
#include "thread/lockguard.h"
#include "voltis/batterystatus.h"

#include <QMutexLocker>
#include <QTimer>

#include <cstdlib>

namespace power_manager {

PowerLedTrigger::PowerLedTrigger() : QObject(nullptr), m_tickTimer(new QTimer(this)), m_mode(LED_MODE_EXTERNAL_POWER)
{
    // Until meltra answers, the buffer holds an idle session. Only the
    // session's state drives the LED, so the metadata events are not taken.
    m_buffers.add<model::LoggingSessionBuffer>(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS,
                                               {ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS},
                                               {ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED});
}

PowerLedTrigger::~PowerLedTrigger()
{
    // An exception leaving a destructor would end the process anyway; caught here, it is logged
    // first.
    try {
        m_buffers.release();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void PowerLedTrigger::init()
{
    m_buffers.bind(ipc::IpcClientSingleton::getInstance());
    connect(m_tickTimer, &QTimer::timeout, this, &PowerLedTrigger::processPowerLedTriggerTimeout);
    connect(model::LoggingSessionBuffer::getInstance(), &model::ModelBufferBase::updated, this,
            &PowerLedTrigger::onSessionChange);
    connect(BatteryStatus::getInstance(), &BatteryStatus::batteryStatusUpdated, this,
            &PowerLedTrigger::processBatteryStatus);
    m_tickTimer->start(TICK_MS);
}

bool PowerLedTrigger::isSessionPendingOrActive()
{
    // The class lock is held until the data has been read, so the instance is used under it
    // throughout. Without an instance the answer is false.
    thread::LockGuard guard(model::LoggingSessionBuffer::getClassLock());
    const model::LoggingSessionBuffer* sessions = model::LoggingSessionBuffer::getInstance();
    return sessions && sessions->getData().isPendingOrActive();
}

int PowerLedTrigger::getMode()
{
    QMutexLocker locker(&m_mutex);
    return m_mode;
}

void PowerLedTrigger::processBatteryStatus(nivra_system::BATTERY_STATUS status)
{
    QMutexLocker locker(&m_mutex);
    // The constant serves as the distance between a steady mode and its flashing twin, so a new
    // power state keeps the blinking. The mode values must keep that spacing.
    const int blinking = isFlashing(m_mode) ? LED_MODE_EXTERNAL_POWER_FLASHING : 0;
    // With neither external power nor a battery reported, the mode stays as it was.
    if (status.onExternalPower == 1)
        m_mode = LED_MODE_EXTERNAL_POWER + blinking;
    else if (status.present == 1)
        m_mode =
            (status.capacityPercent <= LOW_BATTERY_PERCENT ? LED_MODE_BATTERY_LOW : LED_MODE_BATTERY_OK) + blinking;
}

void PowerLedTrigger::onSessionChange(ipc::IPC_MSG id)
{
    if (id != ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS && id != ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED)
        return;
    QMutexLocker locker(&m_mutex);
    // The state comes from the buffer and not from the message, whose id just tells that it may
    // have changed.
    if (isSessionPendingOrActive())
        startLedFlashing();
    else
        stopLedFlashing();
}

void PowerLedTrigger::startLedFlashing()
{
    QMutexLocker locker(&m_mutex);
    // Adding the distance a second time would leave the range of known modes.
    if (isFlashing(m_mode))
        return;
    m_mode += LED_MODE_EXTERNAL_POWER_FLASHING;
    NLOG_INFO(nivra::loggers::POWER_MANAGER, "LED flashing was activated");
}

void PowerLedTrigger::stopLedFlashing()
{
    QMutexLocker locker(&m_mutex);
    if (!isFlashing(m_mode))
        return;
    m_mode -= LED_MODE_EXTERNAL_POWER_FLASHING;
    NLOG_INFO(nivra::loggers::POWER_MANAGER, "LED flashing was stopped");
}

// Steady modes write the same levels again at each tick. Flashing modes toggle once per tick, so a
// full blink takes two ticks.
void PowerLedTrigger::processPowerLedTriggerTimeout()
{
    QMutexLocker locker(&m_mutex);
    hal::HwAbstractionLayer* hal = hal::HwAbstractionLayer::getInstance();
    switch (m_mode) {
    case LED_MODE_EXTERNAL_POWER:
        hal->setLedA(0);
        hal->setLedB(1);
        break;
    case LED_MODE_BATTERY_OK:
        hal->setLedA(1);
        hal->setLedB(1);
        break;
    case LED_MODE_BATTERY_LOW:
        hal->setLedA(1);
        hal->setLedB(0);
        break;
    case LED_MODE_EXTERNAL_POWER_FLASHING:
        hal->setLedA(0);
        hal->toggleLedB();
        break;
    case LED_MODE_BATTERY_OK_FLASHING:
        // Both lines blink together.
        hal->toggleLedA();
        // B copies A instead of toggling by itself: starting from A = 1 and B = 0, two separate
        // toggles would keep them opposite.
        hal->setLedB(hal->getLedA());
        break;
    case LED_MODE_BATTERY_LOW_FLASHING:
        hal->toggleLedA();
        hal->setLedB(0);
        break;
    default:
        break;
    }
}

} // namespace power_manager
