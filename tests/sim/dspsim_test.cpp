// The DSP board simulator as a process on its real pty.

#include "support/instrumentrig.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// meltra stopped or gone leaves the line full: the simulator must still end
// on SIGTERM, or scripts/run and crashed tests leave it behind.
TEST(DspSim, EndsOnSigtermWhileNobodyReadsItsLine)
{
    // The simulator's output is collected by the event loop.
    int argc = 1;
    char name[] = "sim_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    nivra_test::InstrumentRig rig;
    ASSERT_TRUE(rig.startSimulator({QStringLiteral("--live-ms"), QStringLiteral("0")}));
    const QString port = rig.root()(QStringLiteral("/dev/ttyS2"));
    // Opened and never read, so the simulator's writes can be seen arriving.
    const int line = ::open(port.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    // Far more than a pty holds: once the first bytes arrive, the
    // simulator is stuck writing the rest.
    ASSERT_TRUE(rig.controlSimulator(QStringLiteral("garbage 1048576")));
    int waiting = 0;
    EXPECT_TRUE(nivra_test::waitFor([&] { return ::ioctl(line, FIONREAD, &waiting) == 0 && waiting > 0; }));

    nivra_test::ChildProcess& simulator = rig.simulator();
    simulator.signal(SIGTERM);
    EXPECT_TRUE(simulator.waitForExit(10000));
    EXPECT_FALSE(simulator.crashed());
    EXPECT_EQ(simulator.exitCode(), 0);
    // Ended the orderly way: its link to the line is gone.
    EXPECT_FALSE(QFileInfo(port).isSymLink());
    ::close(line);
}

} // namespace
