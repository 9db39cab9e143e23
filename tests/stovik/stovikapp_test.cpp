// The application object in the test process, against a stand-in meltra.
#include "stovik/stovikapp.h"

#include "kova/kovastructures.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/servicestandin.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

kova::KOVA_RES_GET_DEVICE_INFO deviceInfo(uint32_t serialNumber)
{
    // The empty braces zero every other field, so only the serial number differs between answers.
    kova::KOVA_RES_GET_DEVICE_INFO info{};
    info.serialNumber = serialNumber;
    return info;
}

// Shared by all tests here. They are globals because an application object may refer to its
// arguments for as long as it lives.
int g_argc = 1;
char g_name[] = "stovik";
char* g_argv[] = {g_name, nullptr};

TEST(StovikApp, TheSerialNumberFollowsMeltrasDeviceInformation)
{
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    stovik::StovikApp app(g_argc, g_argv);
    nivra_test::ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, deviceInfo(56789));
    // Before initialize() the number is nine zeros. A received one is padded to the same width:
    // 56789 becomes 000056789.
    EXPECT_EQ(app.getSerialNumber(), QStringLiteral("000000000"));

    app.initialize();
    ASSERT_TRUE(nivra_test::waitFor([&] { return app.getSerialNumber() == QStringLiteral("000056789"); }, 10000));
    EXPECT_EQ(meltra.requests().first().getOrigin(), ipc::IPC_ORIGIN_CLIENT_STOVIK);

    // A changed device information is asked for again; an answer that is
    // not the whole record leaves the number as it was.
    ipc::IpcMessage whole(ipc::IPC_MSG_GET_DEVICE_INFO, ipc::IPC_ORIGIN_SERVER_MELTRA);
    // Built as a full record first, then cut to its first 20 of 36 bytes, so only the length is
    // wrong.
    whole.appendData(deviceInfo(1));
    meltra.answerPayload(ipc::IPC_MSG_GET_DEVICE_INFO, whole.getPayload().left(20));
    ASSERT_TRUE(meltra.publishUntil(
        ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED, QByteArray(4, 0),
        [&] { return log.contains("Device information of 20 bytes instead of 36 ignored"); }, 10000))
        << log.dump();
    EXPECT_EQ(app.getSerialNumber(), QStringLiteral("000056789"));

    // A whole record after the short one shows that the app goes on accepting answers. With nine
    // digits, this number needs no padding.
    meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, deviceInfo(123456789));
    ASSERT_TRUE(meltra.publishUntil(
        ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED, QByteArray(4, 0),
        [&] { return app.getSerialNumber() == QStringLiteral("123456789"); }, 10000));
    EXPECT_EQ(log.count(QStringLiteral("FATAL")), 0) << log.dump();
}

TEST(StovikApp, AChangedInstrumentConfigurationRereadsTheTimeZone)
{
    stovik::StovikApp app(g_argc, g_argv);
    // Declared before the second change of TZ, so it is destroyed after it: the variable goes back
    // to UTC0 first, then to what it was before the test.
    const nivra_test::ScopedTimeZone zone("UTC0");
    ASSERT_EQ(timezone, 0);
    // Changed behind the C library's back: only the app's reread sees it.
    const nivra_test::ScopedEnv changed("TZ", "EAST-3");
    ipc::IpcMessage event(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, ipc::IPC_ORIGIN_SERVER_MELTRA);
    event.payload() = QByteArray(3, 'x'); // not read
    app.processIpcMessage(event);
    // The C library's timezone counts seconds west of UTC, and a POSIX zone string has the same
    // sign: "EAST-3" lies three hours east, hence -10800.
    EXPECT_EQ(timezone, -3 * 3600);
}

TEST(StovikApp, AMessageWithoutHandlerGivesOneFatalLine)
{
    stovik::StovikApp app(g_argc, g_argv);
    // The ids are plain ints so that the table can also hold -1 and 500, which have no name and
    // are logged with question marks.
    const struct
    {
        int id;
        const char* name;
    } cases[] = {
        {ipc::IPC_MSG_GET_DSP_CONFIG, "IPC_MSG_GET_DSP_CONFIG"},
        {ipc::IPC_MSG_EVENT_LIVE_DATA, "IPC_MSG_EVENT_LIVE_DATA"},
        {ipc::IPC_MSG_GUARD, "IPC_MSG_GUARD"},
        {-1, "IPC_MSG_???"},
        {500, "IPC_MSG_???"},
    };
    for (const auto& c : cases) {
        // A new capture for each case: comparing the whole list of lines then proves that the
        // message gave this one line and no other.
        nivra_test::LogCapture log;
        app.processIpcMessage(ipc::IpcMessage(static_cast<ipc::IPC_MSG>(c.id), ipc::IPC_ORIGIN_SERVER_MELTRA));
        EXPECT_EQ(log.lines(), QStringList(QStringLiteral("FATAL usb-update_logger Meltra Event ") +
                                           QLatin1String(c.name) + QStringLiteral("not handled here!")))
            << c.id;
    }
    // None of these messages touched the serial number, which still has its initial value.
    EXPECT_EQ(app.getSerialNumber(), QStringLiteral("000000000"));
}

} // namespace
