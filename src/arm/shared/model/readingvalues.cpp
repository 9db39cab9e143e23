/*
 * Finds a reading's value and load symbol in a live record and combines minimum/maximum/average
 * records that carry symbols. Lookups turn a reading's distance from the first of its kind into an
 * array index, so they depend on the order of the enumerators. In the combining functions a NaN
 * average marks a record as empty, and each extreme moves together with its symbol. Averages are
 * not merged with the extremes; they are built from a sum and a count that divideAvgSum() finally
 * divides.
 */
#include "model/readingvalues.h"

#include "kova/kovastructures.h"
#include "model/measured.h"

#include <cmath>
#include <limits>

namespace model {

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Both bounds are the 32-bit floats nearest to the decimal texts.
constexpr float PF_LOW = 0.005f;
constexpr float PF_HIGH = 0.995f;

// Both ends belong to the range.
bool inRange(int reading, int first, int last)
{
    return reading >= first && reading <= last;
}

// The magnitude of a power factor signed like its active power.
float signedByPower(float powerFactor, float power)
{
    // Any sign the factor already had is dropped: -0.8 at a power of 500 gives 0.8, and 0.8 at
    // -500 gives -0.8. A NaN factor stays NaN.
    return std::copysign(std::fabs(powerFactor), power);
}

} // namespace

SYMBOL getPowerFactorSymbol(float pf, float sign)
{
    // An unknown or infinite input cannot tell a load kind, so it gets the neutral symbol.
    if (!std::isfinite(pf) || !std::isfinite(sign))
        return SYMBOL_RESISTIVE;
    const float magnitude = std::fabs(pf);
    // The bounds themselves lie outside the band. A factor of 1 or 0 is thus resistive whatever
    // the sign, while 0.8 goes on to the sign test.
    if (!(magnitude > PF_LOW && magnitude < PF_HIGH))
        return SYMBOL_RESISTIVE;
    if (sign > 0.0f)
        return SYMBOL_INDUCTIVE;
    if (sign < 0.0f)
        return SYMBOL_CAPACITIVE;
    // Reached when the sign is exactly zero.
    return SYMBOL_RESISTIVE;
}

float getReadingValue(READING reading, const kova::KOVA_METERS_ENERGY& record)
{
    const int r = reading;
    if (r == READING_FREQ)
        return record.frequency;
    // A single range spans phase and line voltages, so READING must list them in the order of the
    // record's array.
    if (inRange(r, READING_V_AN, READING_V_CA))
        return record.voltage[r - READING_V_AN];
    if (inRange(r, READING_I_A, READING_I_C))
        return record.current[r - READING_I_A];
    if (inRange(r, READING_THD_V_A, READING_THD_I_C))
        return record.thd[r - READING_THD_V_A];
    if (r == READING_AUX_1 || r == READING_AUX_2)
        return record.aux[r - READING_AUX_1];
    if (inRange(r, READING_kW_A, READING_kW_Total))
        return record.activePower[r - READING_kW_A];
    if (inRange(r, READING_kVA_A, READING_kVA_Total))
        return record.apparentPower[r - READING_kVA_A];
    if (inRange(r, READING_kvar_A, READING_kvar_Total))
        return record.nonActivePower[r - READING_kvar_A];
    // The IC variant returns the factor as recorded; the FR and CMB variants below replace its
    // sign with that of the active power.
    if (inRange(r, READING_PF_IC_A, READING_PF_IC_Total))
        return record.powerFactor[r - READING_PF_IC_A];
    if (inRange(r, READING_PF_FR_A, READING_PF_FR_Total)) {
        const int k = r - READING_PF_FR_A;
        return signedByPower(record.powerFactor[k], record.activePower[k]);
    }
    if (inRange(r, READING_PF_CMB_A, READING_PF_CMB_Total)) {
        const int k = r - READING_PF_CMB_A;
        return signedByPower(record.powerFactor[k], record.activePower[k]);
    }
    if (inRange(r, READING_kW_F0_A, READING_kW_F0_Total))
        return record.fundamentalActivePower[r - READING_kW_F0_A];
    if (inRange(r, READING_kVA_F0_A, READING_kVA_F0_Total))
        return record.fundamentalApparentPower[r - READING_kVA_F0_A];
    if (inRange(r, READING_kvar_F0_A, READING_kvar_F0_Total))
        return record.fundamentalReactivePower[r - READING_kvar_F0_A];
    if (inRange(r, READING_DPF_IC_F0_A, READING_DPF_IC_F0_Total))
        return record.displacementPowerFactor[r - READING_DPF_IC_F0_A];
    if (inRange(r, READING_DPF_FR_F0_A, READING_DPF_FR_F0_Total)) {
        const int k = r - READING_DPF_FR_F0_A;
        // The displacement factor is a quantity of the fundamental, so its sign comes from the
        // fundamental active power and not from the full one.
        return signedByPower(record.displacementPowerFactor[k], record.fundamentalActivePower[k]);
    }
    if (inRange(r, READING_DPF_CMB_F0_A, READING_DPF_CMB_F0_Total)) {
        const int k = r - READING_DPF_CMB_F0_A;
        return signedByPower(record.displacementPowerFactor[k], record.fundamentalActivePower[k]);
    }
    // The neutral current, the unbalances and the energies are not part of
    // the live record.
    return NaN;
}

