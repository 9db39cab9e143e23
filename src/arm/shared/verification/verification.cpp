/*
 * Judges the wiring in one pass and leaves the outcome in the members that the getters read. The
 * short verify() fetches the process's buffers and either resets everything to "not verified" or
 * hands over to the long one. That one clears the previous run, judges voltage, then current, then
 * the sign of the power, and last decides whether the collected messages give way to a single
 * all-clear. In both the voltage and the current part a low signal outranks the DSP's verdict,
 * because a sequence found on a missing signal means nothing.
 */
#include "verification/verification.h"
#include "model/buffers/ipcbuffers.h"

#include "kova/kovastructures.h"
#include "model/buffers/modelbuffer.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "model/verificationreadings.h"
#include "nivra/logging.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <cmath>
#include <limits>

namespace verification {

const QString Verification::MESSAGE_CAPTION_VOLTAGE = QStringLiteral("Voltage:");
const QString Verification::MESSAGE_CAPTION_CURRENT = QStringLiteral("Current:");
const QString Verification::MESSAGE_VOLTAGE_FREQUENCY = QStringLiteral("Frequency out of range.");
const QString Verification::MESSAGE_VOLTAGE_SIGNAL_LOW = QStringLiteral("%1 low - check connection.");
const QString Verification::MESSAGE_VOLTAGE_MAPPING_INVALID = QStringLiteral("Unable to detect phase mapping.");
const QString Verification::MESSAGE_CURRENT_FREQUENCY = QStringLiteral("Frequency out of range.");
// Continued by the second line, hence no full stop.
const QString Verification::MESSAGE_CURRENT_SIGNAL_LOW_1 = QStringLiteral("%1 low - check connection");
const QString Verification::MESSAGE_CURRENT_SIGNAL_LOW_2 = QStringLiteral("or use a sensor with a lower range.");
const QString Verification::MESSAGE_CURRENT_MAPPING_INVALID =
    QStringLiteral("Unable to detect phase mapping / polarity.");
const QString Verification::MESSAGE_COMBI_DETECTED_SEQUENCE = QStringLiteral("Detected phase mapping:");
const QString Verification::MESSAGE_COMBI_NO_ERRORS = QStringLiteral("No errors detected.");

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Below this share of its range an input counts as not connected.
constexpr double LOW_VOLTAGE_SHARE = 0.05;
// The square root of 3, the ratio of phase-to-phase to phase-to-neutral voltage in a balanced
// three-phase system.
constexpr double PHASE_TO_PHASE_FACTOR = 1.7320508;
// A current below its range divided by this counts as too low: with a range of 300 the limit is 2.
constexpr double LOW_CURRENT_DIVISOR = 150.0;

// Translates at the time of the call, so the constants stay in the source language. Placeholders
// such as %1 must survive translation, since callers fill them in afterwards.
QString translated(const QString& text)
{
    return QCoreApplication::translate("Verification", text.toUtf8().constData());
}

QString channelLabel(int channel)
{
    const QString& label = model::Measured::getMeasurementChannel(static_cast<model::CHANNEL>(channel)).getLabel();
    return QCoreApplication::translate("verification::Verification", label.toUtf8().constData(), "MeasurementChannel");
}

bool isAvailable(const Quantity& q)
{
    // The upper bytes are ignored: 0x100 means not available, 0x101 available.
    return (q.available & 0xFF) != 0;
}

model::READING readingOf(const Quantity& q)
{
    return model::Measured::getReading(static_cast<model::MEASUREMENT>(q.type), static_cast<model::CHANNEL>(q.channel));
}

// A missing reading comes back as NaN, for which every less-than test is false. It therefore
// counts neither as a low voltage nor as negative power; the frequency checks ask for NaN
// explicitly. The value is read before the lock is released.
float valueOf(const model::VerificationReadings& readings, model::READING reading)
{
    QMutexLocker lock(&readings.mutex());
    const model::MeasurementReading* found = readings.getReading(reading);
    return found != nullptr ? found->getValue() : NaN;
}

// The rotation reported by the DSP as a result code.
int sequenceResult(uint16_t sequence, int phaseCount)
{
    // Zero is an error whatever the number of phases.
    if (sequence == 0)
        return Verification::RESULT_ERROR;
    if (phaseCount == 3) {
        if (sequence == 1)
            return Verification::RESULT_CLOCKWISE;
        if (sequence == 2)
            return Verification::RESULT_COUNTER_CLOCKWISE;
        return Verification::RESULT_NOT_VERIFIED;
    }
    // Without three phases there is no direction of rotation to report, so 1 simply means correct;
    // a 2 that would be counter-clockwise for three phases is "not verified" here.
    return sequence == 1 ? Verification::RESULT_CORRECT : Verification::RESULT_NOT_VERIFIED;
}

// The channel (0 to 2) that the DSP found at `position`, -1 when none.
int channelAt(const uint16_t mapping[Verification::PHASE_COUNT], int position)
{
    // The mapping is indexed by channel and holds positions, so this inverts it: with {1, 2, 0},
    // position 0 gives channel 2. If two channels claim the same position, the lower one wins.
    for (int c = 0; c < Verification::PHASE_COUNT; ++c)
        if (mapping[c] == position)
            return c;
    return -1;
}

// Lists the channels in order of position, counted from 1 for the user. For the mapping {1, 2, 0}
// that is channel 2, then 0, then 1. Positions without a channel, or whose channel has no
// available voltage, are left out and the others keep their numbers.
QString voltageMappingText(const uint16_t mapping[Verification::PHASE_COUNT], const PhaseQuantities phases[])
{
    QString text;
    for (int k = 0; k < Verification::PHASE_COUNT; ++k) {
        const int c = channelAt(mapping, k);
        if (c < 0 || !isAvailable(phases[c].voltage))
            continue;
        text += QStringLiteral("%1 - %2      ").arg(QString::number(k + 1), channelLabel(c));
    }
    return text;
}

QString currentMappingText(const kova::KOVA_RES_GET_CONNECTION_VERIFICATION& check, const PhaseQuantities phases[],
                           uint16_t topology)
{
    QString text;
    for (int k = 0; k < Verification::PHASE_COUNT; ++k) {
        const int c = channelAt(check.currentMapping, k);
        // Channel 1 is left out in the two-element topology, matching the phase that verify()
        // skips in the current check.
        if (c < 0 || !isAvailable(phases[c].current) || (topology == kova::TOPOLOGY_TWO_ELEMENT && c == 1))
            continue;
        // An asterisk marks a channel whose polarity entry is not zero.
        const QString polarity = check.currentPolarity[c] == 0 ? QStringLiteral("  ") : QStringLiteral("*");
        text += QStringLiteral("%1 - %2%3    ").arg(QString::number(k + 1), channelLabel(c), polarity);
    }
    return text;
}

} // namespace

