#include "ipc/ipcmsg.h"

#include "hal/batterystatus.h"
#include "ipc/emulateevent.h"
#include "ipc/filecopyprogress.h"
#include "ipc/fwinfo.h"
#include "ipc/lockdevice.h"
#include "ipc/usbavailableactions.h"
#include "kova/kovastructures.h"
#include "system/instrumentconfig.h"

namespace ipc {

namespace {

template <class Record>
constexpr int recordSize()
{
    return static_cast<int>(sizeof(Record));
}

// One text per identifier, indexed by its value.
const char* const IPC_MSG_NAMES[] = {
    "IPC_MSG_NONE",
    "IPC_MSG_GET_DSP_STATUS",
    "IPC_MSG_GET_DSP_CONFIG",
    "IPC_MSG_SET_DSP_CONFIG",
    "IPC_MSG_GET_DSP_DATE_AND_TIME",
    "IPC_MSG_SET_DSP_DATE_AND_TIME",
    "IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME",
    "IPC_MSG_GET_DSP_PROBE_INFO",
    "IPC_MSG_START_PROBE_EMULATION",
    "IPC_MSG_STOP_PROBE_EMULATION",
    "IPC_MSG_GET_DEVICE_INFO",
    "IPC_MSG_SET_DEVICE_INFO",
    "IPC_MSG_GET_CALIBRATION_FACTORS",
    "IPC_MSG_SET_CALIBRATION_FACTORS",
    "IPC_MSG_GET_MEASUREMENT",
    "IPC_MSG_START_LOGGING_SESSION",
    "IPC_MSG_GET_LOGGING_SESSION_STATUS",
    "IPC_MSG_STOP_LOGGING_SESSION",
    "IPC_MSG_MODIFY_SESSION_FIELDS:",
    "IPC_MSG_MODIFY_SESSION_OVERVIEW:",
    "IPC_MSG_SET_SESSION_CONFIG",
    "IPC_MSG_REMOVE_SESSIONS",
    "IPC_MSG_GET_BATTERY_STATUS",
    "IPC_MSG_GET_INSTRUMENT_CONFIG",
    "IPC_MSG_SET_INSTRUMENT_CONFIG",
    "IPC_MSG_RESET_STATE",
    "IPC_MSG_RESET_TO_FACTORY",
    "IPC_MSG_EMULATE_KEY",
    "IPC_MSG_EMULATE_TOUCH",
    "IPC_MSG_EMULATE_MESSAGE_BOX",
    "IPC_MSG_GET_SCREEN_SHOT",
    "IPC_MSG_MAKE_SCREEN_SHOT",
    "IPC_MSG_GET_FW_INFO",
    "IPC_MSG_INSTALL_FW",
    "IPC_MSG_TOUCH_SCREEN_CALIBRATION",
    "IPC_MSG_GET_TOUCH_SCREEN_CALIBRATION_DATA",
    "IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION",
    "IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY",
    "IPC_MSG_UNLOCK_USER_INTERFACE",
    "IPC_MSG_LOCK_DEVICE",
    "IPC_MSG_COPY_SESSIONS",
    "IPC_MSG_COPY_ALL_SCREENSHOTS",
    "IPC_MSG_COPY_EVERYTHING",
    "IPC_MSG_COPY_INTERNAL_DATA",
    "IPC_MSG_GET_CONNECTION_VERIFICATION",
    "IPC_MSG_GET_NETWORK_INTERFACE_STATUS",
    "IPC_MSG_DO_POWER_DOWN",
    "IPC_MSG_EVENT_LIVE_DATA",
    "IPC_MSG_EVENT_DEMAND_DATA",
    "IPC_MSG_EVENT_TREND_DATA",
    "IPC_MSG_EVENT_SESSION_STATUS_CHANGED",
    "IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED",
    "IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED",
    "IPC_MSG_EVENT_CURRENT_PROBE_CHANGED",
    "IPC_MSG_EVENT_DSP_CONFIG_CHANGED",
    "IPC_MSG_EVENT_DSP_NOT_RESPONDING",
    "IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID",
    "IPC_MSG_EVENT_DEVICE_INFO_CHANGED",
    "IPC_MSG_EVENT_CALIBRATION_FACTORS_CHANGED",
    "IPC_MSG_EVENT_BATTERY_LOW",
    "IPC_MSG_EVENT_POWER_DOWN",
    "IPC_MSG_EVENT_WANT_POWER_DOWN",
    "IPC_MSG_EVENT_BATTERY_STATUS_CHANGED",
    "IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED",
    "IPC_MSG_EVENT_USB_STORAGE_CONNECTED",
    "IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS",
    "IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE",
    "IPC_MSG_EVENT_DISK_FULL",
    "IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS",
    "IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED",
    "IPC_MSG_GUARD",
};
static_assert(sizeof(IPC_MSG_NAMES) / sizeof(IPC_MSG_NAMES[0]) == IPC_MSG_GUARD + 1,
              "one text per identifier");

} // namespace

const char* toString(IPC_MSG id)
{
    const uint32_t index = static_cast<uint32_t>(id);
    if (index <= static_cast<uint32_t>(IPC_MSG_GUARD))
        return IPC_MSG_NAMES[index];
    return "IPC_MSG_???";
}

// Request payloads (the structures the serving programs read).
int fixedRequestPayloadSize(IPC_MSG id)
{
    switch (id) {
    case IPC_MSG_SET_DSP_CONFIG:
        return recordSize<KOVA_DSP_CONFIG>();
    case IPC_MSG_SET_DSP_DATE_AND_TIME:
        return recordSize<KOVA_DATE_TIME>();
    case IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME:
        return recordSize<KOVA_DATE_TIME>();
    case IPC_MSG_SET_DEVICE_INFO:
        return recordSize<KOVA_REQ_SET_DEVICE_INFO>();
    case IPC_MSG_GET_CALIBRATION_FACTORS:
        return recordSize<KOVA_REQ_GET_CALIBRATION_FACTORS>();
    case IPC_MSG_SET_CALIBRATION_FACTORS:
        return recordSize<KOVA_REQ_SET_CALIBRATION_FACTORS>();
    case IPC_MSG_SET_INSTRUMENT_CONFIG:
        return recordSize<nivra_system::INSTRUMENT_CONFIG>();
    case IPC_MSG_EMULATE_KEY:
        return recordSize<EMULATE_KEY_EVENT>();
    case IPC_MSG_EMULATE_TOUCH:
        return recordSize<EMULATE_TOUCH_EVENT>();
    case IPC_MSG_EMULATE_MESSAGE_BOX:
        return recordSize<int32_t>();
    case IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY:
        return recordSize<FILE_COPY_PROGRESS>();
    case IPC_MSG_LOCK_DEVICE:
        return recordSize<LOCK_DEVICE>();
    case IPC_MSG_GET_CONNECTION_VERIFICATION:
        return recordSize<KOVA_REQ_GET_CONNECTION_VERIFICATION>();
    case IPC_MSG_INSTALL_FW:
        return int(sizeof(FW_INFO::newVersion)); // the version text, NUL-ended or filling the field
    default:
        return -1;
    }
}

int maximumRequestPayloadSize(IPC_MSG id)
{
    const int fixed = fixedRequestPayloadSize(id);
    if (fixed >= 0)
        return fixed;
    switch (id) {
    case IPC_MSG_START_LOGGING_SESSION:
    case IPC_MSG_STOP_LOGGING_SESSION:
    case IPC_MSG_MODIFY_SESSION_FIELDS:
    case IPC_MSG_MODIFY_SESSION_OVERVIEW:
    case IPC_MSG_SET_SESSION_CONFIG:
    case IPC_MSG_REMOVE_SESSIONS:
    case IPC_MSG_INSTALL_FW:
    case IPC_MSG_COPY_SESSIONS:
    case IPC_MSG_COPY_ALL_SCREENSHOTS:
    case IPC_MSG_COPY_EVERYTHING:
    case IPC_MSG_COPY_INTERNAL_DATA:
        return MAX_VARIABLE_REQUEST_PAYLOAD;
    default:
        // Every other request carries nothing.
        return 0;
    }
}

// Event payloads (the structures the publishers write).
int fixedEventPayloadSize(IPC_MSG id)
{
    switch (id) {
    case IPC_MSG_EVENT_LIVE_DATA:
        return recordSize<KOVA_METERS_ENERGY>();
    case IPC_MSG_EVENT_DEMAND_DATA:
        return recordSize<KOVA_DEMAND_ENERGY>();
    case IPC_MSG_EVENT_TREND_DATA:
        return recordSize<KOVA_TREND_ENERGY>();
    case IPC_MSG_EVENT_CURRENT_PROBE_CHANGED:
        return recordSize<KOVA_DSP_PROBE_CONFIG>();
    case IPC_MSG_EVENT_DSP_CONFIG_CHANGED:
        return recordSize<KOVA_DSP_CONFIG>();
    case IPC_MSG_EVENT_DEVICE_INFO_CHANGED:
        return recordSize<KOVA_RES_SET_DEVICE_INFO>();
    case IPC_MSG_EVENT_CALIBRATION_FACTORS_CHANGED:
        return recordSize<KOVA_RES_SET_CALIBRATION_FACTORS>();
    case IPC_MSG_EVENT_BATTERY_STATUS_CHANGED:
        return recordSize<nivra_system::BATTERY_STATUS>();
    case IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED:
        return recordSize<nivra_system::INSTRUMENT_CONFIG>();
    case IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS:
        return recordSize<USB_AVAILABLE_ACTIONS>();
    default:
        return -1;
    }
}

} // namespace ipc
