#pragma once

// The programs' own signal handlers (UnixSignalHandler) in a test process,
// given back with what they leave when this ends: the dispositions they
// replaced, an empty stop descriptor and the exit codes as they were. Left
// as they are, a later TERM (the whole run's time limit) would be taken
// instead of ending the test program, and every later user of the stop
// descriptor in the process would stop at once. Make it before the
// handlers are installed (by the test or by the program's start-up).

#include "support/scopedstate.h"
#include "system/unixsignalhandler.h"

#include <QMap>

#include <csignal>
#include <optional>

#include <unistd.h>

namespace nivra_test {

class ProgramSignalHandlers
{
public:
    ProgramSignalHandlers() : m_exitCodes(nivra_system::UnixSignalHandler::s_exitCodes)
    {
        for (int i = 0; i < COUNT; ++i)
            m_actions[i].emplace(SIGNALS[i]);
    }
    ~ProgramSignalHandlers()
    {
        // No signal writes to the pipe once the handlers are gone.
        for (auto& action : m_actions)
            action.reset();
        if (const int stop = nivra_system::UnixSignalHandler::stopDescriptor(); stop >= 0) {
            char bytes[64];
            while (::read(stop, bytes, sizeof bytes) > 0) {
            }
        }
        nivra_system::UnixSignalHandler::s_exitCodes = m_exitCodes;
    }
    ProgramSignalHandlers(const ProgramSignalHandlers&) = delete;
    ProgramSignalHandlers& operator=(const ProgramSignalHandlers&) = delete;

private:
    // Those installDefaultSignalHandlers() installs.
    static constexpr int SIGNALS[] = {SIGABRT, SIGINT, SIGTERM};
    static constexpr int COUNT = sizeof SIGNALS / sizeof SIGNALS[0];
    std::optional<ScopedSignalAction> m_actions[COUNT];
    QMap<int, int> m_exitCodes;
};

} // namespace nivra_test
