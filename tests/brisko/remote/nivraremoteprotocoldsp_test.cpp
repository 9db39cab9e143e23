// The commands for the DSP side, against meltra on the board simulator and
// against a stand-in meltra where the test must see the request's bytes or
// meltra's silence.
#include "remotesession.h"

#include "ipc/ipcserver.h"
#include "kova/kovastructures.h"
#include "setup-root/fakesysfs.h"
#include "support/hardwarelayerend.h"
#include "support/instrumentrig.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstring>

using brisko_test::RemoteSession;

namespace {

// The reply's data fields (after "0\r", before the last CR).
QList<QByteArray> fieldsOf(const QByteArray& reply)
{
    // A failure such as "2\r" gives an empty list, so the size checks catch it. A bare "0\r" gives
    // one empty field. The 3 is the two bytes in front and the last CR.
    if (!reply.startsWith("0\r") || !reply.endsWith('\r'))
        return {};
    return reply.mid(2, reply.size() - 3).split(',');
}

// Members are destroyed in reverse order, so the session goes before the rig whose programs it
// talks to. Keep the session declared last.
class DspCommandsAgainstMeltra : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ASSERT_TRUE(rig.hasDeviceTree());
        // Seconds since 2000: 5903 days of 86400 seconds reach 2016-02-29, and the remaining 56673
        // are 15:44:33, the time QDT must print below.
        ASSERT_TRUE(rig.startSimulator({QStringLiteral("--clock"), QStringLiteral("510075873")}));
        ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();
        session.reset(new RemoteSession);
    }

    // Read after SC and SHW, when the line must be at 0.
    QByteArray gpio51() const { return rig.root().readFile(QStringLiteral("/sys/class/gpio/gpio51/value")); }

    nivra_test::InstrumentRig rig;
    const nivra_test::HardwareLayerEnd layerEnd;
    std::unique_ptr<RemoteSession> session;
};

TEST_F(DspCommandsAgainstMeltra, QueriedFieldsGoBackUnchanged)
{
    const QList<QByteArray> measurement = fieldsOf(session->ask("QM"));
    ASSERT_EQ(measurement.size(), 57);
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(measurement.first()), "yyyy-MM-dd hh:mm:ss.zzz").isValid())
        << measurement.first().constData();
    EXPECT_EQ(fieldsOf(session->ask("QP")).size(), 15);

    const QByteArray function = session->ask("QF");
    const QList<QByteArray> fields = fieldsOf(function);
    ASSERT_EQ(fields.size(), 32) << function.constData();
    // QF prints its 32 fields in the order SF takes them, so the reply can go back as the
    // arguments and must change nothing.
    QByteArray arguments = fields.join(',');
    EXPECT_EQ(session->ask("SF " + arguments), "0\r");
    EXPECT_EQ(session->ask("QF"), function);

    // A calibration text of ten characters fills its field and comes back whole.
    QList<QByteArray> factors = fieldsOf(session->ask("QC 0"));
    ASSERT_EQ(factors.size(), 32);
    // The first field of QC's reply is dropped and a 1 put in its place, which makes up SC's 32
    // arguments again.
    factors.removeFirst();
    factors.last() = "ABCDEFGHIJ";
    EXPECT_EQ(session->ask("SC 1," + factors.join(',')), "0\r0\r");
    EXPECT_EQ(gpio51(), "0");
    EXPECT_EQ(fieldsOf(session->ask("QC 0")).last(), "ABCDEFGHIJ");
    // A longer one is cut to ten.
    factors.last() = "KLMNOPQRSTUV";
    EXPECT_EQ(session->ask("SC 1," + factors.join(',')), "0\r0\r");
    EXPECT_EQ(fieldsOf(session->ask("QC 0")).last(), "KLMNOPQRST");

    EXPECT_EQ(session->ask("SHW 7,123456789,3,4"), "0\r0\r");
    EXPECT_EQ(gpio51(), "0");
    // QHW puts one more field, here 0, before the four values that SHW set.
    EXPECT_EQ(session->ask("QHW"), "0\r0,7,123456789,3,4\r");

    EXPECT_EQ(session->ask("EP 1"), "0\r");
    EXPECT_EQ(session->ask("EP 0"), "0\r");
    // A value other than 0 and 1 passes the argument check and fails in the command: status 2, not
    // the 1 of a syntax error.
    EXPECT_EQ(session->ask("EP 2"), "2\r");
}

TEST_F(DspCommandsAgainstMeltra, IdentityAndClock)
{
    // The version that ID prints is the second line of this record.
    rig.root().writeFile(QStringLiteral("/var/lib/nivra/versions/platform.info"),
                         "Firmware\n2.4.1\n2016-03-01\nabc123\nextra\n");
    // The second argument is the serial number, which comes back as the last part of ID's reply.
    ASSERT_EQ(session->ask("SHW 0,4711,0,0"), "0\r0\r");
    EXPECT_EQ(session->ask("ID"), "0\rTARVO 4719,V2.4.1,4711\r");
    // The DSP's clock, read as UTC whatever zone the instrument is set to.
    const nivra_test::ScopedTimeZone instrumentZone;
    // In a POSIX zone text the sign counts westward: XYZ-5 is five hours ahead of UTC and ABC+7
    // seven behind. A reply made in local time would differ in those two rounds.
    for (const char* zone : {"UTC0", "XYZ-5", "ABC+7"}) {
        instrumentZone.set(zone);
        EXPECT_EQ(session->ask("QDT"), "0\r2016-02-29 15:44:33\r") << zone;
    }
}

