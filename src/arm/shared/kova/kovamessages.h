#pragma once

// Message identifiers of the serial link to the DSP board and the payload
// size that each one carries.

#include <cstdint>

namespace kova {

// 1 to 7 events from the DSP, even 8 to 40 requests, odd 9 to 41 the DSP's
// responses (request + 1). The identifiers without a name are not used.
enum KOVA_MSG : int32_t {
    KOVA_MSG_EVT_LIVE_DATA = 1,
    KOVA_MSG_EVT_SESSION_TREND_DATA = 4,
    KOVA_MSG_EVT_SESSION_DEMAND_DATA = 5,
    KOVA_MSG_EVT_PROBE_CHANGED = 7,
    KOVA_MSG_REQ_GET_STATUS = 8,
    KOVA_MSG_RES_GET_STATUS = 9,
    KOVA_MSG_REQ_GET_CONFIG = 10,
    KOVA_MSG_RES_GET_CONFIG = 11,
    KOVA_MSG_REQ_SET_CONFIG = 12,
    KOVA_MSG_RES_SET_CONFIG = 13,
    KOVA_MSG_REQ_GET_DATE_TIME = 14,
    KOVA_MSG_RES_GET_DATE_TIME = 15,
    KOVA_MSG_REQ_SET_DATE_TIME = 16,
    KOVA_MSG_RES_SET_DATE_TIME = 17,
    KOVA_MSG_REQ_GET_LIVE_DATA = 18,
    KOVA_MSG_RES_GET_LIVE_DATA = 19,
    KOVA_MSG_REQ_GET_SESSION_TREND_DATA = 24,
    KOVA_MSG_RES_GET_SESSION_TREND_DATA = 25,
    KOVA_MSG_REQ_GET_SESSION_DEMAND_DATA = 26,
    KOVA_MSG_RES_GET_SESSION_DEMAND_DATA = 27,
    KOVA_MSG_REQ_GET_PROBE_INFO = 30,
    KOVA_MSG_RES_GET_PROBE_INFO = 31,
    KOVA_MSG_REQ_GET_DEVICE_INFO = 32,
    KOVA_MSG_RES_GET_DEVICE_INFO = 33,
    KOVA_MSG_REQ_SET_DEVICE_INFO = 34,
    KOVA_MSG_RES_SET_DEVICE_INFO = 35,
    KOVA_MSG_REQ_GET_CALIBRATION_FACTORS = 36,
    KOVA_MSG_RES_GET_CALIBRATION_FACTORS = 37,
    KOVA_MSG_REQ_SET_CALIBRATION_FACTORS = 38,
    KOVA_MSG_RES_SET_CALIBRATION_FACTORS = 39,
    KOVA_MSG_REQ_GET_CONNECTION_VERIFICATION = 40,
    KOVA_MSG_RES_GET_CONNECTION_VERIFICATION = 41,
};

constexpr int KOVA_MSG_FIRST = 1;
constexpr int KOVA_MSG_LAST = 41;
constexpr int KOVA_MESSAGE_COUNT = KOVA_MSG_LAST + 1;

// Payload size in bytes by identifier; entry 0 is unused.
extern const uint16_t KOVA_MESSAGE_DATA_SIZE[KOVA_MESSAGE_COUNT];

// Kind of a message by identifier: entry i - 1 belongs to identifier i.
enum KOVA_MESSAGE_KIND_VALUE : uint8_t {
    KOVA_KIND_NONE = 0,
    KOVA_KIND_EVENT = 1,
    KOVA_KIND_REQUEST = 2,
    KOVA_KIND_RESPONSE = 3,
};
extern const uint8_t KOVA_MESSAGE_KIND[KOVA_MSG_LAST];

// Chosen by the sender of a request and copied into the DSP's response.
typedef uint32_t kova_transaction_id_jt;

// State of a current probe (16-bit field of each probe entry).
enum PROBE_STATUS : int32_t {
    PROBE_STATUS_NONE = 0,
    PROBE_STATUS_NOT_CONNECTED = 1,
    PROBE_STATUS_RECONNECTED = 2,
    PROBE_STATUS_CONNECTED = 3,
    PROBE_STATUS_UKNOWN_PROBE = 4,
};

// Kind of current input (signed 16-bit field of each probe entry).
enum INPUT_TYPE : int32_t {
    INPUT_TYPE_NONE = -2,
    INPUT_TYPE_AUTO = -1,
    INPUT_TYPE_CLAMP = 0,
    INPUT_TYPE_FLEXI = 1,
};

// Fixed texts for logs: "KOVA_???", "PROBE_STATUS_???" and "INPUT_TYPE_???"
// for values outside the sets.
const char* toString(KOVA_MSG id);
const char* toString(PROBE_STATUS status);
const char* toString(INPUT_TYPE type);

} // namespace kova
