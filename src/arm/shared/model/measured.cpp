/*
 * Defines the catalogue of measurement types and channels and translates between a reading and its
 * type and channel. readingInfo() derives type, channel, phase and input indexes from the number
 * of a reading, and the getters each return a part of that record. getReading() goes the other way
 * and answers READING_GUARD where a pair has no reading. Type and channel tables are indexed by
 * id, so enum values, constructor ids and table positions must agree. The setters at the end
 * change labels, colours and auxiliary units inside these shared objects, so a reference obtained
 * earlier shows the new values too.
 */
#include "model/measured.h"

#include "kova/kovastructures.h"

#include <limits>

namespace model {

namespace {

// Passed where the voltage types give their nominal value, for types that have none. NaN compares
// unequal even to itself, so a test for it needs isnan() and not ==.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Must stay above the catalogue: objects of one source file are initialised in the order of their
// definitions, and the entries below copy from these lists while they are being built.
const QList<CHANNEL> PHASES = {model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C};
const QList<CHANNEL> PHASES_AND_TOTAL = {model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C,
                                        model::CHANNEL_TOTAL};

} // namespace

// The catalogue, in the order it is built. The displacement power factor
// Ind/Cap (17) comes before the combined one (16).
const MeasurementType Measured::VOLTAGE(0, QStringLiteral("Voltage"), 1, PHASES, 0, 0, 4, -1,
                                        kova::DEFAULT_DSP_CONFIG.nominalVoltage, 2.0f);
// The model:: prefix is needed in these initialisers. They are looked up in the scope of Measured,
// where the bare name CHANNEL_AN means the channel object and not the enum value.
const MeasurementType Measured::VOLTAGE_P_N(1, QStringLiteral("Voltage P-N"), 1,
                                            {model::CHANNEL_AN, model::CHANNEL_BN, model::CHANNEL_CN}, 0, 0, 4, -1,
                                            kova::DEFAULT_DSP_CONFIG.nominalVoltage, 2.0f);
const MeasurementType Measured::VOLTAGE_P_P(2, QStringLiteral("Voltage P-P"), 1,
                                            {model::CHANNEL_AB, model::CHANNEL_BC, model::CHANNEL_CA}, 0, 0, 4, -1,
                                            kova::DEFAULT_DSP_CONFIG.nominalVoltage, 2.0f);
const MeasurementType Measured::CURRENT(3, QStringLiteral("Current"), 3, PHASES, -3, 0, 4, -4, NaN, 1.0f);
const MeasurementType Measured::FREQUENCY(4, QStringLiteral("Frequency"), 5, {model::CHANNEL_FREQ}, 0, 0, 4, -2,
                                          kova::DEFAULT_DSP_CONFIG.nominalFrequency, 2.0f);
// One type for two quantities: the channel, not the type, tells voltage unbalance from current
// unbalance.
const MeasurementType Measured::UNBALANCE(5, QStringLiteral("Unbalance"), 16,
                                          {model::CHANNEL_UNBAL_V, model::CHANNEL_UNBAL_I}, 0, 0, 4, -2, NaN,
                                          2.0f);
const MeasurementType Measured::ACTIVE_POWER(6, QStringLiteral("Active Power"), 6, PHASES_AND_TOTAL, 0, 1, 4, -1,
                                             0.0f, 2.0f);
const MeasurementType Measured::APPARENT_POWER(7, QStringLiteral("Apparent Power"), 7, PHASES_AND_TOTAL, 0, 0, 4,
                                               -1, 0.0f, 2.0f);
const MeasurementType Measured::REACTIVE_POWER(8, QStringLiteral("Reactive Power"), 8, PHASES_AND_TOTAL, 0, 1, 4,
                                               -1, 0.0f, 2.0f);
const MeasurementType Measured::POWER_FACTOR_FR(9, QStringLiteral("Power Factor Fwd/Rev"), 14, PHASES_AND_TOTAL, 0,
                                                2, 3, -2, NaN, 1.0f);
const MeasurementType Measured::POWER_FACTOR_IC(10, QStringLiteral("Power Factor Ind/Cap"), 14, PHASES_AND_TOTAL,
                                                0, 2, 3, -2, NaN, 1.0f);
const MeasurementType Measured::POWER_FACTOR_COMBINED(11, QStringLiteral("Power Factor"), 14, PHASES_AND_TOTAL, 0,
                                                      2, 3, -2, NaN, 1.0f);
const MeasurementType Measured::FUNDAMENTAL_ACTIVE_POWER(12, QStringLiteral("Fund. Active Power"), 6,
                                                         PHASES_AND_TOTAL, 0, 1, 4, -1, 0.0f, 2.0f);
const MeasurementType Measured::FUNDAMENTAL_APPARENT_POWER(13, QStringLiteral("Fund. Apparent Power"), 7,
                                                           PHASES_AND_TOTAL, 0, 0, 4, -1, 0.0f, 2.0f);
const MeasurementType Measured::FUNDAMENTAL_REACTIVE_POWER(14, QStringLiteral("Fund. Reactive Power"), 8,
                                                           PHASES_AND_TOTAL, 0, 1, 4, -1, 0.0f, 2.0f);
const MeasurementType Measured::FUNDAMENTAL_POWER_FACTOR_FR(15, QStringLiteral("Displacement Power Factor Fwd/Rev"),
                                                            15, PHASES_AND_TOTAL, 0, 2, 3, -2, NaN, 1.0f);
const MeasurementType Measured::FUNDAMENTAL_POWER_FACTOR_IC(17, QStringLiteral("Displacement Power Factor Ind/Cap"),
                                                            15, PHASES_AND_TOTAL, 0, 2, 3, -2, NaN, 1.0f);
const MeasurementType Measured::FUNDAMENTAL_POWER_FACTOR_COMBINED(16, QStringLiteral("Displacement Power Factor"),
                                                                  15, PHASES_AND_TOTAL, 0, 2, 3, -2, NaN, 1.0f);
const MeasurementType Measured::ACTIVE_ENERGY(18, QStringLiteral("Active Energy"), 9, PHASES_AND_TOTAL, 0, 2, 4, -1,
                                              0.0f, 2.0f);
// Lists the phases as well, but only the total has a reading: getReading() answers READING_GUARD
// for phases A to C of this type and of the delivered energy.
const MeasurementType Measured::ACTIVE_ENERGY_RECEIVED(19, QStringLiteral("Active Energy Received"), 10,
                                                       PHASES_AND_TOTAL, 0, 0, 4, -1, 0.0f, 2.0f);
const MeasurementType Measured::ACTIVE_ENERGY_DELIVERED(20, QStringLiteral("Active Energy Delivered"), 11,
                                                        PHASES_AND_TOTAL, 0, 0, 4, -1, 0.0f, 2.0f);
const MeasurementType Measured::APPARENT_ENERGY(21, QStringLiteral("Apparent Energy"), 12, PHASES_AND_TOTAL, 0, 0,
                                                4, -1, 0.0f, 2.0f);
const MeasurementType Measured::REACTIVE_ENERGY(22, QStringLiteral("Reactive Energy"), 13, PHASES_AND_TOTAL, 0, 2,
                                                4, -1, 0.0f, 2.0f);
const MeasurementType Measured::THD_VOLTAGE(23, QStringLiteral("THD Voltage"), 16, PHASES, 0, 0, 4, -1, NaN, 1.0f);
const MeasurementType Measured::THD_CURRENT(24, QStringLiteral("THD Current"), 16, PHASES, 0, 0, 4, -1, NaN, 1.0f);
// The two auxiliary types share name and channels. They are separate objects so that setAux1Unit()
// and setAux2Unit() can give each input a unit of its own.
const MeasurementType Measured::AUX_1(25, QStringLiteral("Auxiliary Input"), 1,
                                      {model::CHANNEL_AUX1, model::CHANNEL_AUX2}, -3, 1, 4, -4, 0.0f, 2.0f);
const MeasurementType Measured::AUX_2(26, QStringLiteral("Auxiliary Input"), 1,
                                      {model::CHANNEL_AUX1, model::CHANNEL_AUX2}, -3, 1, 4, -4, 0.0f, 2.0f);

// The phase and total channels start with the L1/L2/L3 labels and the colours of
// COLOR_SCHEME_EUROPE; setPhaseLabels() and setColorScheme() replace them later. The first
// argument is the channel id and equals the position in CHANNELS.
const MeasurementChannel Measured::CHANNEL_A(0, QStringLiteral("L1"), QStringLiteral("#98442f"),
                                             QStringLiteral("#98442f"));
const MeasurementChannel Measured::CHANNEL_B(1, QStringLiteral("L2"), QStringLiteral("#000000"),
                                             QStringLiteral("#000000"));
const MeasurementChannel Measured::CHANNEL_C(2, QStringLiteral("L3"), QStringLiteral("#898b90"),
                                             QStringLiteral("#898b90"));
// Neither the label nor the colour setters touch the neutral channel, so it keeps these values.
const MeasurementChannel Measured::CHANNEL_N(3, QStringLiteral("N"), QStringLiteral("#2f9844"),
                                             QStringLiteral("#2f9844"));
// Looks the same as CHANNEL_A but is a separate object with its own id, which is how getReading()
// tells a phase-neutral voltage from a current. The setters below keep both in step.
const MeasurementChannel Measured::CHANNEL_AN(4, QStringLiteral("L1"), QStringLiteral("#98442f"),
                                              QStringLiteral("#98442f"));
const MeasurementChannel Measured::CHANNEL_BN(5, QStringLiteral("L2"), QStringLiteral("#000000"),
                                              QStringLiteral("#000000"));
const MeasurementChannel Measured::CHANNEL_CN(6, QStringLiteral("L3"), QStringLiteral("#898b90"),
                                              QStringLiteral("#898b90"));
const MeasurementChannel Measured::CHANNEL_AB(7, QStringLiteral("L12"), QStringLiteral("#98442f"),
                                              QStringLiteral("#98442f"));
const MeasurementChannel Measured::CHANNEL_BC(8, QStringLiteral("L23"), QStringLiteral("#000000"),
                                              QStringLiteral("#000000"));
const MeasurementChannel Measured::CHANNEL_CA(9, QStringLiteral("L31"), QStringLiteral("#898b90"),
                                              QStringLiteral("#898b90"));
const MeasurementChannel Measured::CHANNEL_TOTAL(10, QStringLiteral("Total"), QStringLiteral("#640064"),
                                                 QStringLiteral("#640064"));
// The channels from here on belong to no phase and keep their labels and colours whatever scheme
// is set.
const MeasurementChannel Measured::CHANNEL_AUX1(11, QStringLiteral("1"), QStringLiteral("#000000"),
                                                QStringLiteral("#000000"));
const MeasurementChannel Measured::CHANNEL_AUX2(12, QStringLiteral("2"), QStringLiteral("#f40649"),
                                                QStringLiteral("#ff0000"));
const MeasurementChannel Measured::CHANNEL_FREQ(13, QStringLiteral("Freq"), QStringLiteral("#000000"),
                                                QStringLiteral("#000000"));
const MeasurementChannel Measured::CHANNEL_UNBAL_V(14, QStringLiteral("Unbalance V"), QStringLiteral("#000000"),
                                                   QStringLiteral("#000000"));
const MeasurementChannel Measured::CHANNEL_UNBAL_I(15, QStringLiteral("Unbalance I"), QStringLiteral("#f40649"),
                                                   QStringLiteral("#ff0000"));

namespace {

// What one reading is made of.
struct ReadingInfo
{
    // The exact type id, for instance 1 for a phase-neutral and 2 for a phase-phase voltage.
    int specificType;
    // Differs from specificType only for the six voltage readings, where it is 0, the common
    // voltage type.
    int genericType;
    int channel;
    // 0 to 2 for phases A to C and 3 for the total, set only for the readings from READING_kW_A
    // on. Voltages, currents and THD readings carry NO_PHASE even though their channel names a
    // phase.
    int phase;
    // Index 0 to 2 of the voltage input, or NO_INPUT. For a phase-phase voltage it is the position
    // of the pair: 0 for AB, 1 for BC, 2 for CA.
    int voltageInput;
    // Index 0 to 2 of the current input, or NO_INPUT. Power and energy readings of a single phase
    // have both inputs, with the same index.
    int currentInput;
};

const int NONE_TYPE = model::MEASUREMENT_NONE;
const int NONE_CHANNEL = model::CHANNEL_NONE;

// The types of the blocks of four (A, B, C, total) from READING_kW_A on.
const int BLOCK_TYPES[] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 16, 18, 21, 22};
// The arithmetic on blocks relies on the enum listing four consecutive readings for each entry of
// BLOCK_TYPES, in the same order. A new block needs its type inserted at the matching position, or
// the readings after it get the wrong type.
const int FIRST_BLOCK_READING = model::READING_kW_A;
const int BLOCK_COUNT = sizeof(BLOCK_TYPES) / sizeof(BLOCK_TYPES[0]);

// True for the power and energy types among BLOCK_TYPES and false for the power factors, whose
// readings therefore report no input index.
bool typeHasInputs(int type)
{
    switch (type) {
    case 6: case 7: case 8: case 12: case 13: case 14: case 18: case 21: case 22:
        return true;
    default:
        return false;
    }
}

// Splits the reading number into ranges and computes the rest from the offset within the range, so
// it depends on the order of both the READING and the CHANNEL enum. The literal limits must be
// changed together with those enums.
ReadingInfo readingInfo(int r)
{
    const int none = Measured::NO_INPUT;
    const int noPhase = Measured::NO_PHASE;
    // Reading 1 gives type 1, generic type 0, CHANNEL_BN and voltage input 1.
    if (r >= 0 && r <= 2)
        return {1, 0, model::CHANNEL_AN + r, noPhase, r, none};
    if (r >= 3 && r <= 5)
        return {2, 0, model::CHANNEL_AB + r - 3, noPhase, r - 3, none};
    // Reading 9 is the neutral current: it has a channel of its own, CHANNEL_N, but no current
    // input index.
    if (r >= 6 && r <= 9)
        return {3, 3, model::CHANNEL_A + r - 6, noPhase, none, r < 9 ? r - 6 : none};
    if (r == 10)
        return {4, 4, model::CHANNEL_FREQ, noPhase, none, none};
    if (r == 11 || r == 12)
        return {5, 5, model::CHANNEL_UNBAL_V + r - 11, noPhase, none, none};
    if (r >= 13 && r <= 15)
        return {23, 23, model::CHANNEL_A + r - 13, noPhase, r - 13, none};
    if (r >= 16 && r <= 18)
        return {24, 24, model::CHANNEL_A + r - 16, noPhase, none, r - 16};
    // Type and channel advance together: reading 19 is type 25 on CHANNEL_AUX1, reading 20 is type
    // 26 on CHANNEL_AUX2.
    if (r == 19 || r == 20)
        return {25 + r - 19, 25 + r - 19, model::CHANNEL_AUX1 + r - 19, noPhase, none, none};
    // With READING_kW_A at 21, reading 30 has offset 9: block 2 is type 8 and k is 1, so it is
    // reactive power of phase B with both inputs 1. Reading 24 has k 3, which makes it the total
    // of type 6, without inputs.
    if (r >= FIRST_BLOCK_READING && r < FIRST_BLOCK_READING + 4 * BLOCK_COUNT) {
        const int type = BLOCK_TYPES[(r - FIRST_BLOCK_READING) / 4];
        const int k = (r - FIRST_BLOCK_READING) % 4;
        const int input = k < 3 && typeHasInputs(type) ? k : none;
        return {type, type, k < 3 ? model::CHANNEL_A + k : int(model::CHANNEL_TOTAL), k, input, input};
    }
    // These two follow the blocks as single readings and exist only as totals, hence the fixed
    // phase 3.
    if (r == model::READING_CONSUMED_ACTIVE_ENERGY)
        return {19, 19, model::CHANNEL_TOTAL, 3, none, none};
    if (r == model::READING_SUPPLIED_ACTIVE_ENERGY)
        return {20, 20, model::CHANNEL_TOTAL, 3, none, none};
    // READING_GUARD, negative numbers and numbers past the end land here, so callers need no range
    // check of their own.
    return {NONE_TYPE, NONE_TYPE, NONE_CHANNEL, noPhase, none, none};
}

// The position is the type id. Entries 16 and 17 are therefore in id order here, the reverse of
// their order in the definitions above and in BLOCK_TYPES.
const MeasurementType* const TYPES[] = {
    &Measured::VOLTAGE,
    &Measured::VOLTAGE_P_N,
    &Measured::VOLTAGE_P_P,
    &Measured::CURRENT,
    &Measured::FREQUENCY,
    &Measured::UNBALANCE,
    &Measured::ACTIVE_POWER,
    &Measured::APPARENT_POWER,
    &Measured::REACTIVE_POWER,
    &Measured::POWER_FACTOR_FR,
    &Measured::POWER_FACTOR_IC,
    &Measured::POWER_FACTOR_COMBINED,
    &Measured::FUNDAMENTAL_ACTIVE_POWER,
    &Measured::FUNDAMENTAL_APPARENT_POWER,
    &Measured::FUNDAMENTAL_REACTIVE_POWER,
    &Measured::FUNDAMENTAL_POWER_FACTOR_FR,
    &Measured::FUNDAMENTAL_POWER_FACTOR_COMBINED,
    &Measured::FUNDAMENTAL_POWER_FACTOR_IC,
    &Measured::ACTIVE_ENERGY,
    &Measured::ACTIVE_ENERGY_RECEIVED,
    &Measured::ACTIVE_ENERGY_DELIVERED,
    &Measured::APPARENT_ENERGY,
    &Measured::REACTIVE_ENERGY,
    &Measured::THD_VOLTAGE,
    &Measured::THD_CURRENT,
    &Measured::AUX_1,
    &Measured::AUX_2,
};

// The position is the channel id; getMeasurementChannel() indexes it directly.
const MeasurementChannel* const CHANNELS[] = {
    &Measured::CHANNEL_A,    &Measured::CHANNEL_B,     &Measured::CHANNEL_C,      &Measured::CHANNEL_N,
    &Measured::CHANNEL_AN,   &Measured::CHANNEL_BN,    &Measured::CHANNEL_CN,     &Measured::CHANNEL_AB,
    &Measured::CHANNEL_BC,   &Measured::CHANNEL_CA,    &Measured::CHANNEL_TOTAL,  &Measured::CHANNEL_AUX1,
    &Measured::CHANNEL_AUX2, &Measured::CHANNEL_FREQ,  &Measured::CHANNEL_UNBAL_V, &Measured::CHANNEL_UNBAL_I,
};

// One name for each reading in enum order, with the guard itself as the last entry.
const char* const READING_NAMES[] = {
    "READING_V_AN", "READING_V_BN", "READING_V_CN", "READING_V_AB", "READING_V_BC", "READING_V_CA",
    "READING_I_A", "READING_I_B", "READING_I_C", "READING_I_N", "READING_FREQ", "READING_UNBALANCE_V",
    "READING_UNBALANCE_I", "READING_THD_V_A", "READING_THD_V_B", "READING_THD_V_C", "READING_THD_I_A",
    "READING_THD_I_B", "READING_THD_I_C", "READING_AUX_1", "READING_AUX_2", "READING_kW_A", "READING_kW_B",
    "READING_kW_C", "READING_kW_Total", "READING_kVA_A", "READING_kVA_B", "READING_kVA_C", "READING_kVA_Total",
    "READING_kvar_A", "READING_kvar_B", "READING_kvar_C", "READING_kvar_Total", "READING_PF_FR_A",
    "READING_PF_FR_B", "READING_PF_FR_C", "READING_PF_FR_Total", "READING_PF_IC_A", "READING_PF_IC_B",
    "READING_PF_IC_C", "READING_PF_IC_Total", "READING_PF_CMB_A", "READING_PF_CMB_B", "READING_PF_CMB_C",
    "READING_PF_CMB_Total", "READING_kW_F0_A", "READING_kW_F0_B", "READING_kW_F0_C", "READING_kW_F0_Total",
    "READING_kVA_F0_A", "READING_kVA_F0_B", "READING_kVA_F0_C", "READING_kVA_F0_Total", "READING_kvar_F0_A",
    "READING_kvar_F0_B", "READING_kvar_F0_C", "READING_kvar_F0_Total", "READING_DPF_FR_F0_A",
    "READING_DPF_FR_F0_B", "READING_DPF_FR_F0_C", "READING_DPF_FR_F0_Total", "READING_DPF_IC_F0_A",
    "READING_DPF_IC_F0_B", "READING_DPF_IC_F0_C", "READING_DPF_IC_F0_Total", "READING_DPF_CMB_F0_A",
    "READING_DPF_CMB_F0_B", "READING_DPF_CMB_F0_C", "READING_DPF_CMB_F0_Total", "READING_ACTIVE_ENERGY_A",
    "READING_ACTIVE_ENERGY_B", "READING_ACTIVE_ENERGY_C", "READING_ACTIVE_ENERGY_TOTAL",
    "READING_APPARENT_ENERGY_A", "READING_APPARENT_ENERGY_B", "READING_APPARENT_ENERGY_C",
    "READING_APPARENT_ENERGY_TOTAL", "READING_NON_ACTIVE_ENERGY_A", "READING_NON_ACTIVE_ENERGY_B",
    "READING_NON_ACTIVE_ENERGY_C", "READING_NON_ACTIVE_ENERGY_TOTAL", "READING_CONSUMED_ACTIVE_ENERGY",
    "READING_SUPPLIED_ACTIVE_ENERGY", "READING_GUARD",
};
// Catches a missing or surplus name at compile time. It compares the count only, so two swapped
// names would pass.
static_assert(sizeof(READING_NAMES) / sizeof(READING_NAMES[0]) == model::READING_GUARD + 1, "reading names");

// The first reading of each block-of-four type, indexed by type id.
int blockStart(int type)
{
    // A linear search, because the types in the blocks are neither contiguous nor sorted. Type 17
    // is found at position 10 and gives 21 + 40 = 61; a type outside the blocks, such as 3 or 19,
    // gives -1.
    for (int b = 0; b < BLOCK_COUNT; ++b) {
        if (BLOCK_TYPES[b] == type)
            return FIRST_BLOCK_READING + 4 * b;
    }
    return -1;
}

} // namespace

