/*
 * Gives the serial link's message identifiers their payload sizes, kinds and log texts through
 * constant lookup tables, and turns probe states and input types into log texts. The size and name
 * tables are indexed by the identifier itself and have 42 entries, while the kind table starts at
 * identifier 1 and has 41. A new identifier therefore has to reach the enum and all three tables
 * together. Nothing here changes at run time, so no call depends on an earlier one.
 */
#include "kova/kovamessages.h"

#include "kova/kovastructures.h"

namespace kova {

// The position of an entry is its identifier, so a dropped line would shift the sizes after it and
// leave a silent zero at the end. Record sizes come from sizeof and follow the structures: request
// 36 carries 4 bytes, its response 37 carries 228. Unnamed identifiers have a size too, for
// example 0 for 20 and 1 for 21. The header's extern declaration gives this const array external
// linkage.
const uint16_t KOVA_MESSAGE_DATA_SIZE[KOVA_MESSAGE_COUNT] = {
    0,                                            // 0: unused
    sizeof(KOVA_METERS_ENERGY),                   // 1 live data
    1,                                            // 2
    1,                                            // 3
    sizeof(KOVA_TREND_ENERGY),                    // 4 trend data
    sizeof(KOVA_DEMAND_ENERGY),                   // 5 demand data
    1,                                            // 6
    sizeof(KOVA_DSP_PROBE_CONFIG),                // 7 probe changed
    0,                                            // 8 get status
    sizeof(KOVA_DSP_STATUS),                      // 9
    0,                                            // 10 get config
    sizeof(KOVA_DSP_CONFIG),                      // 11
    sizeof(KOVA_DSP_CONFIG),                      // 12 set config
    sizeof(KOVA_DSP_CONFIG),                      // 13
    0,                                            // 14 get date-time
    sizeof(KOVA_DATE_TIME),                       // 15
    sizeof(KOVA_DATE_TIME),                       // 16 set date-time
    sizeof(KOVA_DATE_TIME),                       // 17
    0,                                            // 18 get live data
    sizeof(KOVA_METERS_ENERGY),                   // 19
    0,                                            // 20
    1,                                            // 21
    0,                                            // 22
    1,                                            // 23
    0,                                            // 24 get trend data
    sizeof(KOVA_TREND_ENERGY),                    // 25
    0,                                            // 26 get demand data
    sizeof(KOVA_DEMAND_ENERGY),                   // 27
    0,                                            // 28
    1,                                            // 29
    0,                                            // 30 get probe info
    sizeof(KOVA_DSP_PROBE_CONFIG),                // 31
    0,                                            // 32 get device info
    sizeof(KOVA_RES_GET_DEVICE_INFO),             // 33
    sizeof(KOVA_REQ_SET_DEVICE_INFO),             // 34 set device info
    sizeof(KOVA_RES_SET_DEVICE_INFO),             // 35
    sizeof(KOVA_REQ_GET_CALIBRATION_FACTORS),     // 36 get calibration factors
    sizeof(KOVA_RES_GET_CALIBRATION_FACTORS),     // 37
    sizeof(KOVA_REQ_SET_CALIBRATION_FACTORS),     // 38 set calibration factors
    sizeof(KOVA_RES_SET_CALIBRATION_FACTORS),     // 39
    sizeof(KOVA_REQ_GET_CONNECTION_VERIFICATION), // 40 get connection verification
    sizeof(KOVA_RES_GET_CONNECTION_VERIFICATION), // 41
};

namespace {

// Texts of the named link identifiers; the unnamed ones are null.
const char* const KOVA_MSG_NAMES[KOVA_MESSAGE_COUNT] = {
    nullptr,
    "KOVA_MSG_EVT_LIVE_DATA",
    nullptr,
    nullptr,
    "KOVA_MSG_EVT_SESSION_TREND_DATA",
    "KOVA_MSG_EVT_SESSION_DEMAND_DATA",
    nullptr,
    "KOVA_MSG_EVT_PROBE_CHANGED",
    "KOVA_MSG_REQ_GET_STATUS",
    "KOVA_MSG_RES_GET_STATUS",
    "KOVA_MSG_REQ_GET_CONFIG",
    "KOVA_MSG_RES_GET_CONFIG",
    "KOVA_MSG_REQ_SET_CONFIG",
    "KOVA_MSG_RES_SET_CONFIG",
    "KOVA_MSG_REQ_GET_DATE_TIME",
    "KOVA_MSG_RES_GET_DATE_TIME",
    "KOVA_MSG_REQ_SET_DATE_TIME",
    "KOVA_MSG_RES_SET_DATE_TIME",
    "KOVA_MSG_REQ_GET_LIVE_DATA",
    "KOVA_MSG_RES_GET_LIVE_DATA",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "KOVA_MSG_REQ_GET_SESSION_TREND_DATA",
    "KOVA_MSG_RES_GET_SESSION_TREND_DATA",
    "KOVA_MSG_REQ_GET_SESSION_DEMAND_DATA",
    "KOVA_MSG_RES_GET_SESSION_DEMAND_DATA",
    nullptr,
    nullptr,
    "KOVA_MSG_REQ_GET_PROBE_INFO",
    "KOVA_MSG_RES_GET_PROBE_INFO",
    "KOVA_MSG_REQ_GET_DEVICE_INFO",
    "KOVA_MSG_RES_GET_DEVICE_INFO",
    "KOVA_MSG_REQ_SET_DEVICE_INFO",
    "KOVA_MSG_RES_SET_DEVICE_INFO",
    "KOVA_MSG_REQ_GET_CALIBRATION_FACTORS",
    "KOVA_MSG_RES_GET_CALIBRATION_FACTORS",
    "KOVA_MSG_REQ_SET_CALIBRATION_FACTORS",
    "KOVA_MSG_RES_SET_CALIBRATION_FACTORS",
    "KOVA_MSG_REQ_GET_CONNECTION_VERIFICATION",
    "KOVA_MSG_RES_GET_CONNECTION_VERIFICATION",
};

} // namespace

const char* toString(KOVA_MSG id)
{
    // The cast turns a negative identifier into a large number, -1 into 4294967295, so the one
    // upper bound below rejects negatives as well.
    const uint32_t index = static_cast<uint32_t>(id);
    // The bound has to come first, because the second test already reads the table.
    if (index < KOVA_MESSAGE_COUNT && KOVA_MSG_NAMES[index])
        return KOVA_MSG_NAMES[index];
    return "KOVA_???";
}

// Works on the plain number, so a value that the enum does not name, such as 5, is still answered,
// by the default branch.
const char* toString(PROBE_STATUS status)
{
    switch (static_cast<uint32_t>(status)) {
    case 0:
        return "PROBE_STATUS_NONE";
    case 1:
        return "PROBE_STATUS_NOT_CONNECTED";
    case 2:
        return "PROBE_STATUS_RECONNECTED";
    case 3:
        return "PROBE_STATUS_CONNECTED";
    case 4:
        return "PROBE_STATUS_UKNOWN_PROBE";
    default:
        return "PROBE_STATUS_???";
    }
}

// The 16-bit probe field must arrive sign-extended: -2 matches INPUT_TYPE_NONE, whereas 65534, the
// same 16 bits read as unsigned, ends in the default branch.
const char* toString(INPUT_TYPE type)
{
    switch (static_cast<uint32_t>(type)) {
    case 0:
        return "INPUT_TYPE_CLAMP";
    case 1:
        return "INPUT_TYPE_FLEXI";
    // The switch compares unsigned values, so the negative constants are cast the same way: -2
    // becomes 4294967294 and -1 becomes 4294967295.
    case static_cast<uint32_t>(-2):
        return "INPUT_TYPE_NONE";
    case static_cast<uint32_t>(-1):
        return "INPUT_TYPE_AUTO";
    default:
        return "INPUT_TYPE_???";
    }
}

// Unlike in the size table, a lookup must subtract one and keep identifier 0 out: identifier 9
// reads entry 8, a response. Unnamed identifiers have a kind as well, so finding one here does not
// show that the identifier is in use.
const uint8_t KOVA_MESSAGE_KIND[KOVA_MSG_LAST] = {
    KOVA_KIND_EVENT, KOVA_KIND_EVENT, KOVA_KIND_EVENT, KOVA_KIND_EVENT, // 1-4
    KOVA_KIND_EVENT, KOVA_KIND_EVENT, KOVA_KIND_EVENT,                  // 5-7
    // 8 to 41: requests on even identifiers, their responses on the next one.
    KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, // 8-11
    KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, // 12-15
    KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, // 16-19
    KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, // 20-23
    KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, // 24-27
    KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, // 28-31
    KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, // 32-35
    KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE, // 36-39
    KOVA_KIND_REQUEST, KOVA_KIND_RESPONSE,                                        // 40-41
};

} // namespace kova
