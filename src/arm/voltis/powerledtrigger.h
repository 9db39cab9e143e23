#pragma once

#include "ipc/ipcmsg.h"
#include "model/buffers/buffertable.h"
#include "records/batterystatus.h"
#include "shared/initsingleton.h"

#include <QObject>
#include <QRecursiveMutex>

class QTimer;

namespace power_manager {

// Drives the two power LEDs: steady while no logging session is pending or
// running, blinking while one is. The mode follows the battery readings and
// the session buffer (which this object owns for the whole service) and is
// put on the lines once a second.
class PowerLedTrigger : public QObject, public shared::InitSingletonT<PowerLedTrigger>
{
    Q_OBJECT

public:
    enum LED_MODE {
        LED_MODE_EXTERNAL_POWER = 0,
        LED_MODE_BATTERY_OK = 1,
        LED_MODE_BATTERY_LOW = 2,
        LED_MODE_EXTERNAL_POWER_FLASHING = 3,
        LED_MODE_BATTERY_OK_FLASHING = 4,
        LED_MODE_BATTERY_LOW_FLASHING = 5,
    };

    static constexpr int TICK_MS = 1000;
    // On battery, a capacity up to this percentage shows as low.
    static constexpr int LOW_BATTERY_PERCENT = 15;

    PowerLedTrigger();
    // Releases the session buffer.
    ~PowerLedTrigger() override;

    // Creates and binds the session buffer to the service's client of
    // meltra, follows the battery reader and starts the tick. The client and
    // the battery reader must exist.
    void init();

    int getMode();
    // Whether the session buffer holds a pending or running session.
    static bool isSessionPendingOrActive();

    void startLedFlashing();
    void stopLedFlashing();

public slots:
    void processBatteryStatus(nivra_system::BATTERY_STATUS status);
    void processPowerLedTriggerTimeout();
    void onSessionChange(ipc::IPC_MSG id);

private:
    static bool isFlashing(int mode) { return mode >= LED_MODE_EXTERNAL_POWER_FLASHING; }

    model::BufferTable m_buffers;
    QTimer* m_tickTimer;
    int m_mode;
    QRecursiveMutex m_mutex;
};

} // namespace power_manager
