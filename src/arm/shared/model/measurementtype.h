#pragma once

#include "model/measurementenums.h"

#include <QList>
#include <QString>

namespace model {

class Measured;

// One kind of measured quantity: its name, unit, the channels it exists on and
// the display rules its readings follow. The catalogue (Measured) holds one
// constant object per type; only the unit of the two AUX types follows the
// sensors the user configures.
class MeasurementType
{
public:
    MeasurementType(int id, const QString& name, int unitId, const QList<CHANNEL>& channels,
                    int minUnitExponent, int signMode, int significantDigits, int minResolutionExponent,
                    float nominalValue, float rangeFactor);
    virtual ~MeasurementType();

    int getId() const { return m_id; }
    const QString& getName() const { return m_name; }
    int getUnitId() const { return m_unitId; }
    const QList<CHANNEL>& getChannels() const { return m_channels; }
    int getMinUnitExponent() const { return m_minUnitExponent; }
    int getSignMode() const { return m_signMode; }
    int getSignificantDigits() const { return m_significantDigits; }
    int getMinResolutionExponent() const { return m_minResolutionExponent; }
    float getNominalValue() const { return m_nominalValue; }
    float getRangeFactor() const { return m_rangeFactor; }

private:
    friend class Measured;

    int m_id;
    QString m_name;
    // The AUX types take the unit of the sensor connected to their input.
    mutable int m_unitId;
    QList<CHANNEL> m_channels;
    mutable int m_minUnitExponent;
    int m_signMode;
    int m_significantDigits;
    int m_minResolutionExponent;
    float m_nominalValue;
    float m_rangeFactor;
};

} // namespace model