QString readingName(READING reading)
{
    // The guard is accepted and has a name; only numbers outside the table are unknown.
    if (reading < 0 || reading > model::READING_GUARD)
        return QStringLiteral("unknown");
    return QString::fromLatin1(READING_NAMES[reading]);
}

const MeasurementType& Measured::getMeasurementType(MEASUREMENT type)
{
    // An id outside the table yields VOLTAGE instead of an error, so the result is always a valid
    // reference but does not reveal an unknown type. Id 0 takes the same path, and VOLTAGE is its
    // proper entry.
    return type >= 1 && type <= 26 ? *TYPES[type] : VOLTAGE;
}

const MeasurementChannel& Measured::getMeasurementChannel(CHANNEL channel)
{
    // Falls back to CHANNEL_A in the same way, for id 0 as well as for an id outside the table.
    return channel >= 1 && channel <= 15 ? *CHANNELS[channel] : CHANNEL_A;
}

int Measured::getMeasurementTypeId(READING reading, bool generic)
{
    // For reading 4, a phase-phase voltage, the generic id is 0 and the specific one 2. A number
    // that is no reading gives MEASUREMENT_NONE either way.
    const ReadingInfo info = readingInfo(reading);
    return generic ? info.genericType : info.specificType;
}

const MeasurementType& Measured::getReadingMeasurementType(READING reading)
{
    // Uses the specific type, so a voltage reading leads to the phase-neutral or phase-phase entry
    // and not to the common VOLTAGE.
    return getMeasurementType(MEASUREMENT(readingInfo(reading).specificType));
}

