#pragma once

#include <cstdint>

namespace ipc {

// Identifier of every message between the programs: the first 32-bit word
// of a message on the wire and the 4-byte topic of an event subscription.
enum IPC_MSG : int32_t {
    IPC_MSG_NONE = 0,
    // Requests, answered under the same identifier.
    IPC_MSG_GET_DSP_STATUS = 1,
    IPC_MSG_GET_DSP_CONFIG = 2,
    IPC_MSG_SET_DSP_CONFIG = 3,
    IPC_MSG_GET_DSP_DATE_AND_TIME = 4,
    IPC_MSG_SET_DSP_DATE_AND_TIME = 5,
    IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME = 6,
    IPC_MSG_GET_DSP_PROBE_INFO = 7,
    IPC_MSG_START_PROBE_EMULATION = 8,
    IPC_MSG_STOP_PROBE_EMULATION = 9,
    IPC_MSG_GET_DEVICE_INFO = 10,
    IPC_MSG_SET_DEVICE_INFO = 11,
    IPC_MSG_GET_CALIBRATION_FACTORS = 12,
    IPC_MSG_SET_CALIBRATION_FACTORS = 13,
    IPC_MSG_GET_MEASUREMENT = 14,
    IPC_MSG_START_LOGGING_SESSION = 15,
    IPC_MSG_GET_LOGGING_SESSION_STATUS = 16,
    IPC_MSG_STOP_LOGGING_SESSION = 17,
    IPC_MSG_MODIFY_SESSION_FIELDS = 18,
    IPC_MSG_MODIFY_SESSION_OVERVIEW = 19,
    IPC_MSG_SET_SESSION_CONFIG = 20,
    IPC_MSG_REMOVE_SESSIONS = 21,
    IPC_MSG_GET_BATTERY_STATUS = 22,
    IPC_MSG_GET_INSTRUMENT_CONFIG = 23,
    IPC_MSG_SET_INSTRUMENT_CONFIG = 24,
    IPC_MSG_RESET_STATE = 25,
    IPC_MSG_RESET_TO_FACTORY = 26,
    IPC_MSG_EMULATE_KEY = 27,
    IPC_MSG_EMULATE_TOUCH = 28,
    IPC_MSG_EMULATE_MESSAGE_BOX = 29,
    IPC_MSG_GET_SCREEN_SHOT = 30,
    IPC_MSG_MAKE_SCREEN_SHOT = 31,
    IPC_MSG_GET_FW_INFO = 32,
    IPC_MSG_INSTALL_FW = 33,
    IPC_MSG_TOUCH_SCREEN_CALIBRATION = 34,
    IPC_MSG_GET_TOUCH_SCREEN_CALIBRATION_DATA = 35,
    IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION = 36,
    IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY = 37,
    IPC_MSG_UNLOCK_USER_INTERFACE = 38,
    IPC_MSG_LOCK_DEVICE = 39,
    IPC_MSG_COPY_SESSIONS = 40,
    IPC_MSG_COPY_ALL_SCREENSHOTS = 41,
    IPC_MSG_COPY_EVERYTHING = 42,
    IPC_MSG_COPY_INTERNAL_DATA = 43,
    IPC_MSG_GET_CONNECTION_VERIFICATION = 44,
    IPC_MSG_GET_NETWORK_INTERFACE_STATUS = 45,
    IPC_MSG_DO_POWER_DOWN = 46,
    // Events, published under their identifier.
    IPC_MSG_EVENT_LIVE_DATA = 47,
    IPC_MSG_EVENT_DEMAND_DATA = 48,
    IPC_MSG_EVENT_TREND_DATA = 49,
    IPC_MSG_EVENT_SESSION_STATUS_CHANGED = 50,
    IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED = 51,
    IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED = 52,
    IPC_MSG_EVENT_CURRENT_PROBE_CHANGED = 53,
    IPC_MSG_EVENT_DSP_CONFIG_CHANGED = 54,
    IPC_MSG_EVENT_DSP_NOT_RESPONDING = 55,
    IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID = 56,
    IPC_MSG_EVENT_DEVICE_INFO_CHANGED = 57,
    IPC_MSG_EVENT_CALIBRATION_FACTORS_CHANGED = 58,
    IPC_MSG_EVENT_BATTERY_LOW = 59,
    IPC_MSG_EVENT_POWER_DOWN = 60,
    IPC_MSG_EVENT_WANT_POWER_DOWN = 61,
    IPC_MSG_EVENT_BATTERY_STATUS_CHANGED = 62,
    IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED = 63,
    IPC_MSG_EVENT_USB_STORAGE_CONNECTED = 64,
    IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS = 65,
    IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE = 66,
    IPC_MSG_EVENT_DISK_FULL = 67,
    IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS = 68,
    IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED = 69,
    IPC_MSG_GUARD = 70,
};

// The identifier's fixed text; "IPC_MSG_???" for anything outside the set.
const char* toString(IPC_MSG id);

// Payload sizes of the identifiers whose payload is the raw image of one
// fixed structure; -1 where the payload is serialised, empty or owned by
// the serving program. A received message of such an identifier with any
// other size is never acted on.
int fixedRequestPayloadSize(IPC_MSG id);
// The most a request of this identifier may carry: its fixed size, 0 where
// it carries nothing, MAX_VARIABLE_REQUEST_PAYLOAD for data-stream images
// (a session record, a list of session names) and payloads the serving
// program defines. A larger request is never queued.
constexpr int MAX_VARIABLE_REQUEST_PAYLOAD = 64 * 1024;
int maximumRequestPayloadSize(IPC_MSG id);
int fixedEventPayloadSize(IPC_MSG id);

} // namespace ipc
