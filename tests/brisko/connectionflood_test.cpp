// The real brisko under a flood of TCP connections that open and close at
// once: its log file keeps what matters, the flood as a few counted lines
// instead of two lines per connection that overflow the log cache.
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelstandin.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using nivra_test::waitFor;

namespace {

void connectAndClose(quint16 port)
{
    const int fd = nivra_test::connectLoopback(port);
    if (fd >= 0)
        ::close(fd);
}

TEST(ConnectionFlood, TheLogKeepsTheCountInsteadOfOverflowing)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    nivra_test::VantelStandIn vantel;
    const quint16 port = nivra_test::freePort();
    nivra_test::ChildProcess brisko;
    ASSERT_TRUE(brisko.start(QStringLiteral("src/arm/brisko/brisko"), {},
                             {QStringLiteral("LOG4CPLUS_APPENDER=ALL"), QStringLiteral("BRISKO_TCP_PORT=%1").arg(port),
                              QStringLiteral("NIVRA_REPEATED_LOG_INTERVAL_MSEC=500")}));
    ASSERT_TRUE(brisko.waitForOutput(QStringLiteral("Serving PC connections on TCP port")))
        << brisko.output().constData();

    for (int i = 0; i < 500; ++i)
        connectAndClose(port);
    // The counts go out with the next connection after their interval.
    QFile file(root(QStringLiteral("/var/lib/nivra/log/brisko.log")));
    QByteArray log;
    const bool counted = waitFor(
        [&] {
            connectAndClose(port);
            log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            file.close();
            return log.contains("closed. (repeated") && log.contains("accepted. (repeated");
        },
        30000);
    EXPECT_TRUE(counted) << log.right(3000).constData();
    EXPECT_FALSE(log.contains("Log messages overflowed the cache!")) << log.right(3000).constData();
    EXPECT_LT(log.count("accepted."), 100);

    // Each connection's end still has its device-lock round trip ahead in
    // brisko; the log is what this is about.
    brisko.signal(SIGKILL);
    brisko.waitForExit(10000);
}

} // namespace