int Measured::getChannelId(READING reading)
{
    return readingInfo(reading).channel;
}

const MeasurementChannel& Measured::getReadingMeasurementChannel(READING reading)
{
    return getMeasurementChannel(CHANNEL(readingInfo(reading).channel));
}

int Measured::getPhaseIndex(READING reading)
{
    return readingInfo(reading).phase;
}

int Measured::getVoltageInputIndex(READING reading)
{
    return readingInfo(reading).voltageInput;
}

int Measured::getCurrentInputIndex(READING reading)
{
    return readingInfo(reading).currentInput;
}

// Not a strict inverse of readingInfo(): a THD voltage reading reports CHANNEL_A to CHANNEL_C as
// its channel but is found here by its voltage channels. The case labels need the model:: prefix,
// since the bare names are the catalogue objects, which cannot be case constants.
READING Measured::getReading(MEASUREMENT type, CHANNEL channel)
{
    const int c = channel;
    switch (type) {
    case model::VOLTAGE:
    case model::VOLTAGE_P_N:
    case model::VOLTAGE_P_P:
        // The channel alone decides, whichever of the three voltage types is given: CHANNEL_BC is
        // 8, so the result is 0 + 8 - 4 = 4, READING_V_BC. The plain phase channels, which VOLTAGE
        // lists in the catalogue, have no reading here.
        if (c >= model::CHANNEL_AN && c <= model::CHANNEL_CA)
            return READING(model::READING_V_AN + c - model::CHANNEL_AN);
        break;
    case model::CURRENT:
        // CHANNEL_A is 0, so the channel number serves directly as the offset, and CHANNEL_N at 3
        // reaches READING_I_N.
        if (c >= model::CHANNEL_A && c <= model::CHANNEL_N)
            return READING(model::READING_I_A + c);
        break;
    case model::FREQUENCY:
        if (c == model::CHANNEL_FREQ)
            return model::READING_FREQ;
        break;
    case model::UNBALANCE:
        if (c == model::CHANNEL_UNBAL_V)
            return model::READING_UNBALANCE_V;
        if (c == model::CHANNEL_UNBAL_I)
            return model::READING_UNBALANCE_I;
        break;
    case model::ACTIVE_ENERGY_RECEIVED:
        if (c == model::CHANNEL_TOTAL)
            return model::READING_CONSUMED_ACTIVE_ENERGY;
        break;
    case model::ACTIVE_ENERGY_DELIVERED:
        if (c == model::CHANNEL_TOTAL)
            return model::READING_SUPPLIED_ACTIVE_ENERGY;
        break;
    case model::THD_VOLTAGE:
        // Looked up by a voltage channel: the phase-neutral or phase-phase
        // channel of a phase.
        if (c >= model::CHANNEL_AN && c <= model::CHANNEL_CN)
            return READING(model::READING_THD_V_A + c - model::CHANNEL_AN);
        if (c >= model::CHANNEL_AB && c <= model::CHANNEL_CA)
            return READING(model::READING_THD_V_A + c - model::CHANNEL_AB);
        break;
    case model::THD_CURRENT:
        if (c >= model::CHANNEL_A && c <= model::CHANNEL_C)
            return READING(model::READING_THD_I_A + c);
        break;
    // Either type may come with either channel; the channel picks the reading.
    case model::AUX_1:
    case model::AUX_2:
        if (c == model::CHANNEL_AUX1)
            return model::READING_AUX_1;
        if (c == model::CHANNEL_AUX2)
            return model::READING_AUX_2;
        break;
    // The block types: type 17 starts at 61, so CHANNEL_C gives 63 and CHANNEL_TOTAL 64. The total
    // needs its own branch because its channel number is 10, not 3.
    default: {
        const int start = blockStart(type);
        if (start >= 0) {
            if (c >= model::CHANNEL_A && c <= model::CHANNEL_C)
                return READING(start + c);
            if (c == model::CHANNEL_TOTAL)
                return READING(start + 3);
        }
        break;
    }
    }
    // Reached by each unmatched pair of type and channel. Callers must test for the guard before
    // they use the result as an index.
    return model::READING_GUARD;
}

