// A page that calibrates the core's panel instance, and reaches the main
// window by a relative path.
#include "screens/memory/touchscreencalibrationpage.h"

#include "../../frontpanelmanager.h"
#include "views/touchpanel.h"
#include <vantel/pointercalibration.h>

void calibrate()
{
    PointerCalibration::instance().clearCalibration();
}
