#pragma once

#include <QString>

namespace meltra {

// The hardware steps of bringing a mute DSP back: writing its firmware image
// into the flash again and pulsing its reset line. Both block the calling
// thread for the reboot wait.
class DspRecovery
{
public:
    static const QString FIRMWARE_DIR; // "/usr/share/priven": exactly one image

    // Flashes the image found in FIRMWARE_DIR (the first listed when there
    // are several) and resets the DSP when the flash took.
    static void reflash(int resetPulseUsec, int rebootWaitMsec);
    static void reset(int resetPulseUsec, int rebootWaitMsec);
};

} // namespace meltra
