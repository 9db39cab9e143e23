/*
 * Holds the data size of each link message and turns link message identifiers, probe states and
 * input types into fixed texts. The size table and the name table run in parallel, both with
 * KOVA_MESSAGE_DATA_SIZE_COUNT entries. The text functions accept values outside their sets and
 * answer those with a placeholder, never null.
 */
#include "kovamsg.h"

// Position is the message identifier, so an entry inserted or removed shifts all later ones and
// must be matched in KOVA_MSG_NAMES. Entries 1 and 19, the live data event and response, are both
// 232.
const uint16_t KOVA_MESSAGE_DATA_SIZE[KOVA_MESSAGE_DATA_SIZE_COUNT] = {
    0, 232, 1, 1, 676, 100, 1, 176, 0, 96, 0, 136, 136, 136, 0, 8, 8, 8, 0, 232, 0, 1, 0, 1, 0, 676, 0, 100, 0, 1, 0, 176, 0, 36, 32, 4, 4, 228, 228, 4, 4, 28};

namespace {

// Texts of the named link identifiers; the unnamed ones are null.
const char* const KOVA_MSG_NAMES[KOVA_MESSAGE_DATA_SIZE_COUNT] = {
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
    // Unsigned, so a negative identifier becomes a huge index and fails the single bound check
    // below.
    const uint32_t index = static_cast<uint32_t>(id);
    // The bound is tested first, as the table may only be read below it; unnamed entries such as
    // 20 are null and fall through.
    if (index < KOVA_MESSAGE_DATA_SIZE_COUNT && KOVA_MSG_NAMES[index])
        return KOVA_MSG_NAMES[index];
    return "KOVA_???";
}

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

const char* toString(INPUT_TYPE type)
{
    switch (static_cast<uint32_t>(type)) {
    case 0:
        return "INPUT_TYPE_CLAMP";
    case 1:
        return "INPUT_TYPE_FLEXI";
    // The switch runs on the unsigned value, so the negative types are cast likewise: -2 is
    // matched as 4294967294.
    case static_cast<uint32_t>(-2):
        return "INPUT_TYPE_NONE";
    case static_cast<uint32_t>(-1):
        return "INPUT_TYPE_AUTO";
    default:
        return "INPUT_TYPE_???";
    }
}