void Measured::setPhaseLabels(nivra_system::PHASE_LABELS labels)
{
    static const char* const ABC[] = {"A", "B", "C", "A", "B", "C", "AB", "BC", "CA"};
    static const char* const L123[] = {"L1", "L2", "L3", "L1", "L2", "L3", "L12", "L23", "L31"};
    // Same order as the two text tables: phases, phase-neutral, phase-phase. A channel added here
    // needs a text in both tables and a higher loop limit.
    static const MeasurementChannel* const targets[] = {&CHANNEL_A,  &CHANNEL_B,  &CHANNEL_C,
                                                        &CHANNEL_AN, &CHANNEL_BN, &CHANNEL_CN,
                                                        &CHANNEL_AB, &CHANNEL_BC, &CHANNEL_CA};
    const char* const* texts = nullptr;
    // A value that is neither of the two label sets leaves the present labels as they are.
    if (labels == nivra_system::PHASE_LABELS_ABC)
        texts = ABC;
    else if (labels == nivra_system::PHASE_LABELS_L123)
        texts = L123;
    else
        return;
    // Writes through pointers to const, which works because the label members are mutable; the
    // catalogue is constant to its users but not to Measured.
    for (int i = 0; i < 9; ++i)
        targets[i]->m_label = targets[i]->m_secondLabel = QString::fromLatin1(texts[i]);
}

