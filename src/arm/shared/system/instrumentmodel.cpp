/*
 * Supplies the instrument's fixed identity as a single shared object, and two helpers for the
 * clock offset and the serial number.
 */
#include "system/instrumentmodel.h"

#include <QDateTime>

namespace nivra_system {

InstrumentModel::InstrumentModel(const char* displayName_, const char* modelNumber_, const char* modelName_,
                                 uint16_t featureMask_, uint16_t word1_, uint16_t word2_)
    : displayName(displayName_)
    , modelNumber(modelNumber_)
    , modelName(modelName_)
    , featureMask(featureMask_)
    , word1(word1_)
    , word2(word2_)
{
}

InstrumentModelTarvo4719::InstrumentModelTarvo4719()
    : InstrumentModel("TARVO 4719", "4719", "Tarvo4719", 1, 1, 1)
{
}

InstrumentModelTarvo4719* InstrumentModelTarvo4719::getInstance()
{
    // A function-local static is built once, even if several threads make the first call together.
    static InstrumentModelTarvo4719 instance;
    return &instance;
}

int32_t getUtcOffsetMinutes()
{
    // Both readings come from one instant, so the milliseconds cancel out.
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime utc = local.toUTC();
    QDateTime localAsUtc = local;
    localAsUtc.setTimeSpec(Qt::UTC);
    // At UTC+1, 14:00 local is 13:00 UTC; relabelled as 14:00 UTC it lies 3600 s later, giving 60.
    return static_cast<int32_t>(utc.secsTo(localAsUtc) / 60);
}

QString formatSerialNumber(int32_t serialNumber)
{
    // 4711 becomes "000004711".
    return QStringLiteral("%1").arg(serialNumber, 9, 10, QLatin1Char('0'));
}

} // namespace nivra_system
