/*
 * Decides which measurements a wiring topology and study type offer, and computes full-scale
 * ranges from the DSP configuration. Availability starts from sets of topology codes kept as bit
 * masks: a reading is resolved to a type and channel, tested against the matching set, then
 * narrowed by the study type. Ranges are built from the voltage and current inputs, whose product
 * gives power and energy, and getReadingRange picks the calculation that fits a reading. Nothing
 * is stored between calls, and NaN stands for a quantity without a full scale.
 */
#include "model/measured.h"

#include "kova/kovamessages.h"
#include "kova/kovastructures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace model {

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Known codes run from 0 to 12. The tables in getTopologyChannels hold one entry per code, so a
// new topology has to be added there as well as to the sets.
constexpr int TOPOLOGY_COUNT = 13;
constexpr int INPUT_COUNT = 3;

// A set of topology codes; EVERY also holds the codes beyond the known ones.
using Topologies = uint32_t;
constexpr Topologies EVERY = 0xFFFFFFFFu;

// Bit n stands for topology n, so {1, 3, 5} becomes 2 + 8 + 32 = 42. Codes must stay below 32, the
// width of the mask.
constexpr Topologies codes(std::initializer_list<int> list)
{
    Topologies set = 0;
    for (int code : list)
        set |= 1u << code;
    return set;
}

// EVERY is tested first so that it also accepts unknown codes. For other sets the range check must
// precede the shift, because shifting by a negative amount or by 32 and more is undefined.
bool contains(Topologies set, int topology)
{
    if (set == EVERY)
        return true;
    return topology >= 0 && topology < TOPOLOGY_COUNT && (set & (1u << topology)) != 0;
}

// Under which topologies a type exists on a channel.
Topologies availableTopologies(int type, int channel)
{
    // The literals here and in the helpers below are MEASUREMENT values, so renumbering that
    // enumeration would silently change the rules.
    if (type >= 0 && type <= 2) {
        switch (channel) {
        case CHANNEL_AN: return codes({0, 1, 3, 4, 5, 11});
        case CHANNEL_BN: return codes({1, 3, 5});
        case CHANNEL_CN: return codes({1, 5});
        // Topologies 1, 3, 5 and 11 are listed here and under AN, so they offer both kinds of
        // voltage.
        case CHANNEL_AB: return codes({1, 2, 3, 5, 6, 7, 9, 11, 12});
        case CHANNEL_BC:
        case CHANNEL_CA: return codes({1, 2, 5, 6, 7, 9});
        default: return 0;
        }
    }
    if (type == 3 || type == 24) {
        switch (channel) {
        case CHANNEL_A: return EVERY;
        case CHANNEL_B: return codes({1, 2, 3, 5, 6, 7, 9});
        case CHANNEL_C: return codes({1, 2, 5, 6, 7, 9});
        // The neutral exists for type 3 only; type 24 gets the empty set.
        case CHANNEL_N: return type == 3 ? codes({1, 2, 5, 6, 7, 9}) : 0;
        default: return 0;
        }
    }
    if (type == 4)
        return channel == CHANNEL_FREQ ? EVERY : 0;
    if (type == 5)
        return channel == CHANNEL_UNBAL_V || channel == CHANNEL_UNBAL_I ? EVERY : 0;
    if (type >= 6 && type <= 22) {
        switch (channel) {
        case CHANNEL_A: return codes({0, 1, 3, 4, 5, 11});
        case CHANNEL_B: return codes({1, 3, 5});
        case CHANNEL_C: return codes({1, 5});
        // Topologies 2, 6, 7, 9 and 12 have a total here although none of their single phases is
        // listed above.
        case CHANNEL_TOTAL:
            // Energies also total up a single phase.
            return type >= 18 ? codes({0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 12}) : codes({1, 2, 3, 5, 6, 7, 9, 11, 12});
        default: return 0;
        }
    }
    if (type == 23) {
        switch (channel) {
        case CHANNEL_AN: return codes({0, 1, 3, 4, 5, 11});
        case CHANNEL_BN: return codes({1, 3, 5});
        case CHANNEL_CN: return codes({1, 5});
        // Shares no code with the AN set, unlike for types 0 to 2. A topology has this type on one
        // kind of voltage channel only, which lets isReadingAvailable choose the channel from the
        // topology.
        case CHANNEL_AB: return codes({2, 6, 7, 9, 12});
        case CHANNEL_BC:
        case CHANNEL_CA: return codes({2, 6, 7, 9});
        default: return 0;
        }
    }
    if (type == 25 || type == 26)
        return channel == CHANNEL_AUX1 || channel == CHANNEL_AUX2 ? EVERY : 0;
    return 0;
}

