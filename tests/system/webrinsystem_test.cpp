// The page as a browser sees it when the whole chain runs: the DSP board
// simulator, the real meltra and the real webrin.
#include "nivra/guardedprocess.h"
#include "support/freeport.h"
#include "support/instrumentrig.h"
#include "support/testapplication.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(WebrinWithMeltra, ThePageShowsTheSimulatedInstrumentsReadings)
{
    nivra_test::ensureApplication();
    nivra_test::InstrumentRig rig;
    // The simulator comes first and meltra second, so that webrin, started last, has readings to
    // show. The reference to meltra serves only the failure message further down.
    ASSERT_TRUE(rig.startSimulator());
    ASSERT_TRUE(rig.start(QStringLiteral("meltra")));
    nivra_test::ChildProcess& meltra = rig.program(QStringLiteral("meltra"));
    const quint16 port = nivra_test::freePort();
    ASSERT_TRUE(rig.start(QStringLiteral("webrin"), {}, {QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(port)}));

    // Live values, the frequency and a serial number from the simulated board.
    const QRegularExpression voltage(
        QStringLiteral("<reading-value>[0-9]+\\.[0-9]+</reading-value> <reading-unit>V</reading-unit>"));
    // The first digit must be 4 or 5 and directly follow the tag, so 50.01 matches while 60.0 and
    // 149.9 do not.
    const QRegularExpression frequency(
        QStringLiteral("<reading-value>[45][0-9]\\.[0-9]+</reading-value> <reading-unit>Hz</reading-unit>"));
    QString page;
    // Early pages may still lack readings, so the page is fetched anew until one single page holds
    // both patterns, and each try overwrites the last.
    const bool live = nivra_test::waitFor(
        [&] {
            nivra::GuardedProcess child;
            QProcess& curl = child.process();
            curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("3"),
                                                QStringLiteral("http://127.0.0.1:%1/").arg(port)});
            // curl gives up by itself after 3 s, within these 4 s. The result goes unchecked
            // because an empty page fails the patterns anyway.
            nivra_test::waitFor([&] { return curl.state() == QProcess::NotRunning; }, 4000);
            page = QString::fromUtf8(curl.readAllStandardOutput());
            return page.contains(voltage) && page.contains(frequency);
        },
        8000);
    EXPECT_TRUE(live) << page.toStdString() << "\n" << meltra.output().right(2000).constData();
    EXPECT_TRUE(page.contains(QStringLiteral("<meta http-equiv=\"refresh\" content=\"10\">")));

    EXPECT_TRUE(rig.stop(QStringLiteral("webrin")));
}

} // namespace
