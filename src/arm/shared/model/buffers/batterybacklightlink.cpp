#include "model/buffers/batterybacklightlink.h"

#include "model/buffers/ipcbuffers.h"
#include "nivra/logging.h"
#include "records/batterystatus.h"
#include "system/backlightbutton.h"
#include "thread/lockguard.h"

namespace model {

bool BatteryBacklightLink::attach(nivra_system::BacklightButton& backlight)
{
    // The buffer may be created or released after this; it is looked up
    // under its class lock at every use.
    backlight.setBatteryStatusLookup([](nivra_system::BATTERY_STATUS& out) {
        thread::LockGuard guard(BatteryStatusBuffer::getClassLock());
        const BatteryStatusBuffer* buffer = BatteryStatusBuffer::getInstance();
        if (!buffer)
            return false;
        out = buffer->getData();
        return true;
    });
    BatteryStatusBuffer* buffer = BatteryStatusBuffer::getInstance();
    if (!buffer) {
        NLOG_WARN(nivra::loggers::NIVRA_SYSTEM, "No battery-status buffer: the backlight does not follow "
                                                "the power source.");
        return false;
    }
    QObject::connect(buffer, &ModelBufferBase::updated, &backlight,
                     [&backlight] { backlight.onBatteryStatusChanged(); });
    return true;
}

} // namespace model
