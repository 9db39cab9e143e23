#pragma once

#include <cstddef>
#include <cstdint>

namespace nivra_system {

// The battery record that the power service fills from the battery's
// power-supply class and sends raw, in host byte order.
struct BATTERY_STATUS
{
    uint8_t present; // non-zero while a battery is fitted
    uint8_t onExternalPower; // non-zero while running on external power
    char status[32]; // the power-supply class's status text, NUL-ended
    uint8_t padding[2];
    int32_t capacityPercent; // %
    char batteryType[32]; // the power-supply class's type text, NUL-ended
    int32_t current; // uA, negative while discharging
    int32_t voltage; // uV
    int32_t temperature; // 0.1 degree Celsius
    int32_t chargeState; // 0 charging, 1 discharging, 2 full, 3 idle, 4 unknown
};

static_assert(sizeof(BATTERY_STATUS) == 88, "BATTERY_STATUS is 88 bytes");
static_assert(offsetof(BATTERY_STATUS, onExternalPower) == 1, "BATTERY_STATUS layout");
static_assert(offsetof(BATTERY_STATUS, status) == 2, "BATTERY_STATUS layout");
static_assert(offsetof(BATTERY_STATUS, capacityPercent) == 36, "BATTERY_STATUS layout");
static_assert(offsetof(BATTERY_STATUS, batteryType) == 40, "BATTERY_STATUS layout");
static_assert(offsetof(BATTERY_STATUS, current) == 72, "BATTERY_STATUS layout");
static_assert(offsetof(BATTERY_STATUS, voltage) == 76, "BATTERY_STATUS layout");
static_assert(offsetof(BATTERY_STATUS, temperature) == 80, "BATTERY_STATUS layout");
static_assert(offsetof(BATTERY_STATUS, chargeState) == 84, "BATTERY_STATUS layout");

// A full battery on its own power, until the power service reports.
constexpr BATTERY_STATUS makeDefaultBatteryStatus()
{
    BATTERY_STATUS status{};
    status.capacityPercent = 100;
    status.chargeState = 2;
    return status;
}

inline constexpr BATTERY_STATUS DEFAULT_BATTERY_STATUS = makeDefaultBatteryStatus();

} // namespace nivra_system
