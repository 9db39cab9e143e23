#pragma once

#include <QString>

namespace model {

class Measured;

// Where a quantity is measured. Labels and colours of the phase channels
// follow the user's phase labelling and colour scheme.
class MeasurementChannel
{
public:
    // The label goes into both label fields.
    MeasurementChannel(int id, const QString& label, const QString& colour, const QString& secondColour);
    virtual ~MeasurementChannel();

    int getId() const { return m_id; }
    const QString& getLabel() const { return m_label; }
    const QString& getSecondLabel() const { return m_secondLabel; }
    const QString& getColor() const { return m_colour; }
    const QString& getSecondColor() const { return m_secondColour; }

private:
    friend class Measured;

    int m_id;
    mutable QString m_label;
    mutable QString m_secondLabel;
    mutable QString m_colour;
    mutable QString m_secondColour;
};

} // namespace model
