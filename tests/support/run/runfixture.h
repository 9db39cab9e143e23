#pragma once

#include "support/buildtree.h"
#include "support/heldnamespace.h"
#include "support/rootprocesses.h"
#include "support/runends.h"
#include "support/runprobes.h"
#include "support/servicetable.h"
#include "support/startedscript.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <memory>

namespace nivra_test {

// A test of scripts/run: a fresh root of the test's own, and the run on it
// that runWhole() or start() begins and the end of the test stops.
//
//     TEST_F(RunFixture, …)
//     {
//         ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
//         StartedScript& script = run();
//         …
class RunFixture : public ::testing::Test
{
public:
    // The scripts of RunOptions for a webrin that, at its first start only,
    // runs the shell lines `commands` (each ending in a newline) and then
    // makes the file "left" in the root, before it becomes the real webrin.
    static QHash<QString, QByteArray> webrinFirstRunning(const QByteArray& commands);


protected:
    void SetUp() override;

    // The run on `root`, started as `options` say, once it runs whole
    // (the GUI answering unless `guiAnswers` is false).
    void runWhole(const RunOptions& options = {}, bool guiAnswers = true);
    // The run on `root`, started and not waited for.
    void start(const RunOptions& options = {});
    StartedScript& run() { return *m_run; }
    // Until webrin's first commands (webrinFirstRunning) have run.
    void waitUntilWebrinLeftItsCommands();

    TempRoot root;

private:
    std::unique_ptr<StartedScript> m_run;
};

} // namespace nivra_test
