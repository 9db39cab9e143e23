#pragma once

#include <QDoubleValidator>

namespace nivra_ui {

// Judges the numeric keypad's entry keystroke by keystroke: a point as the
// only decimal separator, at most seven characters besides it, and the
// value inside the validator's range. Text and cursor are never changed.
class NivraDoubleValidator : public QDoubleValidator
{
public:
    explicit NivraDoubleValidator(QObject* parent = nullptr);
    NivraDoubleValidator(double bottom, double top, int decimals, QObject* parent = nullptr);

    static constexpr int MAX_CHARACTERS = 7;

    State validate(QString& input, int& pos) const override;
};

} // namespace nivra_ui
