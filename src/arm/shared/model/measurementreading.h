#pragma once

#include "model/measurementenums.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QTimer>

namespace model {

class MeasurementChannel;
class MeasurementType;

// One value on the screen: a measurement type on a channel, its latest value
// (NaN: unknown), the range it is shown against and the power of ten of its
// unit prefix. It owns the display rules every screen shares: rounding to the
// type's significant digits, engineering prefixes from pico to giga, the
// decimals to show, and a temporary range that follows a value above the
// range and falls back after a while.
class MeasurementReading : public QObject
{
    Q_OBJECT

public:
    // How long a temporary range outlives its last extension.
    static constexpr int DEFAULT_TEMPORARY_RANGE_MS = 3000;

    MeasurementReading(const MeasurementType& type, const MeasurementChannel& channel, float value);
    MeasurementReading(READING reading, float value);
    ~MeasurementReading() override;

    const MeasurementType& getMeasurementType() const { return *m_type; }
    const MeasurementChannel& getMeasurementChannel() const { return *m_channel; }
    float getValue() const { return m_value; }
    int getUnitExponent() const { return m_unitExponent; }
    SYMBOL getSymbol() const { return m_symbol; }
    READING getReading() const;

    // The real range: the displaced one while a temporary range is active.
    float getRange() const;
    // The range values are shown against (the temporary one while active).
    float getEffectiveRange() const;
    bool isTemporaryRangeActive() const;

    void setSymbol(SYMBOL symbol) { m_symbol = symbol; }
    void clearSymbol() { m_symbol = SYMBOL_NONE; }
    // Never below the type's minimum unit exponent.
    void setUnitExponent(int exponent);

    // Display rules; they use the effective range and change nothing.
    float roundToResolution(float x) const;
    float toUnitScale(float x) const;
    float getScaledValue() const;
    float getScaledRange() const;
    int getDecimalsFloor(float x) const;
    int getDecimalsCeil(float x) const;
    int getValueDecimals() const;
    int getDisplayDecimals() const;
    int getBaseUnitDecimals() const;
    int getValueExponent(float x) const;
    int getRangeExponent(float x) const;

    void updateUnitExponent();
    void setValue(float x, bool adaptRange);
    void extendRangeTemporarily(float x);
    void adaptRangeToValue(float x);
    // A zero or negative range is refused with an error line; NaN and
    // infinities are ignored.
    void setRange(float x);

    // The lifetime of temporary ranges for readings started afterwards and for
    // running ones on their next extension (tests shorten it).
    static void setTemporaryRangeDuration(int milliseconds);
    static int temporaryRangeDuration();

public slots:
    // Puts the real range back; unless `withoutAdapting`, the range then
    // follows the current value again.
    void restoreRealRange(bool withoutAdapting);
    void restoreRealRange();

private:
    const MeasurementType* m_type;
    float m_value;
    int m_unitExponent;
    float m_range;
    const MeasurementChannel* m_channel;
    SYMBOL m_symbol;
    QTimer m_restoreTimer;
    float m_realRange;
    bool m_temporary;
    mutable QRecursiveMutex m_mutex;
};

} // namespace model
