/*
 * Defines the message texts in one place, so a change of wording needs no edit to the header.
 */
#include "verification.h"

namespace verification {

// The initialisation order across source files is not fixed, so a static object elsewhere must not
// read these texts in its own initialiser.
const QString Verification::MESSAGE_CAPTION_VOLTAGE = QStringLiteral("Voltage:");
const QString Verification::MESSAGE_CAPTION_CURRENT = QStringLiteral("Current:");
const QString Verification::MESSAGE_VOLTAGE_FREQUENCY = QStringLiteral("Frequency out of range.");
// The %1 is a QString::arg() placeholder and stays in the text literally until it is replaced.
const QString Verification::MESSAGE_VOLTAGE_SIGNAL_LOW = QStringLiteral("%1 low - check connection.");
const QString Verification::MESSAGE_VOLTAGE_MAPPING_INVALID = QStringLiteral("Unable to detect phase mapping.");
const QString Verification::MESSAGE_CURRENT_FREQUENCY = QStringLiteral("Frequency out of range.");
// Continued by the second line, hence no full stop.
const QString Verification::MESSAGE_CURRENT_SIGNAL_LOW_1 = QStringLiteral("%1 low - check connection");
// Starts in lower case because it carries on MESSAGE_CURRENT_SIGNAL_LOW_1: "... check connection"
// is followed by "or use a sensor ...".
const QString Verification::MESSAGE_CURRENT_SIGNAL_LOW_2 = QStringLiteral("or use a sensor with a lower range.");
const QString Verification::MESSAGE_CURRENT_MAPPING_INVALID =
    QStringLiteral("Unable to detect phase mapping / polarity.");
const QString Verification::MESSAGE_COMBI_DETECTED_SEQUENCE = QStringLiteral("Detected phase mapping:");
const QString Verification::MESSAGE_COMBI_NO_ERRORS = QStringLiteral("No errors detected.");

} // namespace verification
