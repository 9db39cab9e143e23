#pragma once

// Which instrument model the software runs on: the names under which the
// instrument presents itself and the mask of its optional readings.

#include <QString>

#include <cstdint>

namespace nivra_system {

class InstrumentModel
{
public:
    // Bits of featureMask.
    static constexpr uint16_t FEATURE_NEUTRAL_CURRENT = 2;
    static constexpr uint16_t FEATURE_VOLTAGE_UNBALANCE = 4;
    static constexpr uint16_t FEATURE_CURRENT_UNBALANCE = 8;

    virtual ~InstrumentModel() = default;

    const char* const displayName; // shown to users
    const char* const modelNumber;
    const char* const modelName; // maker and number run together
    const uint16_t featureMask;
    const uint16_t word1;
    const uint16_t word2;

protected:
    InstrumentModel(const char* displayName, const char* modelNumber, const char* modelName, uint16_t featureMask,
                    uint16_t word1, uint16_t word2);
};

class InstrumentModelTarvo4719 : public InstrumentModel
{
public:
    // The one instance, built on first use.
    static InstrumentModelTarvo4719* getInstance();

private:
    InstrumentModelTarvo4719();
};

// Local time minus UTC, in minutes (+60 for one hour east of Greenwich).
int32_t getUtcOffsetMinutes();

// The serial number zero-padded to nine digits; longer numbers stay whole.
QString formatSerialNumber(int32_t serialNumber);

} // namespace nivra_system
