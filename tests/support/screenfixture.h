#pragma once

#include "support/sessiontestclock.h"

namespace nivra_test {

// A screen built above a recording host, on the fixed clock: the GUI
// application, the process state a screen reads left by an earlier test
// cleared, and the active session's buffer, in which every screen looks.
class ScreenFixture : public session_test::FixedClockFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace nivra_test