// Holds the same codes as the AN set of type 23. If the two drift apart, isReadingAvailable can
// map a reading to a channel that the set rejects.
bool isWyeLike(int topology)
{
    return topology == 0 || topology == 1 || topology == 3 || topology == 4 || topology == 5 || topology == 11;
}

// Types 9 to 11 and 15 to 17 are left out, so getReadingRange gives NaN for them.
bool isPowerType(int type)
{
    return type == 6 || type == 7 || type == 8 || type == 12 || type == 13 || type == 14;
}

bool isEnergyType(int type)
{
    return type >= 18 && type <= 22;
}

} // namespace

// Fills the channels from the first onwards and leaves the rest at CHANNEL_NONE; the neutral and
// the total are never reported. Frequency, unbalance and auxiliary types are settled before the
// topology check because they do not depend on the wiring.
void Measured::getTopologyChannels(int topology, MEASUREMENT type, CHANNEL& first, CHANNEL& second,
                                   CHANNEL& third)
{
    first = second = third = model::CHANNEL_NONE;
    const auto set = [&](CHANNEL a, CHANNEL b, CHANNEL c, int count) {
        if (count > 0)
            first = a;
        if (count > 1)
            second = b;
        if (count > 2)
            third = c;
    };
    // The enumerators need the model prefix in these methods, because Measured has static members
    // of the same names that would be found first.
    if (type == model::FREQUENCY) {
        first = model::CHANNEL_FREQ;
        return;
    }
    if (type == model::UNBALANCE) {
        set(model::CHANNEL_UNBAL_V, model::CHANNEL_UNBAL_I, model::CHANNEL_NONE, 2);
        return;
    }
    if (type == model::AUX_1 || type == model::AUX_2) {
        set(model::CHANNEL_AUX1, model::CHANNEL_AUX2, model::CHANNEL_NONE, 2);
        return;
    }
    if (topology < 0 || topology >= TOPOLOGY_COUNT)
        return;
    // Channels per topology: phase count and whether phase-phase channels.
    static const int PHASES[TOPOLOGY_COUNT] = {1, 3, 3, 2, 1, 3, 3, 3, 0, 3, 0, 1, 1};
    // These counts mirror the A, B and C sets for types 6 to 22 in availableTopologies and must
    // change with them: topology 3 has 2, being listed for A and B but not for C.
    static const int POWER_PHASES[TOPOLOGY_COUNT] = {1, 3, 0, 2, 1, 3, 0, 0, 0, 0, 0, 1, 0};
    static const int CURRENT_PHASES[TOPOLOGY_COUNT] = {1, 3, 3, 2, 1, 3, 3, 3, 0, 3, 0, 1, 1};
    if (type == model::VOLTAGE || type == model::VOLTAGE_P_N || type == model::VOLTAGE_P_P ||
        type == model::THD_VOLTAGE) {
        if (kova::isDeltaTopology(unsigned(topology)))
            set(model::CHANNEL_AB, model::CHANNEL_BC, model::CHANNEL_CA, PHASES[topology]);
        else
            set(model::CHANNEL_AN, model::CHANNEL_BN, model::CHANNEL_CN, PHASES[topology]);
    } else if (type == model::CURRENT || type == model::THD_CURRENT) {
        set(model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C, CURRENT_PHASES[topology]);
    } else if (type >= model::ACTIVE_POWER && type <= model::REACTIVE_ENERGY) {
        set(model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C, POWER_PHASES[topology]);
    }
}

