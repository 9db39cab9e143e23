// meltra's DSP bridge against the DSP board simulator over a real pty.
#include "meltra/dspbridge.h"

#include "kova/kovastructures.h"
#include "support/instrumentrig.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>


#include <memory>

namespace {

// One commandResponseReady signal. They are kept in order of arrival, so a test can match an index
// to the order in which it sent its requests.
struct Response
{
    kova::kova_transaction_id_jt transaction;
    kova::KOVA_MSG id;
    QByteArray payload;
};

class DspBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt keeps using argc and argv for as long as the application object lives, so they are
        // static rather than locals of SetUp().
        static int argc = 1;
        static char name[] = "meltra_test";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object at a time. When the process already has one, m_app
        // stays empty and TearDown() has nothing of it to undo.
        if (!QCoreApplication::instance())
            m_app.reset(new QCoreApplication(argc, argv));
        // The tests count live frames exactly, so the simulator must send none but those asked for
        // with "send live".
        ASSERT_TRUE(m_rig.startSimulator({QStringLiteral("--live-ms"), QStringLiteral("0")}));
        m_bridge.reset(new meltra::DspBridge);
        QObject::connect(m_bridge.get(), &meltra::DspBridge::commandResponseReady,
                         [this](kova::kova_transaction_id_jt t, kova::KOVA_MSG id, QByteArray p) {
                             m_responses.push_back({t, id, p});
                         });
        QObject::connect(m_bridge.get(), &meltra::DspBridge::liveDataReady, [this](QByteArray p) { m_live.append(p); });
        QObject::connect(m_bridge.get(), &meltra::DspBridge::probeChanged, [this](QByteArray p) { m_probes.append(p); });
    }

    void TearDown() override
    {
        // The bridge goes before the simulator it talks to. It is also declared before the lists
        // its handlers fill, so leaving it to member destruction would remove those lists while
        // the handlers are still connected.
        m_bridge.reset();
        m_rig.stopAll();
    }

    // Runs one control command in the simulator and waits until it is done.
    void control(const QString& line) { ASSERT_TRUE(m_rig.controlSimulator(line)); }

    // The simulator's count of FE ED ("ack") or DE AD ("nack") tokens.
    int tokens(const QString& which)
    {
        // Each line is a name, a space and a number: for "ack 2" the prefix is "ack " and mid(4)
        // leaves "2". The space keeps a longer name with the same beginning from matching.
        const QString text = QString::fromUtf8(m_root.readFile(QStringLiteral("/dev/ttyS2.tokens")));
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.startsWith(which + QLatin1Char(' ')))
                return line.mid(which.size() + 1).toInt();
        // -1 rather than 0, so that a missing line cannot pass for a count of zero.
        return -1;
    }

    // Polls because the simulator counts in its own process, and its file may trail what the
    // bridge has already delivered here. The comparison is exact: a count that has gone past the
    // wanted one never matches and ends in the time-out.
    bool waitTokens(const QString& which, int count)
    {
        return nivra_test::waitFor([&] { return tokens(which) == count; }, 3000);
    }

    nivra_test::InstrumentRig m_rig;
    // Bound to the rig's own root, so m_rig has to stay declared above it.
    const nivra_test::TempRoot& m_root = m_rig.root();
    std::unique_ptr<QCoreApplication> m_app;
    nivra_test::LogCapture m_log;
    std::unique_ptr<meltra::DspBridge> m_bridge;
    std::vector<Response> m_responses;
    QList<QByteArray> m_live;
    QList<QByteArray> m_probes;
};

} // namespace

TEST(DspBridgeSpeed, LeadingDigitsOrZero)
{
    EXPECT_EQ(meltra::DspBridge::speedFromText("9600"), 9600);
    EXPECT_EQ(meltra::DspBridge::speedFromText("115200baud"), 115200);
    // Text without a leading digit gives 0, which a caller can tell from a real speed.
    EXPECT_EQ(meltra::DspBridge::speedFromText("fast"), 0);
}

TEST_F(DspBridgeTest, RequestIsAnsweredAndTheAnswerAcknowledged)
{
    ASSERT_TRUE(m_bridge->sendKovaMessage(5, kova::KOVA_MSG_REQ_GET_STATUS));
    kova::KOVA_REQ_GET_CONNECTION_VERIFICATION mode = {0};
    ASSERT_TRUE(m_bridge->sendKovaMessage(6, kova::KOVA_MSG_REQ_GET_CONNECTION_VERIFICATION, mode));
    // The two requests went out back to back, without waiting for the first answer, so the indexes
    // below also check that the answers come in the order of sending.
    ASSERT_TRUE(nivra_test::waitFor([&] { return m_responses.size() == 2; }));
    EXPECT_EQ(m_responses[0].transaction, 5u);
    EXPECT_EQ(m_responses[0].id, kova::KOVA_MSG_RES_GET_STATUS);
    ASSERT_EQ(m_responses[0].payload.size(), 96);
    EXPECT_TRUE(m_responses[0].payload.startsWith("DSPSIM"));
    EXPECT_EQ(m_responses[1].id, kova::KOVA_MSG_RES_GET_CONNECTION_VERIFICATION);
    EXPECT_EQ(m_responses[1].payload.size(), 28);
    EXPECT_TRUE(waitTokens(QStringLiteral("ack"), 2));
    EXPECT_EQ(tokens(QStringLiteral("nack")), 0);
    EXPECT_EQ(tokens(QStringLiteral("requests")), 2);
}

