// The table that binds a program's buffers to one client: order of binding
// and release, initial values, snapshots, binding again, a client that
// goes before its buffers, and the bindings taken from the catalogue.
#include "model/buffers/buffertable.h"

#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelclassbuffer.h"

#include "support/ipctestsupport.h"
#include "shortdelays.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDataStream>

#include <string>
#include <type_traits>
#include <vector>

using ipc_test::Config136;
using ipc_test::IpcPair;
using nivra_test::waitFor;

namespace {

struct Probe4
{
    int32_t value;
};

// A data-stream object, as a class buffer holds.
struct Named
{
    QString name = QStringLiteral("unset");
};
QDataStream& operator>>(QDataStream& stream, Named& named)
{
    return stream >> named.name;
}

typedef model::ModelBuffer<Config136> ConfigBuffer;
typedef model::ModelBuffer<Probe4> ProbeBuffer;
typedef model::ModelClassBuffer<Named> NamedBuffer;

// Stands in for a buffer type and writes down what the table does with it.
std::vector<std::string> s_steps;

template <int N>
class StepBuffer : public shared::InitSingletonT<StepBuffer<N>>
{
public:
    typedef int DataType;
    StepBuffer() { s_steps.push_back("create " + std::to_string(N)); }
    ~StepBuffer() override { s_steps.push_back("release " + std::to_string(N)); }
    void setData(int value) { s_steps.push_back("data " + std::to_string(N) + "=" + std::to_string(value)); }
    const int& getData() const { return m_data; }
    void initializeIpc(ipc::IPC_MSG request, QSet<ipc::IPC_MSG>, QSet<ipc::IPC_MSG>, ipc::IpcClient*)
    {
        s_steps.push_back("bind " + std::to_string(N) + " " + ipc::toString(request));
    }

private:
    int m_data = 0;
};

} // namespace

TEST(BufferTable, BindsInOrderAndReleasesInReverse)
{
    s_steps.clear();
    {
        model::BufferTable table;
        table.add<StepBuffer<1>>(11, ipc::IPC_MSG_GET_DSP_CONFIG, {}, {})
            .add<StepBuffer<2>>(22, ipc::IPC_MSG_GET_DEVICE_INFO, {}, {})
            .add<StepBuffer<3>>(ipc::IPC_MSG_NONE, {}, {});
        EXPECT_TRUE(s_steps.empty());
        table.bind(nullptr);
        EXPECT_EQ(s_steps, (std::vector<std::string>{"create 1", "data 1=11", "bind 1 IPC_MSG_GET_DSP_CONFIG",
                                                     "create 2", "data 2=22", "bind 2 IPC_MSG_GET_DEVICE_INFO",
                                                     "create 3", "bind 3 IPC_MSG_NONE"}));

        // Binding again drops the earlier buffers first, in reverse order.
        s_steps.clear();
        table.bind(nullptr);
        ASSERT_GE(s_steps.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(s_steps.begin(), s_steps.begin() + 4),
                  (std::vector<std::string>{"release 3", "release 2", "release 1", "create 1"}));

        s_steps.clear();
        table.release();
        EXPECT_EQ(s_steps, (std::vector<std::string>{"release 3", "release 2", "release 1"}));
        EXPECT_EQ(StepBuffer<1>::getInstance(), nullptr);

        // Released once: neither a second release nor the table's end
        // touches the buffers again.
        table.release();
        StepBuffer<2>::createInstance();
        s_steps.clear();
    }
    EXPECT_TRUE(s_steps.empty());
    ASSERT_NE(StepBuffer<2>::getInstance(), nullptr);
    StepBuffer<2>::reset();
}

TEST(BufferTable, EndOfTheTableReleasesWhatItBound)
{
    s_steps.clear();
    {
        model::BufferTable table;
        table.add<StepBuffer<1>>(1, ipc::IPC_MSG_NONE, {}, {}).add<StepBuffer<2>>(2, ipc::IPC_MSG_NONE, {}, {});
        table.bind(nullptr);
        s_steps.clear();
    }
    EXPECT_EQ(s_steps, (std::vector<std::string>{"release 2", "release 1"}));
    EXPECT_EQ(StepBuffer<1>::getInstance(), nullptr);
    EXPECT_EQ(StepBuffer<2>::getInstance(), nullptr);
}

