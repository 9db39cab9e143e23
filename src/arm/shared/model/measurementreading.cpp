/*
 * Holds one measured value with its range and works out how to show it: the rounding step, the
 * power-of-ten unit and the decimals. A new value or range leads to updateUnitExponent, whose
 * result the scaling and decimal methods use. A value beyond the range can widen it for a while,
 * until a timer restores the real range or widens it again if the value still needs it. Methods
 * holding the mutex call others that lock it again, so it must be recursive.
 */
#include "model/measurementreading.h"

#include "model/measured.h"
#include "nivra/logging.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iomanip>

namespace model {

namespace {

// Both limits are multiples of three, so a clamped exponent still falls on a thousands step.
constexpr int MIN_EXPONENT = -12;
constexpr int MAX_EXPONENT = 9;

// Shared by all readings and read when a timer starts, so a change leaves running timers alone.
std::atomic<int> g_temporaryRangeMs{MeasurementReading::DEFAULT_TEMPORARY_RANGE_MS};

// The integer digits of v: 1 for 0, 0 for NaN (and infinities).
int integerDigits(float v)
{
    if (v == 0.0f)
        return 1;
    if (!std::isfinite(v))
        return 0;
    // 230 and 1000 both give 3, as an exact power of ten counts with the decade below; 0.05 gives
    // -1.
    return int(std::ceil(std::log10(std::fabs(v))));
}

int clampExponent(double e)
{
    // The limits are applied in double, because converting an infinity to int is undefined; an
    // infinite value ends at 9.
    return int(std::min<double>(MAX_EXPONENT, std::max<double>(MIN_EXPONENT, e)));
}

// Digits counted in front of the decimal point of s, for the two decimal rules.
int digitsFloor(float s)
{
    if (s == 0.0f || !std::isfinite(s))
        return 1;
    // 999 gives 3 and 1000 gives 4, where digitsCeil gives 3 for both. The two differ only at
    // exact powers of ten, which is how adaptRangeToValue notices them.
    return int(std::floor(std::log10(std::fabs(s)))) + 1;
}

int digitsCeil(float s)
{
    if (s == 0.0f || !std::isfinite(s))
        return 1;
    return int(std::ceil(std::log10(std::fabs(s))));
}

int clampDecimals(int decimals, int digits)
{
    return std::max(0, std::min(decimals, digits - 1));
}

} // namespace

// Keeps pointers to the type and channel, so both must outlive the reading. A range of 0 means
// none is set, and the exponent then follows the value alone.
MeasurementReading::MeasurementReading(const MeasurementType& type, const MeasurementChannel& channel, float value)
    : QObject(nullptr),
      m_type(&type),
      m_value(value),
      m_unitExponent(type.getMinUnitExponent()),
      m_range(0.0f),
      m_channel(&channel),
      m_symbol(SYMBOL_NONE),
      m_realRange(0.0f),
      m_temporary(false)
{
    updateUnitExponent();
    m_restoreTimer.setSingleShot(true);
    connect(&m_restoreTimer, &QTimer::timeout, this, QOverload<>::of(&MeasurementReading::restoreRealRange));
}

MeasurementReading::MeasurementReading(READING reading, float value)
    : MeasurementReading(Measured::getReadingMeasurementType(reading),
                         Measured::getReadingMeasurementChannel(reading), value)
{
}

MeasurementReading::~MeasurementReading() = default;

READING MeasurementReading::getReading() const
{
    return Measured::getReading(MEASUREMENT(m_type->getId()), CHANNEL(m_channel->getId()));
}

float MeasurementReading::getRange() const
{
    QMutexLocker lock(&m_mutex);
    // During an extension m_range holds the widened range, and the one that was set waits in
    // m_realRange.
    return m_temporary ? m_realRange : m_range;
}

float MeasurementReading::getEffectiveRange() const
{
    QMutexLocker lock(&m_mutex);
    return m_range;
}

bool MeasurementReading::isTemporaryRangeActive() const
{
    QMutexLocker lock(&m_mutex);
    return m_temporary;
}

void MeasurementReading::setUnitExponent(int exponent)
{
    m_unitExponent = std::max(exponent, m_type->getMinUnitExponent());
}

float MeasurementReading::roundToResolution(float x) const
{
    const int digits = m_type->getSignificantDigits();
    // Significant digits count from the larger of value and range, and the
    // step never gets finer than the type's resolution.
    int m = integerDigits(x);
    if (m_range != 0.0f)
        m = std::max(m, integerDigits(m_range));
    // With 4 digits, a resolution exponent of -1 and no range, 230.456 gives m = 3 and f = 10,
    // hence 230.5. A range of 400 keeps 5.678 on the same step, giving 5.7.
    m = std::max(m, digits + m_type->getMinResolutionExponent());
    const float f = std::pow(10.0f, float(digits - m));
    // An exact half goes down, towards minus infinity.
    return std::ceil(x * f - 0.5f) / f;
}

float MeasurementReading::toUnitScale(float x) const
{
    return roundToResolution(x) * std::pow(10.0f, float(-m_unitExponent));
}

float MeasurementReading::getScaledValue() const
{
    return std::isfinite(m_value) ? toUnitScale(m_value) : m_value;
}

float MeasurementReading::getScaledRange() const
{
    return toUnitScale(m_range);
}

int MeasurementReading::getDecimalsFloor(float x) const
{
    const int digits = m_type->getSignificantDigits();
    // With 4 digits, a scaled 12.34 leaves 4 - 2 = 2 decimals. The cap matters below 1, where the
    // digit count is zero or negative.
    return std::min(digits - digitsFloor(toUnitScale(x)), digits - 1);
}

int MeasurementReading::getDecimalsCeil(float x) const
{
    const int digits = m_type->getSignificantDigits();
    return std::min(digits - digitsCeil(toUnitScale(x)), digits - 1);
}

int MeasurementReading::getValueDecimals() const
{
    return clampDecimals(getDecimalsFloor(m_value), m_type->getSignificantDigits());
}

int MeasurementReading::getDisplayDecimals() const
{
    // Enough decimals to show one resolution step: unit exponent 3 and resolution exponent -1 ask
    // for 4, before the range and the clamp reduce that.
    int decimals = m_unitExponent - m_type->getMinResolutionExponent();
    if (m_range != 0.0f)
        decimals = std::min(decimals, getDecimalsCeil(m_range));
    return clampDecimals(decimals, m_type->getSignificantDigits());
}

int MeasurementReading::getBaseUnitDecimals() const
{
    // Leaving the scaled unit moves the decimal point: 2 decimals at exponent 3 give -1, which is
    // clamped to 0.
    return clampDecimals(getDisplayDecimals() - m_unitExponent, m_type->getSignificantDigits());
}

int MeasurementReading::getValueExponent(float x) const
{
    if (std::isnan(x))
        return 0;
    const float v = roundToResolution(x);
    if (v == 0.0f || std::isnan(v))
        return 0;
    // 1234 gives 3, 999 gives 0 and 0.05 gives -3, because the outer floor rounds negative
    // quotients down.
    return clampExponent(3.0 * std::floor(std::floor(double(std::log10(std::fabs(v)))) / 3.0));
}

int MeasurementReading::getRangeExponent(float x) const
{
    const float v = roundToResolution(x);
    if (v == 0.0f || std::isnan(v))
        return 0;
    // A range of exactly 1000 stays in the base unit.
    return clampExponent(3.0 * std::floor((std::ceil(double(std::log10(std::fabs(v)))) - 1.0) / 3.0));
}

void MeasurementReading::updateUnitExponent()
{
    QMutexLocker lock(&m_mutex);
    const float v = roundToResolution(m_value);
    int exponent;
    // With both a value and a range the larger exponent wins, so 1500 against a range of 1000 uses
    // 3.
    if (m_range == 0.0f)
        exponent = getValueExponent(v);
    else if (std::isnan(m_value) || v == 0.0f)
        exponent = getRangeExponent(m_range);
    else
        exponent = std::max(getValueExponent(v), getRangeExponent(m_range));
    setUnitExponent(exponent);
}

void MeasurementReading::setValue(float x, bool adaptRange)
{
    if (adaptRange)
        adaptRangeToValue(x);
    m_value = x;
    // Must come after the value is stored, since an extension above computed the exponent from the
    // previous one.
    updateUnitExponent();
}

void MeasurementReading::extendRangeTemporarily(float x)
{
    QMutexLocker lock(&m_mutex);
    // The negated form refuses a NaN as well. A value equal to the range passes and restarts the
    // timer.
    if (!(x >= m_range))
        return;
    m_restoreTimer.stop();
    // Saved only on the first extension; a repeated one would otherwise store the widened range as
    // the real one.
    if (!m_temporary)
        m_realRange = m_range;
    m_range = std::fabs(x);
    updateUnitExponent();
    m_temporary = true;
    m_restoreTimer.start(temporaryRangeDuration());
}

void MeasurementReading::adaptRangeToValue(float x)
{
    if (std::isnan(x) || x == 0.0f)
        return;
    QMutexLocker lock(&m_mutex);
    // Only a first filter: extendRangeTemporarily still drops a target below the current range.
    const bool needsCheck = getValueExponent(x) >= getRangeExponent(m_range)
                            || getDecimalsFloor(x) >= getDecimalsCeil(m_range);
    if (!needsCheck)
        return;
    const float rounded = std::fabs(roundToResolution(x));
    float target;
    // With 4 digits and unit exponent 0, 1234 agrees on both counts and becomes the target itself.
    // For 1000 the decimals are 0 and 1, so the target is 1000 + 0.5 * 10 = 1005.
    if (getDecimalsFloor(x) == getDecimalsCeil(x) && getValueExponent(x) == getRangeExponent(x))
        target = rounded;
    else
        // An exact power of ten, or a value on a decade border: half a
        // display step of the next decade keeps it inside the range.
        target = rounded + 0.5f * std::pow(10.0f, float(m_unitExponent - getDecimalsFloor(x) + 1));
    extendRangeTemporarily(target);
}

void MeasurementReading::setRange(float x)
{
    if (x <= 0.0f) {
        NLOG_ERROR(nivra::loggers::READING_CONTAINER, "Attemt to set zero or negative reading range ("
                                                          << std::fixed << std::setprecision(6) << x
                                                          << ") to reading of type " << m_type->getName()
                                                          << " and channel " << m_channel->getLabel());
        return;
    }
    // A NaN passes the test above and is dropped here without a log entry, as is an infinity.
    if (!std::isfinite(x))
        return;
    QMutexLocker lock(&m_mutex);
    if (m_temporary) {
        // Ends the extension without adapting, which could start a new one from the old range just
        // before it is replaced.
        restoreRealRange(true);
        m_range = x;
        updateUnitExponent();
    } else if (m_range != x) {
        m_range = x;
        updateUnitExponent();
    }
}

void MeasurementReading::restoreRealRange(bool withoutAdapting)
{
    QMutexLocker lock(&m_mutex);
    m_restoreTimer.stop();
    if (!m_temporary)
        return;
    m_range = m_realRange;
    m_realRange = 0.0f;
    // Must be cleared before adapting, so that a renewed extension saves the restored range as the
    // real one.
    m_temporary = false;
    if (!withoutAdapting)
        adaptRangeToValue(m_value);
    updateUnitExponent();
}

void MeasurementReading::restoreRealRange()
{
    restoreRealRange(false);
}

void MeasurementReading::setTemporaryRangeDuration(int milliseconds)
{
    g_temporaryRangeMs = milliseconds;
}

int MeasurementReading::temporaryRangeDuration()
{
    return g_temporaryRangeMs;
}

} // namespace model
