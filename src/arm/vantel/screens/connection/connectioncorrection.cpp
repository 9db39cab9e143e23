#include "screens/connection/connectioncorrection.h"

#include "kova/kovastructures.h"

namespace nivra_ui {

namespace {

// A status of the connection check whose proposal can be applied as it is.
constexpr int STATUS_APPLICABLE = 2;

// Only the keys of the form count; anything else would index outside the
// three phases or inputs.
int digit(QChar c)
{
    return c >= QLatin1Char('1') && c <= QLatin1Char('3') ? c.digitValue() : 0;
}

} // namespace

ConnectionCorrection::ConnectionCorrection()
    : m_voltageMapping{1, 2, 3}, m_currentMapping{1, 2, 3}, m_inversion{0, 0, 0}
{ }

void ConnectionCorrection::load(const kova::KOVA_DSP_CONFIG& config)
{
    for (int phase = 0; phase < 3; ++phase) {
        m_voltageMapping[phase] = static_cast<uint16_t>(config.voltageMapping[phase] + 1);
        m_currentMapping[phase] = static_cast<uint16_t>(config.probeIndex[phase] + 1);
        m_inversion[phase] = config.currentPolarity[phase] != 0 ? 1 : 0;
    }
}

void ConnectionCorrection::reset()
{
    for (int phase = 0; phase < 3; ++phase) {
        m_inversion[phase] = 0;
        m_voltageMapping[phase] = static_cast<uint16_t>(phase + 1);
        m_currentMapping[phase] = static_cast<uint16_t>(phase + 1);
    }
}

bool ConnectionCorrection::press(const QString& key)
{
    if (key.startsWith(QLatin1String("Invert"))) {
        const int phase = key.size() == 7 ? digit(key.at(6)) : 0;
        if (phase == 0)
            return false;
        m_inversion[phase - 1] = m_inversion[phase - 1] ? 0 : 1;
        return true;
    }
    if (key.size() != 3 || (key.at(0) != QLatin1Char('V') && key.at(0) != QLatin1Char('I')))
        return false;
    const int phase = digit(key.at(1));
    const int input = digit(key.at(2));
    if (phase == 0 || input == 0)
        return false;
    uint16_t* mapping = key.at(0) == QLatin1Char('V') ? m_voltageMapping : m_currentMapping;
    const uint16_t present = mapping[phase - 1];
    if (present == input)
        return false;
    // A swap with the phase that has the input; with no phase on it the
    // edit would leave one input on two phases, so nothing changes.
    bool found = false;
    for (int other = 0; other < 3; ++other)
        if (mapping[other] == input) {
            mapping[other] = present;
            found = true;
        }
    if (found)
        mapping[phase - 1] = static_cast<uint16_t>(input);
    return true;
}

void ConnectionCorrection::applyTo(kova::KOVA_DSP_CONFIG& config) const
{
    for (int phase = 0; phase < 3; ++phase) {
        config.voltageMapping[phase] = static_cast<uint16_t>(m_voltageMapping[phase] - 1);
        config.probeIndex[phase] = static_cast<uint16_t>(m_currentMapping[phase] - 1);
        config.currentPolarity[phase] = m_inversion[phase];
    }
}

void ConnectionCorrection::applyProposal(kova::KOVA_DSP_CONFIG& config,
                                         const kova::KOVA_RES_GET_CONNECTION_VERIFICATION& check)
{
    for (int phase = 0; phase < 3; ++phase) {
        if (check.voltageMappingStatus == STATUS_APPLICABLE)
            config.voltageMapping[phase] = check.voltageMapping[phase];
        if (check.currentMappingStatus == STATUS_APPLICABLE)
            config.probeIndex[phase] = check.currentMapping[phase];
        if (check.polarityStatus == STATUS_APPLICABLE)
            config.currentPolarity[phase] = check.currentPolarity[phase];
    }
}

bool ConnectionCorrection::offersAutoCorrection(const kova::KOVA_RES_GET_CONNECTION_VERIFICATION& check, int studyType)
{
    // A load study has no nominal voltage mapping to trust, so only the
    // current and polarity proposals offer the key there.
    return (check.voltageMappingStatus == STATUS_APPLICABLE && studyType != kova::STUDY_TYPE_LOAD) ||
           check.currentMappingStatus == STATUS_APPLICABLE || check.polarityStatus == STATUS_APPLICABLE;
}

} // namespace nivra_ui
