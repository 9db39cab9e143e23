#pragma once

// How a measured value, its SI prefix and its unit are written: the same
// texts on the instrument's screens and on its web page.

#include <QString>

namespace model {
class MeasurementReading;
}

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

} // namespace formatting
