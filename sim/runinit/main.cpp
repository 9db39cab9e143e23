// The off-device run's own init (docs/run-machinery.md):
//
//   runinit run ROOT_SBIN GUI_AT
//   runinit relay
//
// `run`: the run's first process (firstprocess.h), which scripts/run
// becomes once the root is laid out; it forks the process 1 of each of the
// run's PID namespaces (processone.h). ROOT_SBIN holds the stand-ins that
// process 1 shows over /sbin, GUI_AT says where the GUI shows, for the
// start's hints. Exit status: 0 after a power-off, 1 when runsvdir ended of
// itself too often or the run could not start, 130, 143 or 129 after a
// stop by SIGINT, SIGTERM or SIGHUP.
//
// `relay` copies a log service's pipe to the run's output when its log
// folder cannot be used (relay.h).

#include "firstprocess.h"
#include "relay.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // The stop is held from here on: a signal that comes before this ends
    // the process with nothing started, one that comes after waits for the
    // first process to take it.
    const sigset_t stops = FirstProcess::stopSignals();
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    if (argc == 4 && std::strcmp(argv[1], "run") == 0)
        return FirstProcess(argv[2], argv[3]).run();
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    if (argc == 2 && std::strcmp(argv[1], "relay") == 0)
        return relay();
    std::fprintf(stderr, "usage: runinit run ROOT_SBIN GUI_AT | runinit relay\n");
    return 2;
}
