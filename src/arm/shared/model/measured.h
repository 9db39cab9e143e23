#pragma once

// The catalogue of everything the instrument measures: 27 measurement types,
// 16 channels and the lookups between them and the 83 readings; which
// readings a wiring topology and study type make available; and the
// full-scale range of each reading under a DSP configuration.

#include "model/measurementchannel.h"
#include "model/measurementenums.h"
#include "model/measurementtype.h"
#include "system/instrumentconfig.h"

namespace kova {
struct KOVA_DSP_CONFIG;
struct KOVA_DSP_PROBE_CONFIG;
} // namespace kova

namespace model {

class Measured
{
public:
    // Identifiers that mean "none" in the per-reading lookups.
    static constexpr int NO_PHASE = 4;
    static constexpr int NO_INPUT = 3;

    static const MeasurementType VOLTAGE;
    static const MeasurementType VOLTAGE_P_N;
    static const MeasurementType VOLTAGE_P_P;
    static const MeasurementType CURRENT;
    static const MeasurementType FREQUENCY;
    static const MeasurementType UNBALANCE;
    static const MeasurementType ACTIVE_POWER;
    static const MeasurementType APPARENT_POWER;
    static const MeasurementType REACTIVE_POWER;
    static const MeasurementType POWER_FACTOR_FR;
    static const MeasurementType POWER_FACTOR_IC;
    static const MeasurementType POWER_FACTOR_COMBINED;
    static const MeasurementType FUNDAMENTAL_ACTIVE_POWER;
    static const MeasurementType FUNDAMENTAL_APPARENT_POWER;
    static const MeasurementType FUNDAMENTAL_REACTIVE_POWER;
    static const MeasurementType FUNDAMENTAL_POWER_FACTOR_FR;
    static const MeasurementType FUNDAMENTAL_POWER_FACTOR_IC;
    static const MeasurementType FUNDAMENTAL_POWER_FACTOR_COMBINED;
    static const MeasurementType ACTIVE_ENERGY;
    static const MeasurementType ACTIVE_ENERGY_RECEIVED;
    static const MeasurementType ACTIVE_ENERGY_DELIVERED;
    static const MeasurementType APPARENT_ENERGY;
    static const MeasurementType REACTIVE_ENERGY;
    static const MeasurementType THD_VOLTAGE;
    static const MeasurementType THD_CURRENT;
    static const MeasurementType AUX_1;
    static const MeasurementType AUX_2;

    static const MeasurementChannel CHANNEL_A;
    static const MeasurementChannel CHANNEL_B;
    static const MeasurementChannel CHANNEL_C;
    static const MeasurementChannel CHANNEL_N;
    static const MeasurementChannel CHANNEL_AN;
    static const MeasurementChannel CHANNEL_BN;
    static const MeasurementChannel CHANNEL_CN;
    static const MeasurementChannel CHANNEL_AB;
    static const MeasurementChannel CHANNEL_BC;
    static const MeasurementChannel CHANNEL_CA;
    static const MeasurementChannel CHANNEL_TOTAL;
    static const MeasurementChannel CHANNEL_AUX1;
    static const MeasurementChannel CHANNEL_AUX2;
    static const MeasurementChannel CHANNEL_FREQ;
    static const MeasurementChannel CHANNEL_UNBAL_V;
    static const MeasurementChannel CHANNEL_UNBAL_I;

    // Lookups; an identifier outside the catalogue gives VOLTAGE or CHANNEL_A.
    static const MeasurementType& getMeasurementType(MEASUREMENT type);
    static const MeasurementChannel& getMeasurementChannel(CHANNEL channel);

    // With `generic` the six voltage readings give VOLTAGE; 27 for no type.
    static int getMeasurementTypeId(READING reading, bool generic);
    static const MeasurementType& getReadingMeasurementType(READING reading);
    static int getChannelId(READING reading); // 16 for no channel
    static const MeasurementChannel& getReadingMeasurementChannel(READING reading);
    static int getPhaseIndex(READING reading);        // 0 to 2, 3 total, NO_PHASE
    static int getVoltageInputIndex(READING reading); // 0 to 2, NO_INPUT
    static int getCurrentInputIndex(READING reading); // 0 to 2, NO_INPUT
    // READING_GUARD where the pair has no reading.
    static READING getReading(MEASUREMENT type, CHANNEL channel);

    // Applied from the GUI thread when the instrument configuration changes.
    static void setPhaseLabels(nivra_system::PHASE_LABELS labels);
    static void setColorScheme(nivra_system::COLOR_SCHEME scheme);
    static void setPhaseColors(const QString& colour1, const QString& secondColour1, const QString& colour2,
                               const QString& secondColour2, const QString& colour3,
                               const QString& secondColour3, const QString& colourTotal,
                               const QString& secondColourTotal);
    static void setAux1Unit(int unitId);
    static void setAux2Unit(int unitId);

    // Topologies, availability and ranges (from the DSP configuration alone).
    static void getTopologyChannels(int topology, MEASUREMENT type, CHANNEL& first, CHANNEL& second,
                                    CHANNEL& third);
    static int getPhaseCount(int topology);
    static bool isMeasurementAvailable(MEASUREMENT type, CHANNEL channel, const kova::KOVA_DSP_CONFIG& configuration);
    static bool isReadingAvailable(READING reading, const kova::KOVA_DSP_CONFIG& configuration);

    // Full-scale ranges; NaN where an input index has no field to come from.
    static float getVoltageRange(const kova::KOVA_DSP_CONFIG& configuration, int voltageInput);
    // `divideFlexible`: a flexible probe's range counts one tenth.
    static float getCurrentRange(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes,
                                 int currentInput, bool divideFlexible);
    static float getPowerRange(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes,
                               int voltageInput, int currentInput, bool divideFlexible);
    static float getEnergyRange(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes,
                                int voltageInput, int currentInput);
    static float getAuxRange(const kova::KOVA_DSP_CONFIG& configuration, int auxIndex);
    // NaN for quantities without a full scale (frequency, power factors, ...).
    static float getReadingRange(READING reading, const kova::KOVA_DSP_CONFIG& configuration,
                                 const kova::KOVA_DSP_PROBE_CONFIG* probes, bool divideFlexible);

private:
    static void setAuxUnit(const MeasurementType& type, int unitId);
};

} // namespace model
