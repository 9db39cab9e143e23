#pragma once

// Whether the voltage leads and current probes are connected properly, and
// what the user should do about it. One run combines the DSP's own
// connection check, the live readings of the verification container and the
// measurement set-up into two result codes, per-phase flags and a short list
// of messages for the connection screen.

#include "model/measurementenums.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kova {
struct KOVA_DSP_CONFIG;
struct KOVA_DSP_PROBE_CONFIG;
struct KOVA_RES_GET_CONNECTION_VERIFICATION;
} // namespace kova

namespace model {
class VerificationReadings;
}

namespace verification {

// One quantity of a phase as the configured topology names it.
struct Quantity
{
    int32_t type; // a model::MEASUREMENT
    int32_t channel; // a model::CHANNEL
    int32_t available; // only the low byte counts
};
static_assert(sizeof(Quantity) == 12, "Quantity size");

struct PhaseQuantities
{
    Quantity voltage;
    Quantity current;
    Quantity power;
};

class Verification : public QObject
{
    Q_OBJECT
public:
    // Voltage and current result codes.
    enum RESULT {
        RESULT_ERROR = 0,
        RESULT_CLOCKWISE = 1,
        RESULT_COUNTER_CLOCKWISE = 2,
        RESULT_CORRECT = 3,
        RESULT_NOT_VERIFIED = 4,
    };
    // Per-phase current check codes.
    enum CURRENT_CHECK {
        CURRENT_NOT_CHECKED = 0,
        CURRENT_TOO_LOW = 1,
        CURRENT_POWER_POSITIVE = 2,
        CURRENT_POWER_NEGATIVE = 3,
    };
    static constexpr int PHASE_COUNT = 3;
    // Entries of the message list after a run, at least.
    static constexpr int MIN_MESSAGE_COUNT = 3;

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

    Verification();

    // One run on the set-up and DSP result held by the process's buffers.
    void verify(const model::VerificationReadings& readings, const PhaseQuantities phases[PHASE_COUNT]);
    // One run on the given set-up and DSP result.
    void verify(const model::VerificationReadings& readings, const PhaseQuantities phases[PHASE_COUNT],
                const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes,
                const kova::KOVA_RES_GET_CONNECTION_VERIFICATION& check);

    int getVoltageResult() const { return m_voltageResult; }
    int getCurrentResult() const { return m_currentResult; }
    bool isVoltageLowA() const { return m_voltageLow[0]; }
    bool isVoltageLowB() const { return m_voltageLow[1]; }
    bool isVoltageLowC() const { return m_voltageLow[2]; }
    int getCurrentCheckA() const { return m_currentCheck[0]; }
    int getCurrentCheckB() const { return m_currentCheck[1]; }
    int getCurrentCheckC() const { return m_currentCheck[2]; }
    bool isPowerNegativeA() const { return m_powerNegative[0]; }
    bool isPowerNegativeB() const { return m_powerNegative[1]; }
    bool isPowerNegativeC() const { return m_powerNegative[2]; }
    bool isWithoutErrors() const { return m_noErrors; }
    QStringList getMessages() const { return m_messages; }

    static QString getVoltageCaption();
    static QString getCurrentCaption();

private:
    void addMessage(const QString& caption, const QString& text);
    static bool isVoltageLow(const model::VerificationReadings& readings, const Quantity& voltage,
                             const kova::KOVA_DSP_CONFIG& configuration);
    static int checkCurrent(const model::VerificationReadings& readings, const Quantity& current, const Quantity& power,
                            const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes,
                            bool skip);
    static bool isReadingNegative(const model::VerificationReadings& readings, const Quantity& quantity);

    int m_voltageResult;
    bool m_voltageLow[PHASE_COUNT];
    int m_currentResult;
    int m_currentCheck[PHASE_COUNT];
    bool m_powerNegative[PHASE_COUNT];
    QStringList m_messages;
    bool m_noErrors;
};

} // namespace verification
