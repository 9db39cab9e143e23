#pragma once

#include <QString>

class QLabel;

namespace model {
class MeasurementChannel;
class MeasurementType;
} // namespace model

namespace nivra_ui {

// The measured channels' and quantities' names in the user's language, and
// the column and row titles drawn in their channel's colour.
QString channelText(const model::MeasurementChannel& channel);
QString typeText(const model::MeasurementType& type);
QString channelLabelStyle(const model::MeasurementChannel& channel);
// `channel` is a model::CHANNEL; CHANNEL_NONE empties the label.
void setChannelLabel(QLabel* label, int channel);

} // namespace nivra_ui
