/*
 * Takes one battery reading at a time: getBatteryStatus starts from the default record, overwrites
 * what the gauge files yield, derives the charge state and the power source from it, and emits the
 * result before returning it. Integer files are retried, text files are read once. One recursive
 * mutex covers the whole reading, including the signal's direct receivers.
 */
#include "voltis/batterystatus.h"

#include "model/buffers/modeldefaults.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QFile>
#include <QMutexLocker>
#include <QTextStream>

#include <algorithm>
#include <cstring>

namespace power_manager {

const char* const BatteryStatus::FUEL_GAUGE_DIR = "/sys/class/power_supply/bq27425-0/";

namespace {

// Texts go into their fixed fields cut to leave room for the closing zero.
template <size_t N> void copyText(char (&field)[N], const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    // With a field of 16 bytes a text of 20 is cut to 15, and the last byte stays zero.
    const size_t length = std::min(static_cast<size_t>(bytes.size()), N - 1);
    // Clearing the whole field keeps the rest of a longer default text from showing behind a
    // shorter one.
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), length);
}

bool isIdleCurrent(int current)
{
    return current >= BatteryStatus::IDLE_CURRENT_MIN && current <= BatteryStatus::IDLE_CURRENT_MAX;
}

} // namespace

BatteryStatus::BatteryStatus() : QObject(nullptr)
{
    // Lets the record travel through queued connections, which must copy it by its registered
    // type.
    qRegisterMetaType<nivra_system::BATTERY_STATUS>("nivra_system::BATTERY_STATUS");
}

BatteryStatus::~BatteryStatus() = default;

QString BatteryStatus::getStringValueFromFile(const QString& fileName, const QString& valueName)
{
    QFile file(nivra::sysPath(QString::fromLatin1(FUEL_GAUGE_DIR) + fileName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        NLOG_WARN(nivra::loggers::POWER_MANAGER,
                  "Could not read value \"" << valueName << "\" from file \"" << fileName << "\"");
        return QString();
    }
    QTextStream stream(&file);
    const QString line = stream.readLine();
    file.close();
    return line;
}

bool BatteryStatus::getIntValueFromFile(const QString& fileName, const QString& valueName, int& value)
{
    // The attempts follow each other without a pause. A file that cannot be opened logs a warning
    // on each of the five; an empty first line counts as a failed attempt too.
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
        const QString text = getStringValueFromFile(fileName, valueName);
        if (!text.isEmpty()) {
            value = text.toInt(nullptr, 10);
            return true;
        }
    }
    return false;
}

// The texts must match exactly; anything else, also an empty text, gives UNKNOWN. \"Full\" is
// believed outright at 100 percent; at 97 percent the current decides: 50000 is charging, 0 idle,
// -150000 discharging.
int BatteryStatus::chargeStateOf(const QString& status, int capacity, int current)
{
    if (status == QLatin1String("Charging"))
        return isIdleCurrent(current) ? CHARGE_STATE_IDLE : CHARGE_STATE_CHARGING;
    if (status == QLatin1String("Discharging"))
        return isIdleCurrent(current) ? CHARGE_STATE_IDLE : CHARGE_STATE_DISCHARGING;
    if (status == QLatin1String("Full")) {
        if (capacity == 100)
            return CHARGE_STATE_FULL;
        if (isIdleCurrent(current))
            return CHARGE_STATE_IDLE;
        return current < IDLE_CURRENT_MIN ? CHARGE_STATE_DISCHARGING : CHARGE_STATE_CHARGING;
    }
    return CHARGE_STATE_UNKNOWN;
}

nivra_system::BATTERY_STATUS BatteryStatus::getBatteryStatus()
{
    QMutexLocker locker(&m_mutex);
    nivra_system::BATTERY_STATUS record = nivra_system::DEFAULT_BATTERY_STATUS;

    // Starts at 0 and not at the record's default, so an unreadable file means no battery.
    int present = 0;
    getIntValueFromFile(QStringLiteral("present"), QStringLiteral("present"), present);
    record.present = present > 0 ? 1 : 0;
    const QString status = getStringValueFromFile(QStringLiteral("status"), QStringLiteral("status"));
    copyText(record.status, status);
    // The local begins with the default, so a failed read writes that same value back. The other
    // integers below work alike.
    int capacity = record.capacityPercent;
    getIntValueFromFile(QStringLiteral("capacity"), QStringLiteral("capacity"), capacity);
    record.capacityPercent = capacity;
    copyText(record.batteryType, getStringValueFromFile(QStringLiteral("type"), QStringLiteral("type")));
    int current = record.current;
    getIntValueFromFile(QStringLiteral("current_now"), QStringLiteral("current_now"), current);
    record.current = current;
    int voltage = record.voltage;
    getIntValueFromFile(QStringLiteral("voltage_now"), QStringLiteral("voltage"), voltage);
    record.voltage = voltage;
    int temperature = record.temperature;
    getIntValueFromFile(QStringLiteral("temp"), QStringLiteral("temperature"), temperature);
    record.temperature = temperature;

    record.chargeState = chargeStateOf(status, record.capacityPercent, record.current);
    // Just the sign counts here, not the idle band: at -50000 the state is IDLE, yet the battery
    // counts as the source.
    record.onExternalPower = (record.present == 0 || record.current >= 0) ? 1 : 0;

    emit batteryStatusUpdated(record);
    return record;
}

} // namespace power_manager
