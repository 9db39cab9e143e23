/*
 * Drives the display's PWM channel by writing sysfs attributes and keeps the last requested level
 * in m_state. The key and battery handlers decide from m_state and never read the hardware back,
 * so it records the request, not the result. The channel has two controls: duty_ns selects full or
 * dimmed, run switches the output on or off. Battery records are either passed in or fetched
 * through the lookup, which also picks the level when the key wakes a dark display.
 */
#include "system/backlightbutton.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace nivra_system {

const char* const BacklightButton::PWM_EXPORT_PATH_NAME = "/sys/class/pwm/tmpa9xx-pwm:1/export";
const char* const BacklightButton::PWM_POLARITY_PATH_NAME = "/sys/class/pwm/tmpa9xx-pwm:1/polarity";
const char* const BacklightButton::PWM_PERIOD_NS_PATH_NAME = "/sys/class/pwm/tmpa9xx-pwm:1/period_ns";
const char* const BacklightButton::PWM_DUTY_NS_PATH_NAME = "/sys/class/pwm/tmpa9xx-pwm:1/duty_ns";
const char* const BacklightButton::PWM_RUN_PATH_NAME = "/sys/class/pwm/tmpa9xx-pwm:1/run";
const char* const BacklightButton::PWM_PERIOD_NS_VALUE = "21312";
const char* const BacklightButton::PWM_DUTY_NS_VALUE_FULL = "21312";
// 6400 of 21312 ns is a duty of about 30 percent. The full value equals the period, so the two
// have to change together.
const char* const BacklightButton::PWM_DUTY_NS_VALUE_DIMMED = "6400";

namespace {

// Numbers go without their terminating zero, switch values with it. The
// write result is not examined: a backlight that cannot be set is not worth
// more than the log line of the open. O_TRUNC is what a shell redirection
// uses on these attributes; it keeps a stand-in file equal to the last write.
void writeAttribute(const char* path, const char* value, size_t size, const char* failureText)
{
    const int fd = ::open(nivra::sysPath(path).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        // Taken before logging, because later library calls may change errno.
        const int error = errno;
        NLOG_ERROR(nivra::loggers::NIVRA_SYSTEM, failureText << "ERRNO : " << error);
        return;
    }
    const ssize_t written = ::write(fd, value, size);
    (void)written;
    ::close(fd);
}

void writeNumber(const char* path, const char* value, const char* failureText)
{
    writeAttribute(path, value, std::strlen(value), failureText);
}

// The added byte is the terminating zero: "1" goes out as two bytes, while writeNumber() sends
// "21312" as five.
void writeSwitch(const char* path, const char* value, const char* failureText)
{
    writeAttribute(path, value, std::strlen(value) + 1, failureText);
}

const char* const DUTY_FAILURE = "PWM cannot open duty_ns -> ";
const char* const RUN_FAILURE = "PWM cannot open run -> ";

} // namespace

// Starting from external power matches the full level set by displayBacklightInit(): a first
// record on battery dims, a first one on external power changes nothing.
BacklightButton::BacklightButton()
    : QObject(nullptr)
    , m_state(STATE_NOT_INITIALISED)
    , m_lastExternalPower(true)
{
}

BacklightButton::~BacklightButton() = default;

void BacklightButton::displayBacklightInit()
{
    // The export comes before the channel's other attributes, and run comes last, so that the
    // output starts with polarity, period and duty already written.
    writeSwitch(PWM_EXPORT_PATH_NAME, "1", "PWM cannot be initialized -> ");
    writeSwitch(PWM_POLARITY_PATH_NAME, "1", "Polarity cannot be initialized -> ");
    writeNumber(PWM_PERIOD_NS_PATH_NAME, PWM_PERIOD_NS_VALUE, "PWM cannot open period_ns -> ");
    writeNumber(PWM_DUTY_NS_PATH_NAME, PWM_DUTY_NS_VALUE_FULL, DUTY_FAILURE);
    displayBacklightOn();
}

void BacklightButton::displayBacklightFull()
{
    writeNumber(PWM_DUTY_NS_PATH_NAME, PWM_DUTY_NS_VALUE_FULL, DUTY_FAILURE);
    m_state = STATE_FULL;
}

void BacklightButton::displayBacklightDimmed()
{
    writeNumber(PWM_DUTY_NS_PATH_NAME, PWM_DUTY_NS_VALUE_DIMMED, DUTY_FAILURE);
    m_state = STATE_DIMMED;
}

void BacklightButton::displayBacklightOff()
{
    writeSwitch(PWM_RUN_PATH_NAME, "0", RUN_FAILURE);
    m_state = STATE_OFF;
}

// Leaves duty_ns alone yet records STATE_FULL, so both callers here pair it with a duty write:
// init before it, the key handler after it.
void BacklightButton::displayBacklightOn()
{
    writeSwitch(PWM_RUN_PATH_NAME, "1", RUN_FAILURE);
    m_state = STATE_FULL;
}

bool BacklightButton::isBacklightOff() const
{
    return m_state == STATE_OFF;
}

void BacklightButton::setBatteryStatusLookup(BatteryStatusLookup lookup)
{
    m_lookup = std::move(lookup);
}

void BacklightButton::toggleBacklight()
{
    switch (m_state) {
    case STATE_FULL:
        displayBacklightDimmed();
        break;
    case STATE_DIMMED:
        displayBacklightFull();
        break;
    case STATE_OFF: {
        // Without a battery-status buffer the backlight stays off.
        BATTERY_STATUS status;
        if (!m_lookup || !m_lookup(status))
            break;
        // The level has to follow this call, which sets STATE_FULL; on battery the state then ends
        // as STATE_DIMMED.
        displayBacklightOn();
        if (status.onExternalPower)
            displayBacklightFull();
        else
            displayBacklightDimmed();
        break;
    }
    default:
        break;
    }
}

void BacklightButton::onBatteryStatusChanged()
{
    BATTERY_STATUS status;
    if (!m_lookup || !m_lookup(status))
        return;
    onBatteryStatusChanged(status);
}

void BacklightButton::onBatteryStatusChanged(const BATTERY_STATUS& status)
{
    // A change of power source must not light a display that was switched off.
    if (m_state == STATE_OFF)
        return;
    const bool external = status.onExternalPower != 0;
    // Acts on a change of source only. A level chosen with the key therefore survives repeated
    // records from the same source.
    if (external == m_lastExternalPower)
        return;
    m_lastExternalPower = external;
    if (external)
        displayBacklightFull();
    else
        displayBacklightDimmed();
}

} // namespace nivra_system
