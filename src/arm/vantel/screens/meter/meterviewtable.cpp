/*
 * Translates a view and a wiring into a plain description of the meter table, without touching
 * widgets or readings. Each cell pairs the measurement and channel used to test availability with
 * the source and reading that supply the value. The two voltage views share one builder, while AUX
 * and THD fill their cells directly. The screen uses one result both to show or hide labels and to
 * fill them, so both uses must pass the same view and wiring.
 */
#include "screens/meter/meterviewtable.h"

namespace nivra_ui {

const int MeterViewTable::CELL_COLUMN[CELL_COUNT] = {0, 0, 1, 1, 2, 2, 0};
const int MeterViewTable::CELL_LINE[CELL_COUNT] = {0, 1, 0, 1, 0, 1, 2};

namespace {

using namespace model;
using Cell = MeterViewTable::Cell;
using Title = MeterViewTable::Title;

// Cell indices of the first and second line of a column.
constexpr int FIRST_LINE[] = {0, 2, 4};
constexpr int SECOND_LINE[] = {1, 3, 5};
constexpr int FREQUENCY_CELL = 6;

// Relies on the three phase channels being consecutive: column 2 gives CHANNEL_C.
CHANNEL phase(int column)
{
    return static_cast<CHANNEL>(CHANNEL_A + column);
}

// Voltage, current and frequency: the two voltage views differ in their
// voltages and in the third column of a split-phase wiring.
void basicView(MeterViewTable::Layout& layout, const CHANNEL (&voltageChannels)[3], MEASUREMENT voltage,
               const READING (&voltages)[3], const Title& thirdTitle, const Cell& thirdVoltage)
{
    const READING currents[] = {READING_I_A, READING_I_B, READING_I_C};
    for (int column = 0; column < 3; ++column) {
        // Voltage goes to the first line and current to the second. The title takes its
        // availability from the current but its name from the voltage channel.
        layout.cells[FIRST_LINE[column]] = {voltage, voltageChannels[column], MeterViewTable::SOURCE_BASIC,
                                            voltages[column]};
        layout.cells[SECOND_LINE[column]] = {CURRENT, phase(column), MeterViewTable::SOURCE_BASIC, currents[column]};
        layout.titles[column] = {CURRENT, phase(column), voltageChannels[column]};
    }
    // Replaces what the loop wrote for the third column; only its current cell remains. The order
    // is needed, or a split-phase choice would be overwritten.
    layout.cells[FIRST_LINE[2]] = thirdVoltage;
    layout.titles[2] = thirdTitle;
    layout.cells[FREQUENCY_CELL] = {FREQUENCY, CHANNEL_FREQ, MeterViewTable::SOURCE_BASIC, READING_FREQ};
    layout.bigButtons = true;
}

} // namespace

// Lets the screen skip containers that no cell refers to.
bool MeterViewTable::Layout::usesSource(SOURCE source) const
{
    for (const Cell& cell : cells)
        if (cell.source == source)
            return true;
    return false;
}

// Trend views and the VIEW_LAST_TABLE placeholder give false, so a caller must resolve the
// placeholder first.
bool MeterViewTable::isTableView(int view)
{
    switch (view) {
    case VIEW_PHASE_TO_NEUTRAL:
    case VIEW_PHASE_TO_PHASE:
    case VIEW_AUX:
    case VIEW_THD_VOLTAGE:
    case VIEW_THD_CURRENT:
        return true;
    default:
        return false;
    }
}

MeterViewTable::Layout MeterViewTable::layout(int view, const Wiring& wiring)
{
    Layout layout;
    switch (view) {
    case VIEW_PHASE_TO_NEUTRAL: {
        // A split-phase wiring has no third phase: its third column shows
        // the voltage between the two legs.
        const bool split = wiring.splitPhase;
        // In the split case the third title is tested as a phase-to-phase voltage, so it does not
        // depend on a phase C current. The current cell below still asks for CHANNEL_C and is
        // shown only if that is available.
        basicView(layout, {CHANNEL_AN, CHANNEL_BN, CHANNEL_CN}, VOLTAGE_P_N, {READING_V_AN, READING_V_BN, READING_V_CN},
                  split ? Title{VOLTAGE_P_P, CHANNEL_AB, CHANNEL_AB} : Title{CURRENT, CHANNEL_C, CHANNEL_CN},
                  split ? Cell{VOLTAGE_P_P, CHANNEL_AB, SOURCE_BASIC, READING_V_AB}
                        : Cell{VOLTAGE_P_N, CHANNEL_CN, SOURCE_BASIC, READING_V_CN});
        break;
    }
    case VIEW_PHASE_TO_PHASE:
        basicView(layout, {CHANNEL_AB, CHANNEL_BC, CHANNEL_CA}, VOLTAGE_P_P, {READING_V_AB, READING_V_BC, READING_V_CA},
                  Title{CURRENT, CHANNEL_C, CHANNEL_CA}, Cell{VOLTAGE_P_P, CHANNEL_CA, SOURCE_BASIC, READING_V_CA});
        break;
    case VIEW_AUX:
        // Only cells 0 and 2 are filled, the first lines of columns A and B; the others keep their
        // default contents.
        layout.cells[FIRST_LINE[0]] = {AUX_1, CHANNEL_AUX1, SOURCE_AUX, READING_AUX_1};
        layout.cells[FIRST_LINE[1]] = {AUX_2, CHANNEL_AUX2, SOURCE_AUX, READING_AUX_2};
        layout.titles[0] = {AUX_1, CHANNEL_AUX1, CHANNEL_AUX1};
        layout.titles[1] = {AUX_2, CHANNEL_AUX2, CHANNEL_AUX2};
        layout.wideColumns = true;
        break;
    case VIEW_THD_VOLTAGE: {
        // Which voltages are measured follows the wiring; an energy study
        // shows the phase-to-phase values of a delta wiring beside the THD.
        const bool delta = wiring.delta;
        // Two sets of channels are kept apart: measured decides availability, shown decides titles
        // and voltage readings. For a delta wiring outside an energy study, column A is tested as
        // CHANNEL_AB but named CHANNEL_AN and filled from READING_V_AN. In an energy study both
        // are CHANNEL_AB.
        const bool phaseToPhase = wiring.energyStudy && delta;
        const MEASUREMENT voltage = delta ? VOLTAGE_P_P : VOLTAGE_P_N;
        const CHANNEL measured[] = {delta ? CHANNEL_AB : CHANNEL_AN, delta ? CHANNEL_BC : CHANNEL_BN,
                                    delta ? CHANNEL_CA : CHANNEL_CN};
        const CHANNEL shown[] = {phaseToPhase ? CHANNEL_AB : CHANNEL_AN, phaseToPhase ? CHANNEL_BC : CHANNEL_BN,
                                 phaseToPhase ? CHANNEL_CA : CHANNEL_CN};
        const READING voltages[] = {phaseToPhase ? READING_V_AB : READING_V_AN,
                                    phaseToPhase ? READING_V_BC : READING_V_BN,
                                    phaseToPhase ? READING_V_CA : READING_V_CN};
        const READING thd[] = {READING_THD_V_A, READING_THD_V_B, READING_THD_V_C};
        for (int column = 0; column < 3; ++column) {
            layout.cells[FIRST_LINE[column]] = {THD_VOLTAGE, measured[column], SOURCE_THD, thd[column]};
            layout.cells[SECOND_LINE[column]] = {voltage, measured[column], SOURCE_BASIC, voltages[column]};
            layout.titles[column] = {THD_VOLTAGE, measured[column], shown[column]};
        }
        break;
    }
    case VIEW_THD_CURRENT: {
        const READING thd[] = {READING_THD_I_A, READING_THD_I_B, READING_THD_I_C};
        const READING currents[] = {READING_I_A, READING_I_B, READING_I_C};
        for (int column = 0; column < 3; ++column) {
            // Distortion on the first line comes from the THD readings, the current below it from
            // the basic ones, so this view needs both containers.
            layout.cells[FIRST_LINE[column]] = {THD_CURRENT, phase(column), SOURCE_THD, thd[column]};
            layout.cells[SECOND_LINE[column]] = {CURRENT, phase(column), SOURCE_BASIC, currents[column]};
            layout.titles[column] = {THD_CURRENT, phase(column), phase(column)};
        }
        break;
    }
    // An unknown or trend view returns the layout with its default contents.
    default:
        break;
    }
    return layout;
}

} // namespace nivra_ui
