/*
 * Pins the payload size of each message id from 0 to 41 against a hand-written list, so that a
 * changed, moved or missing table entry shows up here.
 */
#include "kova/kovamessages.h"

#include <gtest/gtest.h>

#include <iterator>

TEST(KovaMessages, PayloadSizeTable)
{
    // The parser accepts a frame only if its total length is the table's size plus 14, so a wrong
    // entry makes it reject good frames of that id. Checking the element count first, with an
    // ASSERT, also keeps the lookups below inside the table.
    ASSERT_EQ(std::size(kova::KOVA_MESSAGE_DATA_SIZE), 42u);
    // Each row names its id instead of relying on its position, so a shifted enumerator is caught
    // as well as a changed size.
    const struct {
        int id;
        int size;
    } cases[] = {{0, 0},
                 {kova::KOVA_MSG_EVT_LIVE_DATA, 232},
                 {2, 1},
                 {3, 1},
                 {kova::KOVA_MSG_EVT_SESSION_TREND_DATA, 676},
                 {kova::KOVA_MSG_EVT_SESSION_DEMAND_DATA, 100},
                 {6, 1},
                 {kova::KOVA_MSG_EVT_PROBE_CHANGED, 176},
                 {kova::KOVA_MSG_REQ_GET_STATUS, 0},
                 {kova::KOVA_MSG_RES_GET_STATUS, 96},
                 {kova::KOVA_MSG_REQ_GET_CONFIG, 0},
                 {kova::KOVA_MSG_RES_GET_CONFIG, 136},
                 {kova::KOVA_MSG_REQ_SET_CONFIG, 136},
                 {kova::KOVA_MSG_RES_SET_CONFIG, 136},
                 {kova::KOVA_MSG_REQ_GET_DATE_TIME, 0},
                 {kova::KOVA_MSG_RES_GET_DATE_TIME, 8},
                 {kova::KOVA_MSG_REQ_SET_DATE_TIME, 8},
                 {kova::KOVA_MSG_RES_SET_DATE_TIME, 8},
                 {kova::KOVA_MSG_REQ_GET_LIVE_DATA, 0},
                 {kova::KOVA_MSG_RES_GET_LIVE_DATA, 232},
                 {20, 0},
                 {21, 1},
                 {22, 0},
                 {23, 1},
                 {kova::KOVA_MSG_REQ_GET_SESSION_TREND_DATA, 0},
                 {kova::KOVA_MSG_RES_GET_SESSION_TREND_DATA, 676},
                 {kova::KOVA_MSG_REQ_GET_SESSION_DEMAND_DATA, 0},
                 {kova::KOVA_MSG_RES_GET_SESSION_DEMAND_DATA, 100},
                 {28, 0},
                 {29, 1},
                 {kova::KOVA_MSG_REQ_GET_PROBE_INFO, 0},
                 {kova::KOVA_MSG_RES_GET_PROBE_INFO, 176},
                 {kova::KOVA_MSG_REQ_GET_DEVICE_INFO, 0},
                 {kova::KOVA_MSG_RES_GET_DEVICE_INFO, 36},
                 {kova::KOVA_MSG_REQ_SET_DEVICE_INFO, 32},
                 {kova::KOVA_MSG_RES_SET_DEVICE_INFO, 4},
                 {kova::KOVA_MSG_REQ_GET_CALIBRATION_FACTORS, 4},
                 {kova::KOVA_MSG_RES_GET_CALIBRATION_FACTORS, 228},
                 {kova::KOVA_MSG_REQ_SET_CALIBRATION_FACTORS, 228},
                 {kova::KOVA_MSG_RES_SET_CALIBRATION_FACTORS, 4},
                 {kova::KOVA_MSG_REQ_GET_CONNECTION_VERIFICATION, 4},
                 {kova::KOVA_MSG_RES_GET_CONNECTION_VERIFICATION, 28}};
    // One row per table entry: a new message id needs a new row here and a new count in both
    // checks.
    ASSERT_EQ(std::size(cases), 42u);
    for (const auto& c : cases)
        EXPECT_EQ(kova::KOVA_MESSAGE_DATA_SIZE[c.id], c.size) << "id " << c.id;
}
