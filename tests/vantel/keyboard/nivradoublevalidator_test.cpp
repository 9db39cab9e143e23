/*
 * Runs a fixed table of texts through one validator with the limits -10 and 100, and compares the
 * state it returns for each. Numbers outside the limits, such as -11 and 100.01, are expected to
 * stay Intermediate, while a comma, a second point or too many characters make the text Invalid.
 * stateName turns both states into words, so a failed comparison prints names instead of enum
 * numbers.
 */
#include "keyboard/nivradoublevalidator.h"

#include <gtest/gtest.h>

namespace {

const char* stateName(QValidator::State state)
{
    switch (state) {
    case QValidator::Invalid:
        return "Invalid";
    case QValidator::Intermediate:
        return "Intermediate";
    case QValidator::Acceptable:
        return "Acceptable";
    }
    return "?";
}

TEST(NivraDoubleValidator, JudgesEachKeystrokeAgainstTheRange)
{
    const nivra_ui::NivraDoubleValidator validator(-10.0, 100.0, 0);
    const struct
    {
        const char* text;
        QValidator::State expected;
    } cases[] = {
        {"1,5", QValidator::Invalid},
        {"1.5", QValidator::Acceptable},
        {"1.2.3", QValidator::Invalid},
        {"-", QValidator::Intermediate},
        {"", QValidator::Invalid},
        {".", QValidator::Invalid},
        {"5.", QValidator::Acceptable},
        {"12345678", QValidator::Invalid},
        {"9876.543", QValidator::Intermediate},
        {"-11", QValidator::Intermediate},
        {"-10", QValidator::Acceptable},
        {"100", QValidator::Acceptable},
        {"100.01", QValidator::Intermediate},
        // Seven characters besides the point, the sign among them.
        {"-1.23456", QValidator::Acceptable},
        {"-1.234567", QValidator::Invalid},
        {"abc", QValidator::Invalid},
        {"nan", QValidator::Intermediate},
    };
    for (const auto& c : cases) {
        // validate takes the text and the cursor by reference, so each case gets its own copies,
        // with the cursor at the end as after typing.
        QString text = QString::fromLatin1(c.text);
        int pos = text.length();
        const QValidator::State state = validator.validate(text, pos);
        EXPECT_STREQ(stateName(state), stateName(c.expected)) << '"' << c.text << '"';
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << "the text is never changed";
        EXPECT_EQ(pos, text.length()) << "the cursor is never moved";
    }
}

} // namespace
