#include "formatting/datetimeformatting.h"

#include "kova/kovastructures.h"

namespace formatting {

namespace {

InstrumentConfigSource& configSource()
{
    static InstrumentConfigSource source;
    return source;
}

nivra_system::INSTRUMENT_CONFIG currentInstrumentConfig()
{
    const InstrumentConfigSource& source = configSource();
    return source ? source() : nivra_system::DEFAULT_INSTRUMENT_CONFIG;
}

QString datePattern(int32_t dateFormatField)
{
    switch (dateFormatField) {
    case 1:
        return QStringLiteral("dd.MM.yyyy");
    case 2:
        return QStringLiteral("dd/MM/yyyy");
    case 3:
        return QStringLiteral("yyyy/MM/dd");
    case 4:
        return QStringLiteral("yyyy-MM-dd");
    default:
        return QStringLiteral("MM/dd/yyyy");
    }
}

QString timePattern(int32_t clockField)
{
    return clockField == 1 ? QStringLiteral("hh:mm:ssap") : QStringLiteral("hh:mm:ss");
}

QString format(const QDateTime& time, const QString& separator)
{
    const nivra_system::INSTRUMENT_CONFIG config = currentInstrumentConfig();
    const QDateTime local = time.toTimeSpec(Qt::LocalTime);
    return local.toString(datePattern(static_cast<int32_t>(config.dateFormat))) + separator +
           local.toString(timePattern(config.clockFormat));
}

} // namespace

void setInstrumentConfigSource(InstrumentConfigSource source)
{
    configSource() = std::move(source);
}

QString dateFormat()
{
    return datePattern(static_cast<int32_t>(currentInstrumentConfig().dateFormat));
}

QString timeFormat()
{
    return timePattern(currentInstrumentConfig().clockFormat);
}

QString formatDateTime(const QDateTime& time)
{
    return format(time, QStringLiteral(" "));
}

QString formatDateTimeTwoLines(const QDateTime& time)
{
    if (!time.isValid() || time < toQDateTime(DEFAULT_NIVRA_DATE_TIME).addMSecs(1))
        return QString();
    return format(time, QStringLiteral("\n"));
}

} // namespace formatting
