/*
 * Sets up a channel from the given strings, kept in members that Measured can still change in
 * const objects.
 */
#include "model/measurementchannel.h"

namespace model {

MeasurementChannel::MeasurementChannel(int id, const QString& label, const QString& colour,
                                       const QString& secondColour)
    : m_id(id), m_label(label), m_secondLabel(label), m_colour(colour), m_secondColour(secondColour)
{
}

MeasurementChannel::~MeasurementChannel() = default;

} // namespace model
