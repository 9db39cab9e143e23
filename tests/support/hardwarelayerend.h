#pragma once

// The hardware layers that the code under test builds for the test's roots,
// ended when this ends, with the files of the roots' lines and flash that
// they hold open. A program keeps its layer to its end; a test program would
// keep one with its open files for each test's root.

#include "hal/nivra/hwabstractionlayer.h"

namespace nivra_test {

class HardwareLayerEnd
{
public:
    HardwareLayerEnd() = default;
    ~HardwareLayerEnd() { hal::HwAbstractionLayer::releaseInstances(); }
    HardwareLayerEnd(const HardwareLayerEnd&) = delete;
    HardwareLayerEnd& operator=(const HardwareLayerEnd&) = delete;
};

} // namespace nivra_test
