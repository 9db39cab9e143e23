/*
 * Turns channels and measurement types into translated names and gives labels their channel's text
 * and colour.
 */
#include "widgets/channeltext.h"

#include "model/measured.h"
#include "model/measurementchannel.h"
#include "model/measurementtype.h"

#include <QCoreApplication>
#include <QLabel>

namespace nivra_ui {

QString channelText(const model::MeasurementChannel& channel)
{
    // The label itself is the translation key; Qt returns it unchanged where no translation
    // exists, so a reworded label shows untranslated until the catalogue follows.
    return QCoreApplication::translate("MeasurementChannel", channel.getLabel().toUtf8().constData());
}

QString typeText(const model::MeasurementType& type)
{
    return QCoreApplication::translate("MeasurementType", type.getName().toUtf8().constData());
}

QString channelLabelStyle(const model::MeasurementChannel& channel)
{
    // arg() replaces both %1 at once, so text and underline share one colour.
    return QStringLiteral("color: %1; border-bottom: 2px solid %1;").arg(channel.getSecondColor());
}

void setChannelLabel(QLabel* label, int channel)
{
    // A column without a channel keeps its look, so it lines up with the
    // others while it shows nothing.
    if (channel == model::CHANNEL_NONE) {
        label->clear();
        return;
    }
    const model::MeasurementChannel& measured =
        model::Measured::getMeasurementChannel(static_cast<model::CHANNEL>(channel));
    label->setText(channelText(measured));
    label->setStyleSheet(channelLabelStyle(measured));
}

} // namespace nivra_ui