// Counts the voltage channels, so topology 3 gives 2 and an unknown code gives 0.
int Measured::getPhaseCount(int topology)
{
    CHANNEL channels[3];
    getTopologyChannels(topology, model::VOLTAGE, channels[0], channels[1], channels[2]);
    return int(std::count_if(std::begin(channels), std::end(channels),
                             [](CHANNEL c) { return c != model::CHANNEL_NONE; }));
}

bool Measured::isMeasurementAvailable(MEASUREMENT type, CHANNEL channel, const kova::KOVA_DSP_CONFIG& configuration)
{
    // Also turns away a reading that has no type or no channel, since its identifiers lie past the
    // catalogue.
    if (type < 0 || type >= model::MEASUREMENT_NONE || channel < 0 || channel >= model::CHANNEL_NONE)
        return false;
    const int topology = configuration.topology;
    const uint16_t study = configuration.studyType;
    if (topology == kova::TOPOLOGY_NONE || study == kova::STUDY_TYPE_NONE || study >= kova::STUDY_TYPE_INVALID)
        return false;
    if (!contains(availableTopologies(type, channel), topology))
        return false;
    // Types numbered after THD_VOLTAGE skip this block and stay available in a load study.
    if (study == kova::STUDY_TYPE_LOAD && type <= model::THD_VOLTAGE) {
        // A load study measures currents; apparent power and energy follow
        // from them and the nominal voltage when one is set.
        if (type == model::CURRENT || type == model::FREQUENCY || type == model::UNBALANCE)
            return true;
        // A nominal voltage of 230 offers both, 9.9 offers neither, and a NaN fails the comparison
        // too.
        if (type == model::APPARENT_POWER || type == model::APPARENT_ENERGY)
            return configuration.nominalVoltage >= 10.0f;
        return false;
    }
    return true;
}

bool Measured::isReadingAvailable(READING reading, const kova::KOVA_DSP_CONFIG& configuration)
{
    const int type = getMeasurementTypeId(reading, true);
    int channel = getChannelId(reading);
    // The sets list this type on voltage channels only, so a plain phase channel is shifted first:
    // A, B, C to AB, BC, CA or to AN, BN, CN. This relies on each trio being consecutive, in that
    // order, in the CHANNEL enumeration.
    if (type == model::THD_VOLTAGE && channel >= model::CHANNEL_A && channel <= model::CHANNEL_C) {
        if (kova::isDeltaTopology(configuration.topology))
            channel += model::CHANNEL_AB - model::CHANNEL_A;
        else if (isWyeLike(configuration.topology))
            channel += model::CHANNEL_AN - model::CHANNEL_A;
    }
    return isMeasurementAvailable(MEASUREMENT(type), CHANNEL(channel), configuration);
}

float Measured::getVoltageRange(const kova::KOVA_DSP_CONFIG& configuration, int voltageInput)
{
    if (voltageInput < 0 || voltageInput >= INPUT_COUNT)
        return NaN;
    // A scale of -2 gives 2000; the sign does not affect the size of the range.
    return std::fabs(1000.0f * configuration.voltageScale[voltageInput]);
}

float Measured::getCurrentRange(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes,
                                int currentInput, bool divideFlexible)
{
    // The neutral input has no scale or probe field of its own.
    if (currentInput < 0 || currentInput >= INPUT_COUNT)
        return NaN;
    // A probe index outside the probe array (a corrupt or foreign
    // configuration) names no probe.
    const kova::KOVA_DSP_PROBE* probe =
        probes != nullptr ? kova::probeAt(*probes, configuration.probeIndex[currentInput]) : nullptr;
    // This default stands unless a connected or reconnected probe reports a positive range. The
    // divisions below do not touch it, but the current scale does.
    float range = 0.5f;
    if (probe != nullptr &&
        (probe->status == kova::PROBE_STATUS_RECONNECTED || probe->status == kova::PROBE_STATUS_CONNECTED) &&
        probe->range > 0.0f) {
        // A probe range of 3000 becomes 300 when currentRange is non-zero for the input, and 30
        // when a flexible probe is divided as well.
        range = probe->range;
        if (configuration.currentRange[currentInput] != 0)
            range /= 10.0f;
        if (divideFlexible && probe->type == kova::INPUT_TYPE_FLEXI)
            range /= 10.0f;
    }
    return std::fabs(range * configuration.currentScale[currentInput]);
}