// meltra's side seen from a stand-in: what the requests carry, and what a
// silent meltra gets.
class DspCommandsAgainstStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        meltra.reset(new nivra_test::ServiceStandIn(ipc::IPC_ORIGIN_SERVER_MELTRA));
        session.reset(new RemoteSession);
    }

    nivra_test::TempRoot root;
    const nivra_test::HardwareLayerEnd layerEnd;
    nivra_test::LogCapture log;
    std::unique_ptr<nivra_test::ServiceStandIn> meltra;
    std::unique_ptr<RemoteSession> session;
};

TEST_F(DspCommandsAgainstStandIn, SetFunctionKeepsTimeStampAndUnusedBytes)
{
    kova::KOVA_DSP_CONFIG served;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&served);
    // Gives neighbouring bytes different values: 1, 8, 15 and so on, with byte 37 wrapping from
    // 260 to 4. The pattern repeats only after 256 bytes, so cleared or shifted bytes show up.
    for (size_t i = 0; i < sizeof(served); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    // SF reads the current record first, puts its arguments in and sends the whole back, so both
    // messages need an answer.
    meltra->answer(ipc::IPC_MSG_GET_DSP_CONFIG, served);
    meltra->answer(ipc::IPC_MSG_SET_DSP_CONFIG, int16_t(0));
    const QByteArray arguments = "2,1,3,4,5,6,7,8,0,1,2,230.5,50,1,1,1,2,2,2,1,0,1,0,-1,-1,-1,-1,0,1,0,0,0";
    ASSERT_EQ(session->ask("SF " + arguments), "0\r");
    ASSERT_EQ(meltra->requestCount(ipc::IPC_MSG_SET_DSP_CONFIG), 1);
    kova::KOVA_DSP_CONFIG sent;
    ASSERT_TRUE(meltra->lastRequest(ipc::IPC_MSG_SET_DSP_CONFIG).readRecord(sent));
    const unsigned char* out = reinterpret_cast<const unsigned char*>(&sent);
    // The first eight bytes and bytes 100 to 135 have no argument in SF. They must go back as
    // served, which a request built from an empty record would not do.
    EXPECT_EQ(std::memcmp(out, bytes, 8), 0);
    EXPECT_EQ(std::memcmp(out + 100, bytes + 100, 36), 0);
    EXPECT_EQ(sent.studyType, 2);
    EXPECT_EQ(sent.topology, 1);
    // The twelfth argument. 230.5 has an exact binary form, so comparing floats for equality
    // holds.
    EXPECT_EQ(sent.nominalVoltage, 230.5f);
    EXPECT_EQ(sent.currentRange[0], -1);
    EXPECT_EQ(sent.currentPolarity[0], 0);
    // And QF prints what was served in the same order.
    meltra->answer(ipc::IPC_MSG_GET_DSP_CONFIG, sent);
    EXPECT_EQ(session->ask("QF"), "0\r" + arguments + "\r");
}

TEST_F(DspCommandsAgainstStandIn, ProbesArePrintedByEntry)
{
    kova::KOVA_DSP_PROBE_CONFIG probes = {};
    // The text fills its field, so printing has to stop at the field's size and not look for a
    // zero byte.
    std::memset(probes.probe[0].model, 'P', sizeof(probes.probe[0].model)); // no terminator
    std::strcpy(probes.probe[1].model, "i430");
    // Above 2147483647, so printed as a signed number it would come out as -294967296. The 65535
    // below tests the same for a 16-bit field.
    probes.probe[1].serial = 4000000000u;
    probes.probe[1].type = -3;
    probes.probe[1].status = 65535;
    probes.probe[1].range = 0.5f;
    // QP prints three entries of five fields, the 15 counted above, so this fourth one must not
    // appear.
    std::strcpy(probes.probe[3].model, "not printed");
    meltra->answer(ipc::IPC_MSG_GET_DSP_PROBE_INFO, probes);
    EXPECT_EQ(session->ask("QP"), "0\r" + QByteArray(32, 'P') + ",0,0,0,0,i430,4000000000,-3,65535,0.5,,0,0,0,0\r");
}

TEST_F(DspCommandsAgainstStandIn, ProbeEmulationIsOnlyPosted)
{
    EXPECT_EQ(session->ask("EP 2"), "2\r");
    // No answer is set up, yet the status is 0: EP does not wait for one. The single request
    // counted below shows that EP 2 was refused before anything was sent.
    EXPECT_EQ(session->ask("EP 1"), "0\r");
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_START_PROBE_EMULATION));
    EXPECT_EQ(meltra->requests().size(), 1);
}

TEST_F(DspCommandsAgainstStandIn, SilentMeltraFailsEveryCommandAndLeavesWritesDisabled)
{
    for (const char* request :
         {"QM", "QF", "QC 0", "QP", "QHW", "SF 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"})
        EXPECT_EQ(session->ask(request), "2\r") << request;
    // SF failed at reading the record, so there was nothing it could change and send.
    EXPECT_EQ(meltra->requestCount(ipc::IPC_MSG_SET_DSP_CONFIG), 0);
    // SC reads nothing first: its one request goes out and stays unanswered, and the line must be
    // at 0 all the same.
    EXPECT_EQ(session->ask("SC 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,x"),
              "2\r");
    EXPECT_EQ(root.readFile(QStringLiteral("/sys/class/gpio/gpio51/value")), "0");
    EXPECT_EQ(meltra->requestCount(ipc::IPC_MSG_SET_CALIBRATION_FACTORS), 1);
    // Six requests in the loop and SC make seven waits that ran out.
    EXPECT_GE(log.count("ipc_client_logger", "WARN", "Synchronous response timeout for request"), 7) << log.dump();
}

} // namespace
