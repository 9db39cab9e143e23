#pragma once

#include <QString>

namespace nivra_sim {

// Builds below `root` the sysfs and device files that the hardware access
// opens on the instrument: the GPIO lines 2, 48, 49, 51 and 143 (as if
// exported: value, active_low, direction, edge), the backlight's PWM channel,
// the packet counters of wlan0 (both 0), the battery fuel gauge (a battery
// present at 80 %, discharging) and the buzzer device (a plain file that
// collects the buzzer requests), with the directories of the instrument's
// image (the stick's mount point /update, /tmp, /var/log, the data
// directories below /var/lib/nivra and /usr/share/nivra) and the installed
// firmware's version file (this build's version, kept when there is one).
// Plain files stand for the attributes; the power button rests at "1".
// Existing files are reset, the buzzer record is kept. False on any error.
bool setUpFakeRoot(const QString& root);

} // namespace nivra_sim
