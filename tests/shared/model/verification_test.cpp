/*
 * Pins the text of the Verification message constants, so an accidental change of wording fails
 * here. One table pairs constants with their expected text and a loop compares them; a last check
 * fills the placeholder of the low voltage message.
 */
#include "verification.h"

#include <gtest/gtest.h>

using verification::Verification;

TEST(Verification, MessageTexts)
{
    // The table refers to the constants themselves and holds no copies of them.
    const struct {
        const QString& message;
        const char* text;
    } cases[] = {
        {Verification::MESSAGE_CAPTION_VOLTAGE, "Voltage:"},
        {Verification::MESSAGE_CAPTION_CURRENT, "Current:"},
        {Verification::MESSAGE_VOLTAGE_FREQUENCY, "Frequency out of range."},
        {Verification::MESSAGE_VOLTAGE_SIGNAL_LOW, "%1 low - check connection."},
        {Verification::MESSAGE_VOLTAGE_MAPPING_INVALID, "Unable to detect phase mapping."},
        {Verification::MESSAGE_CURRENT_FREQUENCY, "Frequency out of range."},
        {Verification::MESSAGE_CURRENT_SIGNAL_LOW_1, "%1 low - check connection"},
        {Verification::MESSAGE_CURRENT_SIGNAL_LOW_2, "or use a sensor with a lower range."},
        {Verification::MESSAGE_CURRENT_MAPPING_INVALID, "Unable to detect phase mapping / polarity."},
        {Verification::MESSAGE_COMBI_DETECTED_SEQUENCE, "Detected phase mapping:"},
        {Verification::MESSAGE_COMBI_NO_ERRORS, "No errors detected."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, QString::fromLatin1(c.text));
    // arg() replaces %1 and leaves the rest, so "L2" must come out at the front.
    EXPECT_EQ(Verification::MESSAGE_VOLTAGE_SIGNAL_LOW.arg(QStringLiteral("L2")),
              QStringLiteral("L2 low - check connection."));
}
