/*
 * Stores the properties of one quantity as given, without checking or converting them. The unit
 * and the minimum unit exponent are mutable members, so the friend class Measured can change them
 * later even in a const object.
 */
#include "model/measurementtype.h"

namespace model {

MeasurementType::MeasurementType(int id, const QString& name, int unitId, const QList<CHANNEL>& channels,
                                 int minUnitExponent, int signMode, int significantDigits,
                                 int minResolutionExponent, float nominalValue, float rangeFactor)
    : m_id(id),
      m_name(name),
      m_unitId(unitId),
      m_channels(channels),
      m_minUnitExponent(minUnitExponent),
      m_signMode(signMode),
      m_significantDigits(significantDigits),
      m_minResolutionExponent(minResolutionExponent),
      m_nominalValue(nominalValue),
      m_rangeFactor(rangeFactor)
{
}

MeasurementType::~MeasurementType() = default;

} // namespace model