Verification::Verification()
    : QObject(nullptr)
    , m_voltageResult(RESULT_NOT_VERIFIED)
    , m_voltageLow{false, false, false}
    , m_currentResult(RESULT_NOT_VERIFIED)
    , m_currentCheck{CURRENT_NOT_CHECKED, CURRENT_NOT_CHECKED, CURRENT_NOT_CHECKED}
    , m_powerNegative{false, false, false}
    , m_noErrors(false)
{ }

QString Verification::getVoltageCaption()
{
    return translated(MESSAGE_CAPTION_VOLTAGE);
}

QString Verification::getCurrentCaption()
{
    return translated(MESSAGE_CAPTION_CURRENT);
}

void Verification::addMessage(const QString& caption, const QString& text)
{
    // Both parts go in through one arg() call, so a percent sequence inside them is not taken for
    // a placeholder.
    m_messages.append(QStringLiteral("%1%2").arg(caption, text));
}

bool Verification::isVoltageLow(const model::VerificationReadings& readings, const Quantity& voltage,
                                const kova::KOVA_DSP_CONFIG& configuration)
{
    if (!isAvailable(voltage))
        return false;
    const model::READING reading = readingOf(voltage);
    const int input = model::Measured::getVoltageInputIndex(reading);
    // The index goes into voltageScale next, so anything outside the three inputs ends here as
    // "not low".
    if (input < 0 || input >= PHASE_COUNT)
        return false;
    const float v = valueOf(readings, reading);
    const float fullScale = configuration.voltageScale[input] * 1000.0f;
    double threshold = double(fullScale) * LOW_VOLTAGE_SHARE;
    // The scale applies to a single input, so the limit grows for phase-to-phase channels. A scale
    // of 0.6 gives a full scale of 600 and a limit of 30, or about 52 between phases. The test
    // relies on the phase-to-phase channels being consecutive in the enum.
    if (voltage.channel >= model::CHANNEL_AB && voltage.channel <= model::CHANNEL_CA)
        threshold *= PHASE_TO_PHASE_FACTOR;
    return v < static_cast<float>(threshold);
}

