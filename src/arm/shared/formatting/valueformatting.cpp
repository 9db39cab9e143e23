/*
 * Turns measured values into display text: number, SI prefix and unit, with "OL" or dashes where
 * no number can be shown. A reading goes through formatReadingValue, which picks the value and
 * decimals, hands them to formatFixed or invalidValueText and then appends the texts looked up by
 * unit id and exponent. The scaled-value functions build a temporary reading and take the same
 * path, so axis labels and readings agree. The unit table is shared by all of this:
 * loadCustomAuxUnits and setSessionAuxUnits rewrite its custom entries and the AUX units held by
 * model::Measured, so they have to run before the texts that depend on them are made.
 */
#include "formatting/valueformatting.h"

#include "formatting/datetimeformatting.h"
#include "model/measured.h"
#include "model/measurementchannel.h"
#include "model/measurementreading.h"
#include "model/measurementtype.h"
#include "system/instrumentconfig.h"

#include <QLocale>
#include <QMap>
#include <QRegularExpression>


#include <algorithm>
#include <cmath>
#include <limits>

namespace formatting {

namespace {

// unitText and prefixText hand this out by reference for unknown keys, so it has to be a lasting
// object and not a temporary.
const QString EMPTY;
const QString BLANK = QStringLiteral(" ");
// U+2012 is the dash made as wide as a digit, so an unknown value takes about the room of a
// number.
const QString FIGURE_DASH = QString(QChar(0x2012));
const QString ASCII_DASH = QStringLiteral("-");
const QString OVERLOAD = QStringLiteral("OL");

const int FIRST_UNPREFIXED_UNIT = 14; // PF and everything after it
const int FIRST_CUSTOM_UNIT = 19;     // custom AUX sensor 1; up to 23

// Changed at run time for ids 19 to 23 (the custom AUX sensors' units).
QMap<int, QString>& unitTable()
{
    // Built on the first call, so a caller that runs during static initialisation also finds it
    // filled. It is not const because the custom entries are replaced later.
    static QMap<int, QString> table = [] {
        QMap<int, QString> t;
        buildUnitTable(t);
        return t;
    }();
    return table;
}

// Made during static initialisation, so the table is there before main.
const bool UNIT_TABLE_READY = (unitTable(), true);

const QMap<int, QString>& prefixTable()
{
    static const QMap<int, QString> table = [] {
        QMap<int, QString> t;
        buildPrefixTable(t);
        return t;
    }();
    return table;
}

// One locale for writing and for parsing back: formatFixed reads its own text again and relies on
// both directions using the same decimal point.
const QLocale& valueLocale()
{
    static const QLocale locale = [] {
        QLocale l;
        initNumberLocale(l);
        return l;
    }();
    return locale;
}

// Temporary readings of the scaled-value functions live on it.
const model::MeasurementChannel& neutralChannel()
{
    static const model::MeasurementChannel channel(0, QString(), QStringLiteral("black"), QStringLiteral("black"));
    return channel;
}

// A finite range above zero for when the caller's range is unusable: the larger magnitude of
// nominal value and range factor, so -230 and 1 give 230. If both are 0 the result is 2.
float defaultRange(const model::MeasurementType& type)
{
    const float range = std::max(std::fabs(type.getNominalValue()), std::fabs(type.getRangeFactor()));
    return range > 0.0f ? range : 2.0f;
}

// The unit id an AUX input shows for its sensor type; -1 leaves it as it is.
int auxUnitForSensorType(int32_t sensorType)
{
    switch (sensorType) {
    case nivra_system::AUX_TYPE_PLAIN_10V:
        return 1;
    case nivra_system::AUX_TYPE_59QA_FAHRENHEIT:
        return 18;
    case nivra_system::AUX_TYPE_59QA_CELSIUS:
        return 17;
    case nivra_system::AUX_TYPE_CUSTOM_1:
    case nivra_system::AUX_TYPE_CUSTOM_2:
    case nivra_system::AUX_TYPE_CUSTOM_3:
    case nivra_system::AUX_TYPE_CUSTOM_4:
    case nivra_system::AUX_TYPE_CUSTOM_5:
        // The sensor type itself is the offset, so the custom type constants must run from 0 to 4
        // for the id to stay within 19 to 23.
        return FIRST_CUSTOM_UNIT + sensorType;
    default:
        return -1;
    }
}

} // namespace

void buildUnitTable(QMap<int, QString>& table)
{
    // The position in this array is the unit id, so an entry put in or moved shifts every id after
    // it. PF has to stay at 14 and the first custom unit at 19 to match the constants above.
    const QString texts[] = {
        QString(),           QStringLiteral("V"),   QStringLiteral("Vrms"), QStringLiteral("A"),
        QStringLiteral("Arms"), QStringLiteral("Hz"), QStringLiteral("W"),  QStringLiteral("VA"),
        QStringLiteral("var"), QStringLiteral("Wh"), QStringLiteral("Wh+"), QStringLiteral("Wh-"),
        QStringLiteral("VAh"), QStringLiteral("varh"), QStringLiteral("PF"), QStringLiteral("DPF"),
        QStringLiteral("%"),   QString::fromUtf8("\u00b0C"), QString::fromUtf8("\u00b0F"),
        // Units of the five custom AUX sensors until the configuration says otherwise.
        QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V")};
    table.clear();
    int id = 0;
    for (const QString& text : texts)
        table.insert(id++, text);
}

void buildPrefixTable(QMap<int, QString>& table)
{
    table = {{-12, QStringLiteral("p")}, {-9, QStringLiteral("n")}, {-6, QString(QChar(0x00b5))},
             {-3, QStringLiteral("m")},  {0, QString()},            {3, QStringLiteral("k")},
             {6, QStringLiteral("M")},   {9, QStringLiteral("G")}};
}

void initNumberLocale(QLocale& locale)
{
    locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // Without this option 1234.5 would be written "1,234.5", and the extra character is not
    // counted in the digit budget.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

// The reference points into the live table: copy the text if it has to outlast a change of the
// custom units. The lookup uses constFind so that an unknown id is not inserted.
const QString& unitText(int unitId)
{
    const QMap<int, QString>& table = unitTable();
    const auto it = table.constFind(unitId);
    return it == table.constEnd() ? EMPTY : it.value();
}

// Exponent 0 and an exponent outside the table both give an empty text, so a caller cannot tell
// them apart.
const QString& prefixText(int exponent)
{
    const auto it = prefixTable().constFind(exponent);
    return it == prefixTable().constEnd() ? EMPTY : it.value();
}

bool isUnprefixedUnit(int unitId)
{
    // Id 0, which has no unit text, counts as unprefixed too. An id above 23 does not, as it is
    // missing from the table.
    return unitId == 0 || (unitId >= FIRST_UNPREFIXED_UNIT && unitTable().contains(unitId));
}

int integerDigitCount(float value)
{
    // Widened to double because the logarithm of a float just below 1000 would round to 3 in float
    // arithmetic and count four digits instead of three.
    const double magnitude = std::fabs(static_cast<double>(value));
    // Zero and non-finite values leave here, before a logarithm that could not be converted to
    // int.
    if (!std::isfinite(magnitude) || magnitude < 1.0)
        return 1;
    return std::max(1, static_cast<int>(std::floor(std::log10(magnitude)) + 1));
}

QString invalidValueText(int decimals, int significantDigits, int maxDigits, bool asciiDash)
{
    const QString& dash = asciiDash ? ASCII_DASH : FIGURE_DASH;
    // With 5 significant digits, 2 decimals and maxDigits 4, three dashes go before the point and
    // 4 - 3 = 1 after it. When maxDigits exceeds the significant digits, the decimals stay as
    // given.
    const int shownDecimals =
        significantDigits < maxDigits ? decimals : maxDigits - (significantDigits - decimals);
    QString text = dash.repeated(std::max(0, significantDigits - decimals));
    if (shownDecimals > 0)
        text += valueLocale().decimalPoint() + dash.repeated(shownDecimals);
    return text;
}

QString formatFixed(float value, int decimals, int significantDigits, int maxDigits)
{
    // The tighter of the display's and the type's digit limits applies.
    const int budget = std::min(maxDigits, significantDigits);
    const int digits = integerDigitCount(value);
    const int formatInteger = significantDigits - decimals;
    int allowed;
    // Take 5 significant digits, 2 decimals and maxDigits 4, so 3 integer digits are planned.
    // 1234.2 has more than planned and gets 4 - 4 = 0 decimals: "1234". 12.34 has fewer, and its
    // unused place goes to the decimals: 4 - 2 = 2, "12.34". 123.42 fits the plan and gets 4 - 3 =
    // 1: "123.4".
    if (digits > formatInteger)
        allowed = budget - digits;
    else if (digits < formatInteger && budget - formatInteger < decimals)
        allowed = budget - digits;
    else
        allowed = budget - formatInteger;
    // Never more decimals than asked for, and none when the integer digits use up the budget.
    const int shown = std::max(0, std::min(decimals, allowed));

    const QLocale& locale = valueLocale();
    QString text = locale.toString(static_cast<double>(value), 'f', shown);
    bool ok = false;
    // The text is parsed back because only rounding shows whether a zero results: -0.04 with one
    // decimal would read "-0.0" and is written again without its sign.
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

    // Value and decimals must come from the same side: base unit for units without a prefix,
    // scaled otherwise. Mixing them would put the number and the prefix added below at odds.
    float value = unprefixed ? reading.getValue() : reading.getScaledValue();
    int decimals = unprefixed ? reading.getBaseUnitDecimals() : reading.getDisplayDecimals();
    // Gives the dashes a decimal point, where maxDigits leaves room for one, even for a type shown
    // without decimals.
    if (std::isnan(value) && decimals < 1)
        decimals = 1;
    if (absolute)
        value = std::fabs(value);

    QString valueText;
    // Infinity and NaN are tested before the digit count, since integerDigitCount returns 1 for
    // both and would let them through to formatFixed. After `absolute`, negative infinity has lost
    // its sign as well.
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
    // An infinite or unknown value has no magnitude to scale, so its unit stands without a prefix:
    // "OL V", not "OL kV".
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

QString formatScaledValue(const model::MeasurementType& type, float value, float range, int maxDigits, bool withUnit)
{
    if (!std::isfinite(range)) {
        // An infinite or unknown range is what the label has to say.
        value = range;
        // The reading still needs a finite range above zero, though the value no longer depends on
        // it.
        range = defaultRange(type);
    } else if (range <= 0.0f) {
        // NaN is what makes formatReadingValue write dashes.
        value = std::numeric_limits<float>::quiet_NaN();
        range = defaultRange(type);
    }
    model::MeasurementReading reading(type, neutralChannel(), value);
    reading.setRange(range);
    return formatReadingValue(reading, maxDigits, withUnit, false, false);
}

QString formatScaledUnit(const model::MeasurementType& type, float value, float range)
{
    model::MeasurementReading reading(type, neutralChannel(), value);
    reading.setRange(range);
    return formatReadingUnit(reading);
}

QString formatNumber(float value, int maxDecimals)
{
    if (std::isnan(value))
        return FIGURE_DASH;
    if (std::isinf(value))
        return (value > 0 ? EMPTY : ASCII_DASH) + OVERLOAD;
    // Zero has no magnitude to count digits from (log10 is -inf there).
    if (value == 0.0f)
        return QStringLiteral("0");

    const int limit = maxDecimals >= 0 ? maxDecimals : 6;
    // Decimals that bring the number to 7 significant digits: 1234.5678 has logarithm 3.09, so 6 -
    // 3 = 3 decimals and "1234.568". A negative result means the integer part alone has more than
    // 7 digits.
    const int wanted = 6 - static_cast<int>(std::floor(std::log10(std::fabs(value))));
    int decimals = 0;
    if (wanted >= 0) {
        decimals = std::min(wanted, limit);
        // With 0 or 6 decimals the rounding is left to QString::number.
        if (decimals >= 1 && decimals <= 5) {
            // Half up, in the float arithmetic the texts were always made in.
            const float factor = std::pow(10.0f, static_cast<float>(decimals));
            // Half goes towards positive infinity, not away from zero: with one decimal 0.25
            // becomes 0.3, but -0.25 becomes -0.2.
            const float rounded = std::floor(value * factor + 0.5f);
            value = rounded / factor;
        }
    }
    // A value rounded to zero, such as 0.04 with one decimal, gives an empty text here, which the
    // return turns into "0".
    QString text = value == 0.0f ? QString() : QString::number(static_cast<double>(value), 'f', decimals);
    // Only a text with decimals may be trimmed, or 100 would end up as "1".
    if (decimals != 0) {
        static const QRegularExpression trailingZeros(QStringLiteral("0+$"));
        static const QRegularExpression trailingPoint(QStringLiteral("\\.$"));
        // Zeros go before the point: "5.00" becomes "5." and then "5". The other way round the
        // point would be left behind.
        text.remove(trailingZeros);
        text.remove(trailingPoint);
    }
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QString formatTariff(float price, const QString& currency)
{
    // Both arguments are filled in by a single arg() call, so a "%1" inside the currency text is
    // not replaced.
    return QStringLiteral("%1 %2/kWh").arg(QString::number(static_cast<double>(price), 'f', 3), currency);
}

QString formatEnergyCost(float energy, float price, const QString& currency)
{
    // Energy is in Wh and the price per kWh: 2000 Wh at 0.25 cost 0.50.
    const float cost = price * energy / 1000.0f;
    if (!std::isfinite(cost))
        return QString::fromUtf8("\u2012.\u2012\u2012 %1").arg(currency);
    return QStringLiteral("%1 %2").arg(QString::number(static_cast<double>(cost), 'f', 2), currency);
}

void loadCustomAuxUnits()
{
    loadCustomAuxUnits(currentInstrumentConfig());
}

void loadCustomAuxUnits(const nivra_system::INSTRUMENT_CONFIG& config)
{
    QMap<int, QString>& table = unitTable();
    // Replaces the texts under the existing ids, so readings that already carry such an id show
    // the new unit the next time they are formatted.
    for (int i = 0; i < nivra_system::CUSTOM_SENSOR_COUNT; ++i)
        table[FIRST_CUSTOM_UNIT + i] = nivra_system::wideFieldText(config.aux.customSensors[i].unit);
    const int aux1 = auxUnitForSensorType(config.aux.auxType[0]);
    const int aux2 = auxUnitForSensorType(config.aux.auxType[1]);
    if (aux1 >= 0)
        model::Measured::setAux1Unit(aux1);
    if (aux2 >= 0)
        model::Measured::setAux2Unit(aux2);
}

void setSessionAuxUnits(nivra_system::AUX_CONFIG aux)
{
    const int32_t type1 = aux.auxType[0];
    const int32_t type2 = aux.auxType[1];
    // Each input has its own entry, 19 for AUX 1 and 20 for AUX 2, whichever sensor it uses, so
    // two different sensors do not overwrite each other. Those entries then hold the session's
    // texts, not the instrument's.
    const int unit1 = type1 == nivra_system::AUX_TYPE_PLAIN_10V ? 1 : FIRST_CUSTOM_UNIT;
    const int unit2 = type2 == nivra_system::AUX_TYPE_PLAIN_10V ? 1 : FIRST_CUSTOM_UNIT + 1;
    QMap<int, QString>& table = unitTable();
    // Id 1 is the volt entry shared with ordinary voltage readings and must not be overwritten.
    if (unit1 != 1)
        table[unit1] = nivra_system::wideFieldText(nivra_system::getAuxSensor(&aux, type1)->unit);
    if (unit2 != 1)
        table[unit2] = nivra_system::wideFieldText(nivra_system::getAuxSensor(&aux, type2)->unit);
    model::Measured::setAux1Unit(unit1);
    model::Measured::setAux2Unit(unit2);
}

} // namespace formatting
