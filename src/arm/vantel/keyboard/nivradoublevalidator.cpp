/*
 * Rules a text out by its characters first, then converts it to float and tests the range; empty
 * text fails the conversion and is Invalid.
 */
#include "keyboard/nivradoublevalidator.h"

namespace nivra_ui {

NivraDoubleValidator::NivraDoubleValidator(QObject* parent)
    : QDoubleValidator(parent)
{
}

NivraDoubleValidator::NivraDoubleValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
}

QValidator::State NivraDoubleValidator::validate(QString& input, int& /*pos*/) const
{
    if (input.contains(QLatin1Char(',')))
        return Invalid;
    const int points = input.count(QLatin1Char('.'));
    if (points > 1)
        return Invalid;
    if (input.length() - points > MAX_CHARACTERS)
        return Invalid;

    bool ok = false;
    const float number = input.toFloat(&ok);
    if (!ok)
        return input == QLatin1String("-") ? Intermediate : Invalid;
    const double value = static_cast<double>(number);
    // Written this way round so that a NaN is never Acceptable.
    if (value >= bottom() && value <= top())
        return Acceptable;
    // With limits of 10 and 50, a typed 1 ends here, so that 15 can still be entered.
    return Intermediate;
}

} // namespace nivra_ui
