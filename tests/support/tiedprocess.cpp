#include "support/tiedprocess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace nivra_test {

TiedProcess::TiedProcess() : m_parent(::getpid()) { }

void TiedProcess::setupChildProcess()
{
    // SIGKILL rather than SIGTERM: a program that hangs or is slow to end
    // must not outlive the test program either.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended between the fork and the line above.
    if (::getppid() != m_parent)
        ::_exit(127);
}

} // namespace nivra_test
