#pragma once

// How a measured value, its SI prefix and its unit are written: the same
// texts on the instrument's screens and on its web page.

#include <QMap>
#include <QString>

class QLocale;

namespace model {
class MeasurementReading;
class MeasurementType;
} // namespace model

namespace nivra_system {
struct AUX_CONFIG;
struct INSTRUMENT_CONFIG;
} // namespace nivra_system

namespace formatting {

// Value in the reading's current prefix, rounded to its display decimals:
// "OL" when the integer part needs more than maxDigits digits, a sign and
// "OL" for infinities, dashes (ASCII ones with asciiDash) for an unknown
// value; with withUnit a blank, prefix and unit follow.
QString formatReadingValue(const model::MeasurementReading& reading, int maxDigits, bool withUnit, bool absolute,
                           bool asciiDash);
// Prefix and unit of the reading ("kW", "mA"); no prefix for the units that
// never take one (PF, DPF, %, degrees, sensor units).
QString formatReadingUnit(const model::MeasurementReading& reading);

// Unit text of a unit id; empty for ids outside the table.
const QString& unitText(int unitId);
// SI prefix of a power of ten (multiples of 3 from -12 to 9); empty otherwise.
const QString& prefixText(int exponent);
bool isUnprefixedUnit(int unitId);

// Digits before the decimal point, at least 1.
int integerDigitCount(float value);
// Dashes in the shape of a value with these decimals.
QString invalidValueText(int decimals, int significantDigits, int maxDigits, bool asciiDash);
// Fixed-point text within the digit budget; never "-0.0".
QString formatFixed(float value, int decimals, int significantDigits, int maxDigits);

// A value of a type shown against a range, as chart axes and scales label
// it: the prefix the range calls for. A range that is not finite is shown
// itself; a range of zero or below gives dashes.
QString formatScaledValue(const model::MeasurementType& type, float value, float range, int maxDigits,
                          bool withUnit);
QString formatScaledUnit(const model::MeasurementType& type, float value, float range);

// A plain number of settings pages: at most 7 significant digits and
// maxDecimals decimals (negative: 6), no trailing zeros, no trailing point.
// An unknown number is a dash, an infinite one "OL" with its sign.
QString formatNumber(float value, int maxDecimals);
// "0.250 EUR/kWh".
QString formatTariff(float price, const QString& currency);
// The cost of energy in Wh at a price per kWh, with two decimals.
QString formatEnergyCost(float energy, float price, const QString& currency);

// The units of the AUX inputs and of the custom sensors (unit ids 19 to
// 23), from the current instrument configuration (see
// setInstrumentConfigSource) or from the one given.
void loadCustomAuxUnits();
void loadCustomAuxUnits(const nivra_system::INSTRUMENT_CONFIG& config);
// The AUX units of a stored session while it is shown; the next
// loadCustomAuxUnits puts the instrument's own back.
void setSessionAuxUnits(nivra_system::AUX_CONFIG aux);

// The tables and the number locale behind these texts.
void initNumberLocale(QLocale& locale);
void buildUnitTable(QMap<int, QString>& table);
void buildPrefixTable(QMap<int, QString>& table);

} // namespace formatting