float Measured::getPowerRange(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes,
                              int voltageInput, int currentInput, bool divideFlexible)
{
    // A NaN from either factor carries through the product, so one missing input is enough to give
    // NaN.
    return std::fabs(getVoltageRange(configuration, voltageInput)
                     * getCurrentRange(configuration, probes, currentInput, divideFlexible));
}

float Measured::getEnergyRange(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes,
                               int voltageInput, int currentInput)
{
    // Passes false, so a flexible probe counts in full here even where the power range takes a
    // tenth. A voltage range of 1000 and a current range of 36 give 36000 / 3600 = 10.
    return std::fabs(getVoltageRange(configuration, voltageInput)
                     * getCurrentRange(configuration, probes, currentInput, false))
           / 3600.0f;
}

float Measured::getAuxRange(const kova::KOVA_DSP_CONFIG& configuration, int auxIndex)
{
    // Magnitudes are added so that opposite signs cannot cancel: gain -2 and offset 5 give (20 +
    // 5) / 10 = 2.5.
    if (auxIndex == 0)
        return (std::fabs(10.0f * configuration.aux1Gain) + std::fabs(configuration.aux1Offset)) / 10.0f;
    if (auxIndex == 1)
        return (std::fabs(10.0f * configuration.aux2Gain) + std::fabs(configuration.aux2Offset)) / 10.0f;
    return NaN;
}

float Measured::getReadingRange(READING reading, const kova::KOVA_DSP_CONFIG& configuration,
                                const kova::KOVA_DSP_PROBE_CONFIG* probes, bool divideFlexible)
{
    // The specific type is needed, because the test below looks for VOLTAGE_P_N and VOLTAGE_P_P
    // and would miss the generic VOLTAGE.
    const int type = getMeasurementTypeId(reading, false);
    const bool total = getPhaseIndex(reading) == 3;
    // A total is shown against the largest single phase, not the sum.
    const auto largest = [](auto rangeOf) {
        float result = rangeOf(0);
        // A comparison with NaN is false, so std::max keeps a NaN from input 0 but passes over one
        // from a later input.
        for (int i = 1; i < INPUT_COUNT; ++i)
            result = std::max(result, rangeOf(i));
        return result;
    };
    if (type == model::VOLTAGE_P_N || type == model::VOLTAGE_P_P)
        return getVoltageRange(configuration, getVoltageInputIndex(reading));
    if (type == model::CURRENT)
        return getCurrentRange(configuration, probes, getCurrentInputIndex(reading), divideFlexible);
    if (isPowerType(type)) {
        // A total belongs to no single input, so voltage input i is paired with current input i.
        // Phase ranges of 1000, 3000 and 2000 give 3000.
        if (total)
            return largest([&](int i) { return getPowerRange(configuration, probes, i, i, divideFlexible); });
        return getPowerRange(configuration, probes, getVoltageInputIndex(reading), getCurrentInputIndex(reading),
                             divideFlexible);
    }
    if (isEnergyType(type)) {
        if (total)
            return largest([&](int i) { return getEnergyRange(configuration, probes, i, i); });
        return getEnergyRange(configuration, probes, getVoltageInputIndex(reading), getCurrentInputIndex(reading));
    }
    if (type == model::AUX_1)
        return getAuxRange(configuration, 0);
    if (type == model::AUX_2)
        return getAuxRange(configuration, 1);
    return NaN;
}

} // namespace model
