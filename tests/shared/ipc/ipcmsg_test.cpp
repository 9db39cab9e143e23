// Identifier, identity and endpoint tables and their texts.
#include "ipc/ipcendpoints.h"
#include "ipc/ipcmsg.h"
#include "ipc/ipcorigin.h"
#include "ipc/lockdevice.h"
#include "kova/kovamessages.h"
#include "kova/kovastructures.h"
#include "records/batterystatus.h"
#include "support/temproot.h"
#include "system/instrumentconfig.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

TEST(IpcMsg, TextsOfIdentifiers)
{
    // Texts are compared exactly, so the trailing colon of 18 and 19 is part of them. The guard
    // value 70 has a text of its own; 71 is the first value past it.
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {0, "IPC_MSG_NONE"},
        {1, "IPC_MSG_GET_DSP_STATUS"},
        {17, "IPC_MSG_STOP_LOGGING_SESSION"},
        {18, "IPC_MSG_MODIFY_SESSION_FIELDS:"},
        {19, "IPC_MSG_MODIFY_SESSION_OVERVIEW:"},
        {46, "IPC_MSG_DO_POWER_DOWN"},
        {47, "IPC_MSG_EVENT_LIVE_DATA"},
        {69, "IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED"},
        {70, "IPC_MSG_GUARD"},
        {71, "IPC_MSG_???"},
        {-1, "IPC_MSG_???"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ipc::toString(static_cast<ipc::IPC_MSG>(c.id)), c.text) << c.id;

    // Every identifier has its own text, each its enumerator's name.
    std::set<std::string> texts;
    for (int id = 0; id <= ipc::IPC_MSG_GUARD; ++id) {
        const std::string text = ipc::toString(static_cast<ipc::IPC_MSG>(id));
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the text begins with the prefix.
        EXPECT_EQ(text.rfind("IPC_MSG_", 0), 0u) << id;
        EXPECT_NE(text, "IPC_MSG_???") << id;
        texts.insert(text);
    }
    // Identifiers 0 to 70 are 71 values; a smaller set would mean that two of them share a text.
    EXPECT_EQ(texts.size(), 71u);
}

TEST(IpcMsg, FixedPayloadSizes)
{
    EXPECT_EQ(ipc::fixedRequestPayloadSize(ipc::IPC_MSG_SET_DSP_CONFIG), 136);
    EXPECT_EQ(ipc::fixedRequestPayloadSize(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG), 916);
    EXPECT_EQ(ipc::fixedRequestPayloadSize(ipc::IPC_MSG_LOCK_DEVICE), 72);
    // -1 means that no fixed size applies, not that the payload is empty: a logging session
    // request carries data of varying length.
    EXPECT_EQ(ipc::fixedRequestPayloadSize(ipc::IPC_MSG_START_LOGGING_SESSION), -1);
    EXPECT_EQ(ipc::fixedRequestPayloadSize(ipc::IPC_MSG_GET_DSP_CONFIG), -1);
    EXPECT_EQ(ipc::fixedEventPayloadSize(ipc::IPC_MSG_EVENT_LIVE_DATA), 232);
    EXPECT_EQ(ipc::fixedEventPayloadSize(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED), 88);
    EXPECT_EQ(ipc::fixedEventPayloadSize(ipc::IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS), -1);
}

