#pragma once

namespace nivra_system {
class BacklightButton;
}

namespace model {

// Makes a backlight follow the process's battery-status buffer: the key
// that wakes a dark display reads the buffered power source, and every
// update of the buffer is handed to the backlight as a possible change of
// the power source. Every program that drives the backlight calls attach
// once, after it has created its battery-status buffer.
class BatteryBacklightLink
{
public:
    // False (with a log line) when the process has no battery-status buffer
    // yet: the key then still finds the buffer once it exists, but updates
    // are not followed.
    static bool attach(nivra_system::BacklightButton& backlight);
};

} // namespace model
