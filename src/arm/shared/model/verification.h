#pragma once

#include <QString>

namespace verification {

// The sentences the connection verification reports on the connection
// screen; "%1" is filled by the verification.
class Verification
{
public:
    static const QString MESSAGE_CAPTION_VOLTAGE;
    static const QString MESSAGE_CAPTION_CURRENT;
    static const QString MESSAGE_VOLTAGE_FREQUENCY;
    static const QString MESSAGE_VOLTAGE_SIGNAL_LOW;
    static const QString MESSAGE_VOLTAGE_MAPPING_INVALID;
    static const QString MESSAGE_CURRENT_FREQUENCY;
    static const QString MESSAGE_CURRENT_SIGNAL_LOW_1;
    static const QString MESSAGE_CURRENT_SIGNAL_LOW_2;
    static const QString MESSAGE_CURRENT_MAPPING_INVALID;
    static const QString MESSAGE_COMBI_DETECTED_SEQUENCE;
    static const QString MESSAGE_COMBI_NO_ERRORS;
};

} // namespace verification