// Which record each fixed payload is; every identifier not named here has
// no fixed payload in that direction.
TEST(IpcMsg, EachFixedPayloadIsItsRecord)
{
// Takes the size from the record type, so a row follows its record when that changes. The literal
// numbers in FixedPayloadSizes do not, and catch such a change for the identifiers listed there.
#define RECORD(id, Record) {ipc::id, int(sizeof(Record))}
    const std::map<ipc::IPC_MSG, int> requests = {
        RECORD(IPC_MSG_SET_DSP_CONFIG, kova::KOVA_DSP_CONFIG),
        RECORD(IPC_MSG_SET_DSP_DATE_AND_TIME, kova::KOVA_DATE_TIME),
        RECORD(IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, kova::KOVA_DATE_TIME),
        RECORD(IPC_MSG_SET_DEVICE_INFO, kova::KOVA_REQ_SET_DEVICE_INFO),
        RECORD(IPC_MSG_GET_CALIBRATION_FACTORS, kova::KOVA_REQ_GET_CALIBRATION_FACTORS),
        RECORD(IPC_MSG_SET_CALIBRATION_FACTORS, kova::KOVA_REQ_SET_CALIBRATION_FACTORS),
        RECORD(IPC_MSG_SET_INSTRUMENT_CONFIG, nivra_system::INSTRUMENT_CONFIG),
        {ipc::IPC_MSG_EMULATE_KEY, 12},
        {ipc::IPC_MSG_EMULATE_TOUCH, 16},
        RECORD(IPC_MSG_EMULATE_MESSAGE_BOX, int32_t),
        {ipc::IPC_MSG_INSTALL_FW, 64},
        {ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, 280},
        RECORD(IPC_MSG_LOCK_DEVICE, ipc::LOCK_DEVICE),
        RECORD(IPC_MSG_GET_CONNECTION_VERIFICATION, kova::KOVA_REQ_GET_CONNECTION_VERIFICATION),
    };
    // Requests and events are looked up separately even where they carry the same record:
    // KOVA_DSP_CONFIG is the request IPC_MSG_SET_DSP_CONFIG and the event
    // IPC_MSG_EVENT_DSP_CONFIG_CHANGED, and each identifier gives -1 in the other direction.
    const std::map<ipc::IPC_MSG, int> events = {
        RECORD(IPC_MSG_EVENT_LIVE_DATA, kova::KOVA_METERS_ENERGY),
        RECORD(IPC_MSG_EVENT_DEMAND_DATA, kova::KOVA_DEMAND_ENERGY),
        RECORD(IPC_MSG_EVENT_TREND_DATA, kova::KOVA_TREND_ENERGY),
        RECORD(IPC_MSG_EVENT_CURRENT_PROBE_CHANGED, kova::KOVA_DSP_PROBE_CONFIG),
        RECORD(IPC_MSG_EVENT_DSP_CONFIG_CHANGED, kova::KOVA_DSP_CONFIG),
        RECORD(IPC_MSG_EVENT_DEVICE_INFO_CHANGED, kova::KOVA_RES_SET_DEVICE_INFO),
        RECORD(IPC_MSG_EVENT_CALIBRATION_FACTORS_CHANGED, kova::KOVA_RES_SET_CALIBRATION_FACTORS),
        RECORD(IPC_MSG_EVENT_BATTERY_STATUS_CHANGED, nivra_system::BATTERY_STATUS),
        RECORD(IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, nivra_system::INSTRUMENT_CONFIG),
        {ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, 136},
    };
#undef RECORD
    // Runs from one below the first identifier to one past the guard. An identifier that gains a
    // fixed size fails here until it has a row in the matching table.
    for (int value = -1; value <= ipc::IPC_MSG_GUARD + 1; ++value) {
        const auto id = static_cast<ipc::IPC_MSG>(value);
        const auto request = requests.find(id);
        const auto event = events.find(id);
        EXPECT_EQ(ipc::fixedRequestPayloadSize(id), request == requests.end() ? -1 : request->second)
            << ipc::toString(id);
        EXPECT_EQ(ipc::fixedEventPayloadSize(id), event == events.end() ? -1 : event->second) << ipc::toString(id);
    }
}

