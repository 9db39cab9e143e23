#include "formatting/valueformatting.h"

#include "model/measurementreading.h"
#include "model/measurementtype.h"

#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace formatting {

namespace {

const QString EMPTY;
const QString BLANK = QStringLiteral(" ");
const QString FIGURE_DASH = QString(QChar(0x2012));
const QString ASCII_DASH = QStringLiteral("-");
const QString OVERLOAD = QStringLiteral("OL");

const int FIRST_UNPREFIXED_UNIT = 14; // PF and everything after it

QMap<int, QString> buildUnitTable()
{
    const QString texts[] = {
        QString(),           QStringLiteral("V"),   QStringLiteral("Vrms"), QStringLiteral("A"),
        QStringLiteral("Arms"), QStringLiteral("Hz"), QStringLiteral("W"),  QStringLiteral("VA"),
        QStringLiteral("var"), QStringLiteral("Wh"), QStringLiteral("Wh+"), QStringLiteral("Wh-"),
        QStringLiteral("VAh"), QStringLiteral("varh"), QStringLiteral("PF"), QStringLiteral("DPF"),
        QStringLiteral("%"),   QString::fromUtf8("\u00b0C"), QString::fromUtf8("\u00b0F"),
        // Units of the five custom AUX sensors until the configuration says otherwise.
        QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V")};
    QMap<int, QString> table;
    int id = 0;
    for (const QString& text : texts)
        table.insert(id++, text);
    return table;
}

const QMap<int, QString> UNIT_TABLE = buildUnitTable();

const QMap<int, QString>& prefixTable()
{
    static const QMap<int, QString> table{{-12, QStringLiteral("p")}, {-9, QStringLiteral("n")},
                                          {-6, QString(QChar(0x00b5))}, {-3, QStringLiteral("m")},
                                          {0, QString()},             {3, QStringLiteral("k")},
                                          {6, QStringLiteral("M")},   {9, QStringLiteral("G")}};
    return table;
}

const QLocale& valueLocale()
{
    static const QLocale locale = [] {
        QLocale l(QLocale::English, QLocale::UnitedStates);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

} // namespace

const QString& unitText(int unitId)
{
    const auto it = UNIT_TABLE.constFind(unitId);
    return it == UNIT_TABLE.constEnd() ? EMPTY : it.value();
}

const QString& prefixText(int exponent)
{
    const auto it = prefixTable().constFind(exponent);
    return it == prefixTable().constEnd() ? EMPTY : it.value();
}

bool isUnprefixedUnit(int unitId)
{
    return unitId == 0 || (unitId >= FIRST_UNPREFIXED_UNIT && UNIT_TABLE.contains(unitId));
}

int integerDigitCount(float value)
{
    const double magnitude = std::fabs(static_cast<double>(value));
    if (!std::isfinite(magnitude) || magnitude < 1.0)
        return 1;
    return std::max(1, static_cast<int>(std::floor(std::log10(magnitude)) + 1));
}

QString invalidValueText(int decimals, int significantDigits, int maxDigits, bool asciiDash)
{
    const QString& dash = asciiDash ? ASCII_DASH : FIGURE_DASH;
    const int shownDecimals =
        significantDigits < maxDigits ? decimals : maxDigits - (significantDigits - decimals);
    QString text = dash.repeated(std::max(0, significantDigits - decimals));
    if (shownDecimals > 0)
        text += valueLocale().decimalPoint() + dash.repeated(shownDecimals);
    return text;
}

QString formatFixed(float value, int decimals, int significantDigits, int maxDigits)
{
    const int budget = std::min(maxDigits, significantDigits);
    const int digits = integerDigitCount(value);
    const int formatInteger = significantDigits - decimals;
    int allowed;
    if (digits > formatInteger)
        allowed = budget - digits;
    else if (digits < formatInteger && budget - formatInteger < decimals)
        allowed = budget - digits;
    else
        allowed = budget - formatInteger;
    const int shown = std::max(0, std::min(decimals, allowed));

    const QLocale& locale = valueLocale();
    QString text = locale.toString(static_cast<double>(value), 'f', shown);
    bool ok = false;
    const double back = locale.toDouble(text, &ok);
    if (ok && back == 0.0)
        text = locale.toString(std::fabs(static_cast<double>(value)), 'f', shown);
    return text;
}

QString formatReadingValue(const model::MeasurementReading& reading, int maxDigits, bool withUnit, bool absolute,
                           bool asciiDash)
{
    const model::MeasurementType& type = reading.getMeasurementType();
    const int unitId = type.getUnitId();
    const bool unprefixed = isUnprefixedUnit(unitId);

    float value = unprefixed ? reading.getValue() : reading.getScaledValue();
    int decimals = unprefixed ? reading.getBaseUnitDecimals() : reading.getDisplayDecimals();
    if (std::isnan(value) && decimals < 1)
        decimals = 1;
    if (absolute)
        value = std::fabs(value);

    QString valueText;
    if (std::isinf(value))
        valueText = (value > 0 ? EMPTY : ASCII_DASH) + OVERLOAD;
    else if (std::isnan(value))
        valueText = invalidValueText(decimals, type.getSignificantDigits(), maxDigits, asciiDash);
    else if (integerDigitCount(value) > maxDigits)
        valueText = OVERLOAD;
    else
        valueText = formatFixed(value, decimals, type.getSignificantDigits(), maxDigits);

    if (!withUnit || unitId == 0)
        return valueText;
    if (unprefixed || !std::isfinite(value))
        return valueText + BLANK + unitText(unitId);
    return valueText + BLANK + prefixText(reading.getUnitExponent()) + unitText(unitId);
}

QString formatReadingUnit(const model::MeasurementReading& reading)
{
    const int unitId = reading.getMeasurementType().getUnitId();
    if (unitId == 0)
        return QString();
    if (isUnprefixedUnit(unitId))
        return unitText(unitId);
    return prefixText(reading.getUnitExponent()) + unitText(unitId);
}

} // namespace formatting
