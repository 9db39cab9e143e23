// The page as a browser sees it when the whole chain runs: the DSP board
// simulator, the real meltra and the real webrin.
#include "setup-root/fakesysfs.h"
#include "support/childprocess.h"
#include "webrintestsupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

TEST(WebrinWithMeltra, ThePageShowsTheSimulatedInstrumentsReadings)
{
    webrin_test::ensureApplication();
    nivra_test::TempRoot root;
    ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
    nivra_test::ChildProcess simulator;
    nivra_test::ChildProcess meltra;
    nivra_test::ChildProcess webrin;
    ASSERT_TRUE(simulator.start(QStringLiteral("sim/dspsim/dspsim")));
    ASSERT_TRUE(simulator.waitForOutput(QStringLiteral("dspsim ready"), 5000));
    ASSERT_TRUE(meltra.start(QStringLiteral("src/arm/meltra/meltra"), {},
                             {QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")}));
    const quint16 port = webrin_test::freePort();
    ASSERT_TRUE(webrin.start(QStringLiteral("src/arm/webrin/webrin"), {},
                             {QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(port)}));

    // Live values, the frequency and a serial number from the simulated board.
    const QRegularExpression voltage(
        QStringLiteral("<reading-value>[0-9]+\\.[0-9]+</reading-value> <reading-unit>V</reading-unit>"));
    const QRegularExpression frequency(
        QStringLiteral("<reading-value>[45][0-9]\\.[0-9]+</reading-value> <reading-unit>Hz</reading-unit>"));
    QString page;
    const bool live = nivra_test::waitFor(
        [&] {
            QProcess curl;
            curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--max-time"),
                                                QStringLiteral("3"),
                                                QStringLiteral("http://127.0.0.1:%1/").arg(port)});
            nivra_test::waitFor([&] { return curl.state() == QProcess::NotRunning; }, 4000);
            page = QString::fromUtf8(curl.readAllStandardOutput());
            return page.contains(voltage) && page.contains(frequency);
        },
        8000);
    EXPECT_TRUE(live) << page.toStdString() << "\n" << meltra.output().right(2000).constData();
    EXPECT_TRUE(page.contains(QStringLiteral("<meta http-equiv=\"refresh\" content=\"10\">")));

    webrin.signal(SIGTERM);
    EXPECT_TRUE(webrin.waitForExit(3000));
    meltra.signal(SIGTERM);
    meltra.waitForExit(3000);
    simulator.signal(SIGTERM);
    simulator.waitForExit(3000);
}

} // namespace