void Measured::setColorScheme(nivra_system::COLOR_SCHEME scheme)
{
    // Colour and second colour of phase 1, 2, 3 and of the total.
    static const char* const SCHEMES[5][8] = {
        {"#000000", "#000000", "#F40649", "#FF0000", "#0200F5", "#0000FF", "#640064", "#640064"},
        {"#F40649", "#FF0000", "#000000", "#000000", "#0200F5", "#0000FF", "#640064", "#640064"},
        {"#98442F", "#98442F", "#000000", "#000000", "#898B90", "#898B90", "#640064", "#640064"},
        {"#F40649", "#FF0000", "#FFC800", "#FFC800", "#0200F5", "#0000FF", "#640064", "#640064"},
        {"#FFC800", "#FFC800", "#1AC61A", "#1AC61A", "#F40649", "#FF0000", "#640064", "#640064"},
    };
    // The enum value is the row number, so a new scheme needs a row at its own position and a
    // higher limit here. An unknown scheme changes nothing.
    if (scheme < 0 || scheme > 4)
        return;
    const char* const* s = SCHEMES[scheme];
    setPhaseColors(QString::fromLatin1(s[0]), QString::fromLatin1(s[1]), QString::fromLatin1(s[2]),
                   QString::fromLatin1(s[3]), QString::fromLatin1(s[4]), QString::fromLatin1(s[5]),
                   QString::fromLatin1(s[6]), QString::fromLatin1(s[7]));
}

