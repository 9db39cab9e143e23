#pragma once

#include "records/batterystatus.h"
#include "shared/initsingleton.h"

#include <QMetaType>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

Q_DECLARE_METATYPE(nivra_system::BATTERY_STATUS)

namespace power_manager {

// Reads the battery fuel gauge from its sysfs files into the battery record
// and announces every reading. Nothing is cached: each reading opens the
// files again. A value that cannot be read keeps its default, so a missing
// gauge reads as a full battery on external power.
class BatteryStatus : public QObject, public shared::InitSingletonT<BatteryStatus>
{
    Q_OBJECT

public:
    static const char* const FUEL_GAUGE_DIR; // "/sys/class/power_supply/bq27425-0/"
    // Integer files are read this often before a value counts as unreadable.
    static constexpr int READ_ATTEMPTS = 5;
    // A current inside this band (microamperes, inclusive) means the battery
    // neither charges nor discharges, whatever the gauge's status text says.
    static constexpr int IDLE_CURRENT_MIN = -100000;
    static constexpr int IDLE_CURRENT_MAX = 10000;

    enum CHARGE_STATE {
        CHARGE_STATE_CHARGING = 0,
        CHARGE_STATE_DISCHARGING = 1,
        CHARGE_STATE_FULL = 2,
        CHARGE_STATE_IDLE = 3,
        CHARGE_STATE_UNKNOWN = 4,
    };

    BatteryStatus();
    ~BatteryStatus() override;

    // The first line of a gauge file; empty (with a warning naming the
    // value) when the file cannot be opened.
    QString getStringValueFromFile(const QString& fileName, const QString& valueName);
    // True when a non-empty text was read (text that is no number gives 0);
    // false leaves `value` untouched.
    bool getIntValueFromFile(const QString& fileName, const QString& valueName, int& value);

    // A fresh reading; batteryStatusUpdated has been emitted with it, and
    // its direct receivers have run, when this returns.
    nivra_system::BATTERY_STATUS getBatteryStatus();

    static int chargeStateOf(const QString& status, int capacity, int current);

signals:
    void batteryStatusUpdated(nivra_system::BATTERY_STATUS status);

private:
    // Receivers of the signal may take another reading on the same thread.
    QRecursiveMutex m_mutex;
};

} // namespace power_manager