TEST(KovaMsg, TextsAndSizes)
{
    // Identifiers 2 and 20 lie inside the valid range but have no name, while 42 is the first one
    // past it; all of them give the same text.
    const struct {
        int id;
        const char* text;
    } cases[] = {{1, "KOVA_MSG_EVT_LIVE_DATA"},
                 {41, "KOVA_MSG_RES_GET_CONNECTION_VERIFICATION"},
                 {0, "KOVA_???"},
                 {2, "KOVA_???"},
                 {20, "KOVA_???"},
                 {42, "KOVA_???"},
                 {-1, "KOVA_???"}};
    for (const auto& c : cases)
        EXPECT_STREQ(toString(static_cast<kova::KOVA_MSG>(c.id)), c.text) << c.id;

    // With 42 entries the valid indexes are 0 to 41, so 41 in the next check is the last one.
    EXPECT_EQ(kova::KOVA_MESSAGE_COUNT, 42);
    EXPECT_EQ(kova::KOVA_MESSAGE_DATA_SIZE[41], 28);
    EXPECT_EQ(kova::KOVA_MESSAGE_DATA_SIZE[0], 0);
    EXPECT_EQ(kova::KOVA_MESSAGE_DATA_SIZE[kova::KOVA_MSG_RES_GET_CONFIG], 136);
    EXPECT_EQ(kova::KOVA_MESSAGE_DATA_SIZE[kova::KOVA_MSG_EVT_SESSION_TREND_DATA], 676);
    // Unnamed identifiers keep their sizes.
    const int unnamed[] = {2, 3, 6, 20, 21, 22, 23, 28, 29};
    const int unnamedSizes[] = {1, 1, 1, 0, 1, 0, 1, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(kova::KOVA_MESSAGE_DATA_SIZE[unnamed[i]], unnamedSizes[i]) << unnamed[i];
}

TEST(KovaMsg, ProbeEnumerationTexts)
{
    // The text repeats the enumerator's spelling letter for letter, so changing only one of the
    // two fails.
    EXPECT_STREQ(toString(kova::PROBE_STATUS_UKNOWN_PROBE), "PROBE_STATUS_UKNOWN_PROBE");
    EXPECT_STREQ(toString(static_cast<kova::PROBE_STATUS>(5)), "PROBE_STATUS_???");
    EXPECT_STREQ(toString(static_cast<kova::PROBE_STATUS>(-1)), "PROBE_STATUS_???");
    EXPECT_STREQ(toString(kova::INPUT_TYPE_NONE), "INPUT_TYPE_NONE");
    EXPECT_STREQ(toString(kova::INPUT_TYPE_AUTO), "INPUT_TYPE_AUTO");
    EXPECT_STREQ(toString(kova::INPUT_TYPE_FLEXI), "INPUT_TYPE_FLEXI");
    EXPECT_STREQ(toString(static_cast<kova::INPUT_TYPE>(-3)), "INPUT_TYPE_???");
    EXPECT_STREQ(toString(static_cast<kova::INPUT_TYPE>(2)), "INPUT_TYPE_???");
}

TEST(IpcOrigin, TextsAndKinds)
{
    EXPECT_STREQ(ipc::toString(ipc::IPC_ORIGIN_SERVER_VANTEL), "IPC_ORIGIN_SERVER_VANTEL");
    EXPECT_STREQ(ipc::toString(ipc::IPC_ORIGIN_CLIENT_TOMREL), "IPC_ORIGIN_CLIENT_TOMREL");
    // Having no text does not make an origin unknown: 5 still counts as a server below, and 7, 14
    // and 15 as clients. Only 0, 16 and -1 are neither.
    for (int origin : {0, 5, 7, 14, 15, 16, -1})
        EXPECT_STREQ(ipc::toString(static_cast<ipc::IPC_ORIGIN>(origin)), "IPC_ORIGIN_???") << origin;
    // Servers are 1 to 5 and clients 6 to 15, with no overlap; the loop goes one past the clients
    // and down to -1 to check both outer edges.
    for (int origin = -1; origin <= 16; ++origin) {
        const auto o = static_cast<ipc::IPC_ORIGIN>(origin);
        EXPECT_EQ(ipc::isServerOrigin(o), origin >= 1 && origin <= 5) << origin;
        EXPECT_EQ(ipc::isClientOrigin(o), origin >= 6 && origin <= 15) << origin;
    }
}

TEST(IpcEndpoints, TableAndRelocation)
{
    EXPECT_EQ(ipc::IPC_ENDPOINT_COUNT, 29);
    std::set<std::string> unique(ipc::IPC_ENDPOINTS, ipc::IPC_ENDPOINTS + ipc::IPC_ENDPOINT_COUNT);
    // As many distinct strings as table entries means that no two endpoints share an address,
    // which would put two sockets on one file.
    EXPECT_EQ(unique.size(), 29u);
    EXPECT_STREQ(ipc::IPC_ENDPOINTS[0], "ipc:///tmp/nivra.responses.vantel-to-brisko");
    // These addresses have "request" and "event" in the singular, unlike meltra's "requests"
    // further down, and both ends must use the same spelling to meet.
    EXPECT_STREQ(ipc::IPC_ENDPOINTS[ipc::ENDPOINT_REQUEST_BRISKO], "ipc:///tmp/nivra.request.brisko");
    EXPECT_STREQ(ipc::IPC_ENDPOINTS[ipc::ENDPOINT_EVENT_BRISKO], "ipc:///tmp/nivra.event.brisko");
    EXPECT_STREQ(ipc::IPC_ENDPOINTS[ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA],
                 "ipc:///tmp/nivra.responses.vantel-to-meltra");
    EXPECT_STREQ(ipc::IPC_ENDPOINTS[28], "ipc:///tmp/nivra.events.vantel");

    // The root has to exist before localEndpoint is called, since the addresses expected below
    // contain its path.
    nivra_test::TempRoot root;
    const std::string address = ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA);
    EXPECT_EQ(address, "ipc://" + root.path().toStdString() + "/tmp/nivra.requests.meltra");
    EXPECT_LE(address.size() - 6, 107u);
    // An address that is not an ipc one has no file to move, so it comes back unchanged.
    EXPECT_EQ(ipc::localEndpoint("tcp://127.0.0.1:5555"), "tcp://127.0.0.1:5555");
    // The lookup must recognise the address after it was moved below the root, not just the
    // table's own text.
    EXPECT_EQ(ipc::serverOfRequestsEndpoint(address), ipc::IPC_ORIGIN_SERVER_MELTRA);
    EXPECT_EQ(ipc::serverOfRequestsEndpoint(ipc::localEndpoint(ipc::ENDPOINT_REQUEST_BRISKO)),
              ipc::IPC_ORIGIN_SERVER_BRISKO);
    // An events endpoint belongs to a server too, but this lookup answers for requests endpoints
    // only, so the result is IPC_ORIGIN_NONE.
    EXPECT_EQ(ipc::serverOfRequestsEndpoint(ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA)), ipc::IPC_ORIGIN_NONE);
}