// Real buffers over a real client: the initial values stand until the
// answers arrive, the snapshots follow them, and after the release a
// snapshot gives the fallback.
TEST(BufferTable, BoundBuffersAskAnswerAndSnapshot)
{
    ShortDelays delays(50, 300);
    IpcPair pair;
    Config136 initialConfig{};
    initialConfig.bytes[0] = 7;
    model::BufferTable table;
    table.add<ConfigBuffer>(initialConfig, ipc::IPC_MSG_GET_DSP_CONFIG, {ipc::IPC_MSG_GET_DSP_CONFIG}, {})
        .add<ProbeBuffer>(Probe4{41}, ipc::IPC_MSG_GET_CONNECTION_VERIFICATION,
                          {ipc::IPC_MSG_GET_CONNECTION_VERIFICATION}, {})
        .add<NamedBuffer>(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, {ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS}, {});
    table.bind(pair.client.get());

    EXPECT_EQ(model::BufferTable::snapshot<ConfigBuffer>().bytes[0], 7);
    EXPECT_EQ(model::BufferTable::snapshot<ProbeBuffer>().value, 41);
    EXPECT_EQ(NamedBuffer::getInstance()->getData().name, QStringLiteral("unset"));

    ASSERT_TRUE(waitFor([&] { return pair.requests.size() >= 3; }, 5000));
    for (const auto& answer : {std::make_pair(ipc::IPC_MSG_GET_DSP_CONFIG, QByteArray(136, '\x09')),
                               std::make_pair(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, QByteArray(4, '\x01'))}) {
        ipc::IpcMessage message(answer.first, pair.server->getOwnOrigin());
        message.payload() = answer.second;
        pair.server->sendResponseMessage(ipc::IPC_ORIGIN_CLIENT_VANTEL, message);
    }
    ipc::IpcMessage session(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, pair.server->getOwnOrigin());
    session.appendSerialized(QStringLiteral("Site 3"));
    pair.server->sendResponseMessage(ipc::IPC_ORIGIN_CLIENT_VANTEL, session);

    ASSERT_TRUE(waitFor(
        [] {
            return ConfigBuffer::getInstance()->isInitialized() && ProbeBuffer::getInstance()->isInitialized() &&
                   NamedBuffer::getInstance()->isInitialized();
        },
        5000));
    EXPECT_EQ(model::BufferTable::snapshot<ConfigBuffer>().bytes[135], 9);
    EXPECT_EQ(model::BufferTable::snapshot<ProbeBuffer>().value, 0x01010101);
    EXPECT_EQ(NamedBuffer::getInstance()->getData().name, QStringLiteral("Site 3"));

    table.release();
    EXPECT_EQ(ConfigBuffer::getInstance(), nullptr);
    EXPECT_EQ(NamedBuffer::getInstance(), nullptr);
    EXPECT_EQ(model::BufferTable::snapshot<ProbeBuffer>(Probe4{-5}).value, -5);
    EXPECT_EQ(model::BufferTable::snapshot<ConfigBuffer>().bytes[0], 0);
}

// The owner of the client may tear it down before it releases its buffers:
// a buffer whose client is gone never reaches for it (under
// AddressSanitizer a dangling client shows here).
TEST(BufferTable, BuffersOutlivingTheirClientLeaveItAlone)
{
    nivra_test::LogCapture log;
    model::BufferTable table;
    table.add<ConfigBuffer>(Config136{}, ipc::IPC_MSG_GET_DSP_CONFIG, {ipc::IPC_MSG_GET_DSP_CONFIG},
                            {ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED});
    {
        IpcPair pair;
        table.bind(pair.client.get());
    }
    // What the bind delay and the retry timer would run, without waiting.
    ConfigBuffer* buffer = ConfigBuffer::getInstance();
    buffer->subscribeAndPostInitRequest();
    buffer->processInitResponseTimeout();
    EXPECT_FALSE(log.contains("Sending buffer initialization request")) << log.dump();
    EXPECT_FALSE(log.contains("Could not sent buffer initialization request")) << log.dump();
    EXPECT_FALSE(buffer->isInitialized());
    table.release();
}

