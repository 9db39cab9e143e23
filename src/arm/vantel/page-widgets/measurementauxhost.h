#pragma once

#include "system/instrumentconfig.h"

namespace nivra_ui {

// What the AUX sensor pages ask of the screen that hosts them: its working
// copy of the AUX part of the instrument configuration, which they read and
// change, and a refresh of its soft keys when their selection changes.
class MeasurementAuxHost
{
public:
    virtual ~MeasurementAuxHost() = default;

    virtual nivra_system::AUX_CONFIG& auxConfiguration() = 0;
    virtual const nivra_system::AUX_SENSOR& auxSensor(int type) const = 0;
    // Input 0 is AUX 1, input 1 AUX 2; other inputs change nothing.
    virtual void setAuxSensorType(int input, int type) = 0;
    virtual void updateSoftKeys() = 0;
};

} // namespace nivra_ui
