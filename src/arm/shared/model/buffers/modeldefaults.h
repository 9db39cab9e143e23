#pragma once

// The empty form of the measurement records: every measured value NaN, every
// time stamp DEFAULT_NIVRA_DATE_TIME, every counter zero. Records are started
// afresh from these copies (a buffer before its first message, an energy
// reset, a new session's metadata). Built at compile time, so they are ready
// before any other static object uses them.

#include "kova/kovastructures.h"
// The battery's and the session records' empty forms live beside those
// records.
#include "records/batterystatus.h"
#include "session/sessionconfig.h"
#include "session/sessionstructures.h"

#include <limits>

namespace model {

// How the empty records are built.
namespace defaults {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

constexpr void setUnknown(float& value)
{
    value = NaN;
}

constexpr void setUnknown(kova::KOVA_MIN_MAX_AVG& value)
{
    value.min = NaN;
    value.max = NaN;
    value.avg = NaN;
}

template <class T, size_t N>
constexpr void setUnknown(T (&values)[N])
{
    for (size_t i = 0; i < N; ++i)
        setUnknown(values[i]);
}

constexpr kova::KOVA_METERS_ENERGY makeMetersEnergy()
{
    kova::KOVA_METERS_ENERGY record{};
    record.timestamp = kova::DEFAULT_NIVRA_DATE_TIME;
    // The frequency word stays zero; every value behind it is unknown.
    setUnknown(record.voltage);
    setUnknown(record.current);
    setUnknown(record.unused48);
    setUnknown(record.thd);
    setUnknown(record.activePower);
    setUnknown(record.apparentPower);
    setUnknown(record.nonActivePower);
    setUnknown(record.powerFactor);
    setUnknown(record.fundamentalActivePower);
    setUnknown(record.fundamentalApparentPower);
    setUnknown(record.fundamentalReactivePower);
    setUnknown(record.displacementPowerFactor);
    setUnknown(record.aux);
    return record;
}

constexpr kova::KOVA_TREND_ENERGY makeTrendEnergy()
{
    kova::KOVA_TREND_ENERGY record{};
    record.begin = kova::DEFAULT_NIVRA_DATE_TIME;
    record.end = kova::DEFAULT_NIVRA_DATE_TIME;
    setUnknown(record.voltage);
    setUnknown(record.current);
    setUnknown(record.thd);
    setUnknown(record.frequency);
    for (auto& group : record.power)
        setUnknown(group);
    // Energies count from zero.
    setUnknown(record.aux);
    return record;
}

} // namespace defaults

inline constexpr kova::KOVA_METERS_ENERGY DEFAULT_METERS_ENERGY = defaults::makeMetersEnergy();
inline constexpr kova::KOVA_TREND_ENERGY DEFAULT_TREND_ENERGY = defaults::makeTrendEnergy();

} // namespace model
