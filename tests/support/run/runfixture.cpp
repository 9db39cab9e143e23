/*
 * Starts scripts/run on the fixture's root and waits for it in steps that each end the test's step
 * on failure. start() makes the StartedScript that run() refers to, so it or runWhole() comes
 * first.
 */
#include "support/runfixture.h"

#include "support/testapplication.h"

#include <QFileInfo>

namespace nivra_test {

QHash<QString, QByteArray> RunFixture::webrinFirstRunning(const QByteArray& commands)
{
    // exec keeps the shell's pid, so the process started as webrin becomes the real one.
    return {{QStringLiteral("src/arm/webrin/webrin"),
             "#!/bin/sh\n"
             "if [ ! -e \"$NIVRA_ROOT/left\" ]; then\n" +
                 commands +
                 "    : >\"$NIVRA_ROOT/left\"\n"
                 "fi\n"
                 "exec " NIVRA_BINARY_DIR "/src/arm/webrin/webrin\n"}};
}

void RunFixture::waitUntilWebrinLeftItsCommands()
{
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/left"))); }, 30000))
        << run().output().constData();
}

void RunFixture::SetUp()
{
    ensureApplication();
}

void RunFixture::start(const RunOptions& options)
{
    m_run = std::make_unique<StartedScript>(root, options);
    ASSERT_TRUE(m_run->started) << "scripts/run did not start";
}

void RunFixture::runWhole(const RunOptions& options, bool guiAnswers)
{
    // A fatal failure leaves only start() itself; the macro makes runWhole() return too.
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_NO_FATAL_FAILURE(m_run->waitUntilItRunsWhole(guiAnswers));
}

} // namespace nivra_test