SYMBOL getReadingSymbol(READING reading, const kova::KOVA_METERS_ENERGY& record)
{
    const int type = Measured::getMeasurementTypeId(reading, false);
    const int k = Measured::getPhaseIndex(reading);
    // Guards the array accesses below, which have entries for three phases and the total at index
    // 3.
    if (k < 0 || k > 3)
        return SYMBOL_RESISTIVE;
    switch (type) {
    case POWER_FACTOR_FR:
    case POWER_FACTOR_IC:
    case POWER_FACTOR_COMBINED:
        // The displacement power factor's sign tells the kind of load.
        return getPowerFactorSymbol(record.powerFactor[k], record.displacementPowerFactor[k]);
    case FUNDAMENTAL_POWER_FACTOR_FR:
    case FUNDAMENTAL_POWER_FACTOR_IC:
    case FUNDAMENTAL_POWER_FACTOR_COMBINED:
        // Here the same factor supplies both the magnitude and the sign, so -0.8 is capacitive.
        return getPowerFactorSymbol(record.displacementPowerFactor[k], record.displacementPowerFactor[k]);
    default:
        return SYMBOL_RESISTIVE;
    }
}

void clearMinMaxAvgWithSymbols(MIN_MAX_AVG_WITH_SYMBOLS& record)
{
    // The NaN average is what makes mergeMinMaxWithSymbols() treat the record as empty.
    record.min = record.max = record.avg = NaN;
    record.minSymbol = record.maxSymbol = SYMBOL_RESISTIVE;
}

// Only the averages are read; the source's own extremes are ignored. An average of 0.8 with a sign
// average of -0.8 sets all three values to 0.8 and both symbols to capacitive.
void setMinMaxAvgFromAvgWithSymbols(MIN_MAX_AVG_WITH_SYMBOLS& target, const kova::KOVA_MIN_MAX_AVG& source,
                                    const kova::KOVA_MIN_MAX_AVG& signSource)
{
    target.min = target.max = target.avg = source.avg;
    target.minSymbol = target.maxSymbol = getPowerFactorSymbol(source.avg, signSource.avg);
}

void mergeMinMaxWithSymbols(MIN_MAX_AVG_WITH_SYMBOLS& target, const MIN_MAX_AVG_WITH_SYMBOLS& source)
{
    if (std::isnan(source.avg))
        return;
    // An empty target takes the extremes over unchecked. target.avg is not written here, so the
    // caller must give it a value before the next merge, or that merge would replace the extremes
    // again.
    if (std::isnan(target.avg)) {
        target.min = source.min;
        target.max = source.max;
        target.minSymbol = source.minSymbol;
        target.maxSymbol = source.maxSymbol;
        return;
    }
    // The symbol changes only if the value does: a source minimum of 0.4 replaces 0.6 along with
    // its symbol, while an equal value keeps the target's.
    if (detail::mergeOne(target.min, source.min, [](float s, float t) { return s < t; }))
        target.minSymbol = source.minSymbol;
    if (detail::mergeOne(target.max, source.max, [](float s, float t) { return s > t; }))
        target.maxSymbol = source.maxSymbol;
}

float divideAvgSum(float sum, float count)
{
    // An infinite or NaN sum is passed on unchanged, whatever the count.
    if (!std::isfinite(sum))
        return sum;
    // A count of zero means nothing was summed, so the average is missing and not zero. A sum of
    // 12 with a count of 4 gives 3.
    if (std::isfinite(count) && count != 0.0f)
        return sum / count;
    return NaN;
}

} // namespace model
