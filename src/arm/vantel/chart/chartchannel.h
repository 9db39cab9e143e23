#pragma once

#include "model/measurementenums.h"

#include <QColor>
#include <QString>

namespace model {
class MeasurementChannel;
}

namespace chart {

// One curve of a chart. The defaults mark a curve that was asked for but never
// set, so that a wrong key shows up as "???" in the legend rather than as a
// crash or an empty slot.
class ChartChannel
{
public:
    ChartChannel();

    // The line colour and its two lighter forms (the band behind the history
    // curves needs the pale one) from a measurement channel's first colour.
    void setColours(const model::MeasurementChannel& channel);

    QString name;
    QColor colour;
    QColor colour2;
    QColor colour3;
    float nominal;
    float rangeFactor;
    model::READING reading;
    int channel;
};

} // namespace chart
