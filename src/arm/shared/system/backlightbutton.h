#pragma once

#include "records/batterystatus.h"
#include "shared/singleton.h"

#include <QObject>

#include <functional>

namespace nivra_system {

// The display backlight through the SoC's PWM channel in sysfs: full,
// dimmed, off and on, the backlight key, and following the power source
// (full on external power, dimmed on battery). Used from the event-loop
// thread of its process only.
class BacklightButton : public QObject, public shared::SingletonT<BacklightButton>
{
    Q_OBJECT

public:
    enum State { STATE_NOT_INITIALISED = 0, STATE_FULL = 1, STATE_DIMMED = 2, STATE_OFF = 3 };

    static const char* const PWM_EXPORT_PATH_NAME;
    static const char* const PWM_POLARITY_PATH_NAME;
    static const char* const PWM_PERIOD_NS_PATH_NAME;
    static const char* const PWM_DUTY_NS_PATH_NAME;
    static const char* const PWM_RUN_PATH_NAME;
    static const char* const PWM_PERIOD_NS_VALUE;
    static const char* const PWM_DUTY_NS_VALUE_FULL;
    static const char* const PWM_DUTY_NS_VALUE_DIMMED;

    // Copies the process's buffered battery record into its argument; false
    // when the process has no battery-status buffer. Programs set it (and
    // follow the buffer's updates) through model::BatteryBacklightLink.
    using BatteryStatusLookup = std::function<bool(BATTERY_STATUS&)>;

    BacklightButton();
    ~BacklightButton() override;

    void displayBacklightInit();
    void displayBacklightFull();
    void displayBacklightDimmed();
    void displayBacklightOff();
    void displayBacklightOn();
    bool isBacklightOff() const;
    void toggleBacklight();
    void onBatteryStatusChanged();
    // The same with a record in hand (as a buffer's update delivers it).
    void onBatteryStatusChanged(const BATTERY_STATUS& status);

    void setBatteryStatusLookup(BatteryStatusLookup lookup);
    int state() const { return m_state; }

private:
    int m_state;
    bool m_lastExternalPower;
    BatteryStatusLookup m_lookup;
};

} // namespace nivra_system
