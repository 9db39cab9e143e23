#pragma once

#include "system/instrumentconfig.h"

#include <QString>

class QWidget;

namespace nivra_ui {

// What the AUX sensor pages ask of the screen that hosts them: its working
// copy of the AUX part of the instrument configuration, which they read and
// change, and a refresh of its soft keys when their selection changes.
class MeasurementAuxHost
{
public:
    // The host's pages that the AUX pages switch between.
    enum AUX_PAGE { AUX_PAGE_EDIT = 8, AUX_PAGE_SENSOR_TYPE = 9 };

    virtual ~MeasurementAuxHost() = default;

    virtual nivra_system::AUX_CONFIG& auxConfiguration() = 0;
    virtual const nivra_system::AUX_SENSOR& auxSensor(int type) const = 0;
    // Input 0 is AUX 1, input 1 AUX 2; other inputs change nothing.
    virtual void setAuxSensorType(int input, int type) = 0;
    virtual void updateSoftKeys() = 0;

    // The custom sensor `index` (0 to 4) in the working copy; a negative
    // index changes nothing. Callers keep names within 16 and units within
    // 8 characters.
    virtual void setCustomAuxSensorName(int index, const QString& name) = 0;
    virtual void setCustomAuxSensorUnit(int index, const QString& unit) = 0;
    virtual void setCustomAuxSensorInputRange(int index, int range) = 0;
    virtual void setCustomAuxSensorResistor(int index, float resistor) = 0;
    virtual void setCustomAuxSensorLowValue(int index, float value) = 0;
    virtual void setCustomAuxSensorHighValue(int index, float value) = 0;

    // The screen to hide while a keyboard covers it, and its page switch.
    virtual QWidget* auxScreen() = 0;
    virtual void showPage(int page) = 0;
};

} // namespace nivra_ui