TEST_F(DspBridgeTest, SplitAndJoinedFramesAreAllDelivered)
{
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("split 1")));
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("send live")));
    ASSERT_TRUE(nivra_test::waitFor([&] { return m_live.size() == 3; }));
    // Splitting is switched off before joining is switched on, so that the second batch exercises
    // joining alone.
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("split 0")));
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("join 1")));
    for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("send live")));
    // m_live is not cleared in between: 3 split frames and 4 joined ones make 7, and the same 7
    // must have been acknowledged one by one.
    ASSERT_TRUE(nivra_test::waitFor([&] { return m_live.size() == 7; }));
    for (const QByteArray& payload : m_live)
        EXPECT_EQ(payload.size(), 232);
    EXPECT_TRUE(waitTokens(QStringLiteral("ack"), 7));
    EXPECT_EQ(tokens(QStringLiteral("nack")), 0);
    // No line may mention the parser's logger, so an error from which it recovered would fail the
    // test as well.
    EXPECT_EQ(m_log.count(QStringLiteral("kova_parser_logger")), 0);
}

TEST_F(DspBridgeTest, CorruptedFrameIsRefusedWithDeadAndLogged)
{
    // The 1 covers a single frame: the second probe below is sent without another command of this
    // kind and arrives intact.
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("bad-crc 1")));
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("send probe")));
    // Once the simulator has counted the refusal, the bridge has dealt with the frame. An empty
    // m_probes then means that it was refused, not that it is still on its way.
    ASSERT_TRUE(waitTokens(QStringLiteral("nack"), 1));
    EXPECT_EQ(m_log.count("kova_parser_logger", "ERROR", "KOVA message CRC check has failed."), 1);
    EXPECT_EQ(m_log.count("kova_parser_logger", "ERROR", "KOVA message ERROR in parsing, NACK send. NACK send : dead"), 1);
    EXPECT_TRUE(m_probes.isEmpty());
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("send probe")));
    ASSERT_TRUE(nivra_test::waitFor([&] { return m_probes.size() == 1; }));
    EXPECT_EQ(m_probes[0].size(), 176);
    EXPECT_TRUE(waitTokens(QStringLiteral("ack"), 1));
    // The counts run on over the whole test, so a nack count still at 1 shows that the second
    // probe added none.
    EXPECT_EQ(tokens(QStringLiteral("nack")), 1);
}

TEST_F(DspBridgeTest, GarbageIsDroppedWithItsLogLine)
{
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("garbage 20")));
    // The good frame is sent after the garbage has been logged. The single ack and the absence of
    // a nack below show that the garbage itself got no answer of either kind.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return m_log.count("kova_parser_logger", "ERROR", "KOVA parser had to ignore bogus serial data.") == 1; }));
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("send live")));
    ASSERT_TRUE(nivra_test::waitFor([&] { return m_live.size() == 1; }));
    EXPECT_TRUE(waitTokens(QStringLiteral("ack"), 1));
    EXPECT_EQ(tokens(QStringLiteral("nack")), 0);
}

TEST_F(DspBridgeTest, StrayRequestFromTheDspIsAcknowledgedAndRefused)
{
    control(QStringLiteral("raw cafe00040000000100000008742"
                           "2"));
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return m_log.count("dsp_bridge_logger", "ERROR", "DSP bridge can not receive requests !!!!!!") == 1; }));
    // The two layers judge separately: the frame parses well and earns its ack, then the bridge
    // refuses it for being a request, so nothing is delivered as a response.
    EXPECT_TRUE(waitTokens(QStringLiteral("ack"), 1));
    EXPECT_TRUE(m_responses.empty());
}

TEST_F(DspBridgeTest, ResponsesCarryTheFramesTransactionAsItCame)
{
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("wrong-txn 1")));
    ASSERT_TRUE(m_bridge->sendKovaMessage(7, kova::KOVA_MSG_REQ_GET_DATE_TIME));
    ASSERT_TRUE(nivra_test::waitFor([&] { return m_responses.size() == 1; }));
    // The request went out as 7 and the simulator answered as 1007. The bridge passes on the
    // number in the frame and does not put back the one it sent.
    EXPECT_EQ(m_responses[0].transaction, 1007u);
    EXPECT_EQ(m_responses[0].id, kova::KOVA_MSG_RES_GET_DATE_TIME);
}

TEST_F(DspBridgeTest, PtyWithoutCountersNeverLooksLikeAnOverrun)
{
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("send live")));
    ASSERT_NO_FATAL_FAILURE(control(QStringLiteral("send live")));
    ASSERT_TRUE(nivra_test::waitFor([&] { return m_live.size() == 2; }));
    // A pty does not keep the line's error counters. After two deliveries the bridge must have
    // taken that neither for an overrun nor for a failed read.
    EXPECT_EQ(m_log.count(QStringLiteral("Received Overrun Error Counter")), 0);
    EXPECT_EQ(m_log.count(QStringLiteral("Error in IOCTL read!!!! ")), 0);
}