namespace {

// Writes down the binding a row gives its buffer.
struct Binding
{
    ipc::IPC_MSG request;
    QSet<ipc::IPC_MSG> responses;
    QSet<ipc::IPC_MSG> events;
};
Binding s_binding;

template <int N> class BindingBuffer : public shared::InitSingletonT<BindingBuffer<N>>
{
public:
    typedef int DataType;
    void setData(int) { }
    void initializeIpc(ipc::IPC_MSG request, QSet<ipc::IPC_MSG> responses, QSet<ipc::IPC_MSG> events, ipc::IpcClient*)
    {
        s_binding = {request, responses, events};
    }
};

template <ipc::IPC_MSG request>
Binding mirrored(model::BufferTable::FirstValue first = model::BufferTable::FirstValue::AskedAtBind)
{
    s_binding = {};
    model::BufferTable table;
    table.mirror<request, BindingBuffer<request>>(0, first);
    table.bind(nullptr);
    return s_binding;
}

} // namespace

// mirror() takes the request, its answer and the events that replace that
// answer from the catalogue: the bindings the programs wrote out by hand.
TEST(BufferTable, MirrorBindsWhatTheCatalogueSays)
{
    using ipc::IPC_MSG;
    const struct
    {
        Binding binding;
        IPC_MSG request;
        QSet<IPC_MSG> events;
    } cases[] = {
        {mirrored<ipc::IPC_MSG_GET_DSP_CONFIG>(), ipc::IPC_MSG_GET_DSP_CONFIG, {ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED}},
        {mirrored<ipc::IPC_MSG_GET_DSP_PROBE_INFO>(),
         ipc::IPC_MSG_GET_DSP_PROBE_INFO,
         {ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED}},
        {mirrored<ipc::IPC_MSG_GET_MEASUREMENT>(), ipc::IPC_MSG_GET_MEASUREMENT, {ipc::IPC_MSG_EVENT_LIVE_DATA}},
        {mirrored<ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS>(),
         ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS,
         {ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED,
          ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED}},
        {mirrored<ipc::IPC_MSG_GET_BATTERY_STATUS>(),
         ipc::IPC_MSG_GET_BATTERY_STATUS,
         {ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED}},
        {mirrored<ipc::IPC_MSG_GET_INSTRUMENT_CONFIG>(),
         ipc::IPC_MSG_GET_INSTRUMENT_CONFIG,
         {ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED}},
        {mirrored<ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS>(),
         ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS,
         {ipc::IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS}},
        // The device-info event carries another record than the answer.
        {mirrored<ipc::IPC_MSG_GET_DEVICE_INFO>(), ipc::IPC_MSG_GET_DEVICE_INFO, {}},
        // Asked for later: bound without a first request.
        {mirrored<ipc::IPC_MSG_GET_CONNECTION_VERIFICATION>(model::BufferTable::FirstValue::AskedLater),
         ipc::IPC_MSG_NONE,
         {}},
    };
    for (const auto& c : cases) {
        const IPC_MSG asked = c.request == ipc::IPC_MSG_NONE ? ipc::IPC_MSG_GET_CONNECTION_VERIFICATION : c.request;
        EXPECT_EQ(c.binding.request, c.request) << ipc::toString(asked);
        EXPECT_EQ(c.binding.responses, QSet<IPC_MSG>{asked}) << ipc::toString(asked);
        EXPECT_EQ(c.binding.events, c.events) << ipc::toString(asked);
    }
}

// The shared buffer names hold the records the programs mirrored before.
static_assert(std::is_same<model::DspConfigBuffer, model::ModelBuffer<kova::KOVA_DSP_CONFIG>>::value, "");
static_assert(std::is_same<model::ProbeConfigBuffer, model::ModelBuffer<kova::KOVA_DSP_PROBE_CONFIG>>::value, "");
static_assert(std::is_same<model::DeviceInfoBuffer, model::ModelBuffer<kova::KOVA_RES_GET_DEVICE_INFO>>::value, "");
static_assert(std::is_same<model::LiveReadingsBuffer, model::ModelBuffer<kova::KOVA_METERS_ENERGY>>::value, "");
static_assert(std::is_same<model::LoggingSessionBuffer, model::ModelClassBuffer<session::LoggingSession>>::value, "");
static_assert(std::is_same<model::BatteryStatusBuffer, model::ModelBuffer<nivra_system::BATTERY_STATUS>>::value, "");
static_assert(std::is_same<model::InstrumentConfigBuffer, model::ModelBuffer<nivra_system::INSTRUMENT_CONFIG>>::value,
              "");
static_assert(std::is_same<model::ConnectionVerificationBuffer,
                           model::ModelBuffer<kova::KOVA_RES_GET_CONNECTION_VERIFICATION>>::value,
              "");
static_assert(std::is_same<model::NetworkInterfaceBuffer, model::ModelClassBuffer<ipc::NetworkInterfaceStatus>>::value,
              "");
