#pragma once

#include "support/childprocess.h"

#include <csignal>

namespace nivra_test {

// Stops the run as SIGTERM does, also when a test ends early.
struct StoppedAtTheEnd
{
    nivra_test::ChildProcess& run;
    ~StoppedAtTheEnd()
    {
        if (run.isRunning()) {
            run.signal(SIGTERM);
            run.waitForExit(60000);
        }
    }
};

} // namespace nivra_test
