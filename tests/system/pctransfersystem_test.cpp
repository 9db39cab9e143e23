// The PC data transfer when the whole chain runs: sim/pcclient on the USB
// gadget line to the real brisko, with the real meltra on the DSP board
// simulator.
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/instrumentrig.h"
#include "support/testapplication.h"
#include "support/usbgadgetline.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The version tables name the firmware that the simulated board reports,
// taken apart as the instrument's own versions are.
TEST(PcTransferWithMeltra, VersionsNameTheSimulatedDspFirmware)
{
    nivra_test::ensureApplication();
    nivra_test::InstrumentRig rig;
    nivra_test::UsbGadgetLine line{rig.root()(QStringLiteral("/dev/ttyGS0"))};
    ASSERT_TRUE(rig.startSimulator());
    ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return QFile::exists(rig.root()(QStringLiteral("/var/lib/nivra/versions/dsp.info"))); }, 10000));
    nivra_test::ChildProcess& brisko = rig.program(QStringLiteral("brisko"));
    ASSERT_TRUE(
        rig.start(QStringLiteral("brisko"), {}, {QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort())}));
    ASSERT_TRUE(brisko.waitForOutput(QStringLiteral("Brisko application was started..."), 10000))
        << brisko.output().constData();

    nivra_test::UsbGadgetLine pcSide;
    nivra_test::ChildProcess pc;
    ASSERT_TRUE(
        pc.start(QStringLiteral("sim/pcclient/pcclient"),
                 {QStringLiteral("--tty"), pcSide.slave(), QStringLiteral("hello"), QStringLiteral("versions")}));
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            nivra_test::relay(line, pcSide);
            return !pc.isRunning();
        },
        60000));
    pc.waitForExit();
    const QByteArray out = pc.output();
    EXPECT_EQ(0, pc.exitCode()) << out.constData() << pc.errors().constData();
    EXPECT_TRUE(out.contains("table type=38 length=18 version=1.0 suffix=\".0\"\n")) << out.constData();
    EXPECT_FALSE(brisko.output().contains("Failed to match version string")) << brisko.output().constData();
}

} // namespace
