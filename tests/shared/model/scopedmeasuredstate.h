#pragma once

#include "model/measured.h"

#include <QString>

namespace model_test {

// The phase labels, colours and aux units are the program's globals: what a
// test sets is given back when this ends, so that the tests after it (and
// the next round of a repeated run) find what the program started with.
// The labels go back to L1, L2, L3, the only set the program starts with.
class ScopedMeasuredState
{
public:
    ScopedMeasuredState()
        : m_colours{model::Measured::CHANNEL_A.getColor(),     model::Measured::CHANNEL_A.getSecondColor(),
                    model::Measured::CHANNEL_B.getColor(),     model::Measured::CHANNEL_B.getSecondColor(),
                    model::Measured::CHANNEL_C.getColor(),     model::Measured::CHANNEL_C.getSecondColor(),
                    model::Measured::CHANNEL_TOTAL.getColor(), model::Measured::CHANNEL_TOTAL.getSecondColor()},
          m_aux1Unit(model::Measured::AUX_1.getUnitId()), m_aux2Unit(model::Measured::AUX_2.getUnitId())
    { }
    ~ScopedMeasuredState()
    {
        model::Measured::setPhaseLabels(nivra_system::PHASE_LABELS_L123);
        model::Measured::setPhaseColors(m_colours[0], m_colours[1], m_colours[2], m_colours[3], m_colours[4],
                                        m_colours[5], m_colours[6], m_colours[7]);
        model::Measured::setAux1Unit(m_aux1Unit);
        model::Measured::setAux2Unit(m_aux2Unit);
    }
    ScopedMeasuredState(const ScopedMeasuredState&) = delete;
    ScopedMeasuredState& operator=(const ScopedMeasuredState&) = delete;

private:
    QString m_colours[8];
    int m_aux1Unit;
    int m_aux2Unit;
};

} // namespace model_test