// Gives the same pair of colours to the three channels of a phase, so that its current,
// phase-neutral and phase-phase curves match; the phase-phase pair goes with its first phase, AB
// with A and CA with C.
void Measured::setPhaseColors(const QString& colour1, const QString& secondColour1, const QString& colour2,
                              const QString& secondColour2, const QString& colour3, const QString& secondColour3,
                              const QString& colourTotal, const QString& secondColourTotal)
{
    const auto apply = [](const MeasurementChannel& channel, const QString& colour, const QString& second) {
        channel.m_colour = colour;
        channel.m_secondColour = second;
    };
    for (const MeasurementChannel* c : {&CHANNEL_A, &CHANNEL_AN, &CHANNEL_AB})
        apply(*c, colour1, secondColour1);
    for (const MeasurementChannel* c : {&CHANNEL_B, &CHANNEL_BN, &CHANNEL_BC})
        apply(*c, colour2, secondColour2);
    for (const MeasurementChannel* c : {&CHANNEL_C, &CHANNEL_CN, &CHANNEL_CA})
        apply(*c, colour3, secondColour3);
    apply(CHANNEL_TOTAL, colourTotal, secondColourTotal);
}

// Changes the unit of one auxiliary type and, with it, the smallest unit exponent: a unit id of 1
// gives -3, so milli is allowed, while 16 falls in the plain range and gives 0. Both fields are
// set together so that no exponent is left over from the previous unit.
void Measured::setAuxUnit(const MeasurementType& type, int unitId)
{
    type.m_unitId = unitId;
    // Units without a sensible milli prefix: none, power factors, percent,
    // temperatures and the custom sensors.
    const bool plain = unitId == 0 || (unitId >= 14 && unitId <= 23);
    type.m_minUnitExponent = plain ? 0 : -3;
}

void Measured::setAux1Unit(int unitId)
{
    // Leaves AUX_2 alone, so the two inputs can show different units at the same time.
    setAuxUnit(AUX_1, unitId);
}

void Measured::setAux2Unit(int unitId)
{
    setAuxUnit(AUX_2, unitId);
}

} // namespace model