int Verification::checkCurrent(const model::VerificationReadings& readings, const Quantity& current,
                               const Quantity& power, const kova::KOVA_DSP_CONFIG& configuration,
                               const kova::KOVA_DSP_PROBE_CONFIG* probes, bool skip)
{
    if (!isAvailable(current) || skip)
        return CURRENT_NOT_CHECKED;
    const model::READING reading = readingOf(current);
    const float i = valueOf(readings, reading);
    const float p = valueOf(readings, readingOf(power));
    const float range = model::Measured::getReadingRange(reading, configuration, probes, false);
    // The sign of the current is dropped for this test, and the power is judged only once the
    // current is large enough for its sign to mean something.
    if (std::fabs(double(i)) < double(range) / LOW_CURRENT_DIVISOR)
        return CURRENT_TOO_LOW;
    // Zero power counts as positive.
    return p < 0.0f ? CURRENT_POWER_NEGATIVE : CURRENT_POWER_POSITIVE;
}

bool Verification::isReadingNegative(const model::VerificationReadings& readings, const Quantity& quantity)
{
    return isAvailable(quantity) && valueOf(readings, readingOf(quantity)) < 0.0f;
}

void Verification::verify(const model::VerificationReadings& readings, const PhaseQuantities phases[PHASE_COUNT])
{
    auto* dsp = model::DspConfigBuffer::getInstance();
    auto* probes = model::ProbeConfigBuffer::getInstance();
    auto* check = model::ConnectionVerificationBuffer::getInstance();
    if (dsp == nullptr || check == nullptr) {
        // Nothing to verify against: report "not verified" rather than
        // judging the wiring on made-up records.
        NLOG_WARN(nivra::loggers::VERIFICATION,
                  "No buffered DSP configuration or connection check, verification skipped.");
        // Results of an earlier run must not outlive a skipped one. The list stays empty on this
        // path; padding to MIN_MESSAGE_COUNT happens only in the other overload.
        m_messages.clear();
        m_noErrors = false;
        m_voltageResult = RESULT_NOT_VERIFIED;
        m_currentResult = RESULT_NOT_VERIFIED;
        for (int p = 0; p < PHASE_COUNT; ++p) {
            m_voltageLow[p] = false;
            m_currentCheck[p] = CURRENT_NOT_CHECKED;
            m_powerNegative[p] = false;
        }
        return;
    }
    // Only the probe record is optional, and its absence is passed on as null.
    verify(readings, phases, dsp->getData(), probes != nullptr ? &probes->getData() : nullptr, check->getData());
}

