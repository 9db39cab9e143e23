#pragma once

#include <QString>

#include <cstdint>

namespace kova {
struct KOVA_DSP_CONFIG;
struct KOVA_RES_GET_CONNECTION_VERIFICATION;
} // namespace kova

namespace nivra_ui {

// The correction the connection screen lets the user edit instead of
// re-wiring: the input each phase's voltage lead and current probe is on
// (one-based) and whether a probe is reversed. No widgets: keys arrive by
// name ("V12" puts phase 1's voltage on input 2, "I31", "Invert2").
class ConnectionCorrection
{
public:
    ConnectionCorrection();

    // Takes the correction the DSP configuration holds.
    void load(const kova::KOVA_DSP_CONFIG& config);
    // Every lead on its own phase's input, no probe reversed.
    void reset();
    // False for a name that is no key, or a key that leaves the inputs as
    // they are; the page then stays as it is drawn.
    bool press(const QString& key);
    void applyTo(kova::KOVA_DSP_CONFIG& config) const;

    const uint16_t* voltageMapping() const { return m_voltageMapping; }
    const uint16_t* currentMapping() const { return m_currentMapping; }
    const uint8_t* inversion() const { return m_inversion; }

    // The DSP check's own proposal, taken over where it can be applied.
    static void applyProposal(kova::KOVA_DSP_CONFIG& config, const kova::KOVA_RES_GET_CONNECTION_VERIFICATION& check);
    static bool offersAutoCorrection(const kova::KOVA_RES_GET_CONNECTION_VERIFICATION& check, int studyType);

private:
    uint16_t m_voltageMapping[3];
    uint16_t m_currentMapping[3];
    uint8_t m_inversion[3];
};

} // namespace nivra_ui