void Verification::verify(const model::VerificationReadings& readings, const PhaseQuantities phases[PHASE_COUNT],
                          const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes,
                          const kova::KOVA_RES_GET_CONNECTION_VERIFICATION& check)
{
    const uint16_t topology = configuration.topology;
    const bool loadStudy = configuration.studyType == kova::STUDY_TYPE_LOAD;
    const int phaseCount = model::Measured::getPhaseCount(topology);

    m_messages.clear();
    m_noErrors = false;
    for (bool& low : m_voltageLow)
        low = false;
    // Stays like this for a load study, which skips the whole voltage part.
    m_voltageResult = RESULT_NOT_VERIFIED;

    // A load study measures no voltage: nothing to check there.
    bool voltagePassed = true;
    if (!loadStudy) {
        QStringList low;
        for (int p = 0; p < PHASE_COUNT; ++p) {
            m_voltageLow[p] = isVoltageLow(readings, phases[p].voltage, configuration);
            if (m_voltageLow[p])
                low.append(channelLabel(phases[p].voltage.channel));
        }
        if (!low.isEmpty()) {
            addMessage(getVoltageCaption(), translated(MESSAGE_VOLTAGE_SIGNAL_LOW).arg(low.join(QLatin1Char(' '))));
            m_voltageResult = RESULT_ERROR;
            voltagePassed = false;
        } else {
            // The result code keeps the DSP's sequence even when the frequency check below fails;
            // that failure only adds a message and blocks the all-clear through voltagePassed.
            m_voltageResult = sequenceResult(check.voltageSequence, phaseCount);
            if (std::isnan(valueOf(readings, model::READING_FREQ))) {
                addMessage(getVoltageCaption(), translated(MESSAGE_VOLTAGE_FREQUENCY));
                voltagePassed = false;
            } else if (check.voltageMappingStatus == 0) {
                // voltagePassed can stay true here, because the final evaluation tests the mapping
                // status itself.
                addMessage(getVoltageCaption(), translated(MESSAGE_VOLTAGE_MAPPING_INVALID));
            } else {
                addMessage(getVoltageCaption(), voltageMappingText(check.voltageMapping, phases));
            }
        }
    }

    m_currentResult = RESULT_NOT_VERIFIED;
    QStringList lowCurrents;
    for (int p = 0; p < PHASE_COUNT; ++p) {
        // The middle phase is not checked with two elements, so it stays CURRENT_NOT_CHECKED and
        // cannot turn up among the low currents.
        const bool skip = p == 1 && topology == kova::TOPOLOGY_TWO_ELEMENT;
        m_currentCheck[p] = checkCurrent(readings, phases[p].current, phases[p].power, configuration, probes, skip);
        if (m_currentCheck[p] == CURRENT_TOO_LOW)
            lowCurrents.append(channelLabel(phases[p].current.channel));
    }
    bool finalEvaluation = true;
    if (!lowCurrents.isEmpty()) {
        addMessage(getCurrentCaption(),
                   translated(MESSAGE_CURRENT_SIGNAL_LOW_1).arg(lowCurrents.join(QLatin1Char(' '))));
        // The second half of the sentence is an entry of its own and carries no caption.
        m_messages.append(translated(MESSAGE_CURRENT_SIGNAL_LOW_2));
        m_currentResult = RESULT_ERROR;
        finalEvaluation = false;
    } else {
        // A single phase has no sequence, and a load study has no voltage to compare with, so a
        // sufficient current is all that can be asked for.
        if (phaseCount == 1 && loadStudy)
            m_currentResult = RESULT_CORRECT;
        else
            m_currentResult = sequenceResult(check.currentSequence, phaseCount);

        bool mappingMessage = true;
        // The voltage part, which otherwise tests the frequency, was skipped for a load study, so
        // the test is made here.
        if (loadStudy) {
            if (std::isnan(valueOf(readings, model::READING_FREQ))) {
                addMessage(getCurrentCaption(), translated(MESSAGE_CURRENT_FREQUENCY));
                finalEvaluation = false;
                mappingMessage = false;
            } else if (phaseCount == 1) {
                mappingMessage = false;
            }
        }
        if (mappingMessage) {
            // Both statuses are needed, since the mapping text shows the polarity along with the
            // position.
            if (check.currentMappingStatus == 0 || check.polarityStatus == 0)
                addMessage(getCurrentCaption(), translated(MESSAGE_CURRENT_MAPPING_INVALID));
            else
                addMessage(getCurrentCaption(), currentMappingText(check, phases, topology));
        }
    }

    // Set apart from the current check: the flag looks at the power alone, so it can be set even
    // where the current was too low to judge.
    for (int p = 0; p < PHASE_COUNT; ++p)
        m_powerNegative[p] = isReadingNegative(readings, phases[p].power);

    if (finalEvaluation && voltagePassed) {
        const bool voltageMapped = check.voltageMappingStatus == 1 || loadStudy;
        // The all-clear needs each status to be exactly 1, except that a load study needs no
        // voltage mapping and a single-phase one needs no status at all. The sequence results are
        // not consulted.
        if ((voltageMapped && check.currentMappingStatus == 1 && check.polarityStatus == 1) ||
            (phaseCount == 1 && loadStudy)) {
            m_noErrors = true;
            // Replaces the mapping lines collected so far.
            m_messages = QStringList{translated(MESSAGE_COMBI_NO_ERRORS)};
        } else if ((check.voltageMappingStatus != 0 || loadStudy) && check.currentMappingStatus != 0 &&
                   check.polarityStatus != 0) {
            // Reached when the statuses are all non-zero but not all 1, for example 1, 2 and 1.
            // The mappings found are kept under a heading and m_noErrors stays false; with a
            // status of 0 the messages remain as they are.
            m_messages.prepend(translated(MESSAGE_COMBI_DETECTED_SEQUENCE));
        }
    }
    // Comes last, after replacing and prepending, so that the final list has the minimum length:
    // an all-clear is followed by two empty entries.
    while (m_messages.size() < MIN_MESSAGE_COUNT)
        m_messages.append(QString());
}

} // namespace verification
