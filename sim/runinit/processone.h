#pragma once

// The process 1 of the run's PID namespace, forked by the run's first
// process (firstprocess.h) for each start of the instrument: it mounts the
// namespace's own /proc, shows the stand-ins of ROOT_SBIN over /sbin, runs
// runsvdir on $NIVRA_ROOT/etc/service (again when it ends of itself, as
// runit starts its stage 2 again), reaps the orphans and makes the reboots
// and power-offs asked for by a line "reboot CALL" or "poweroff CALL" on
// the power FIFO. A signal to it is named and ignored, as runit's process
// 1 ignores one from inside; the stop comes from the first process, as a
// byte on the socket that only the two of them hold. Its end goes in
// runit's order (docs/run-machinery.md): the services' ordered stop, what
// else of the run still runs, runit's own, the rest.

#include "linebudget.h"
#include "recentends.h"
#include "requestlines.h"
#include "runprocesses.h"
#include "stopsocket.h"

#include <sys/signalfd.h>
#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// What still runs after the services' stop has this long to end on its
// SIGTERM before it is killed.
constexpr long LEFTOVER_GRACE_MS = 2000;
constexpr size_t CALL_CHARS = 1000;
// runit's own have this long to end once told to exit.
constexpr long RUNIT_GRACE_MS = 2000;
// runsvdir is started again when it ends of itself, up to this many times
// within this window.
constexpr size_t RUNSVDIR_STARTS = 5;
constexpr long RUNSVDIR_WINDOW_MS = 60000;
// A line on the power FIFO with no byte for this long after its last ends
// there, cut short.
constexpr long LINE_QUIET_MS = 1000;
// Of the power FIFO's lines that are no request, this many are named
// within a window, the rest counted.
constexpr size_t FIFO_LINES_NAMED = 5;
constexpr long FIFO_WINDOW_MS = 10000;
// Signals to process 1 are named for this many senders and kinds, each
// once; the rest are counted.
constexpr size_t SIGNAL_SENDERS_NAMED = 8;

// The start by which a queued signal's claimed sender is counted: no
// process has it.
constexpr unsigned long long CLAIMED_START = ~0ULL;

class ProcessOne {
public:
    struct Process {
        pid_t pid;
        pid_t parent;
        char state;
    };

    ProcessOne(int powerFd, int first, std::string rootSbin, bool afterReboot)
        : powerFd(powerFd), first(first), rootSbin(std::move(rootSbin)), afterReboot(afterReboot)
    {
    }
    int run();

private:
    void mountOwnProc();
    void showStandIns();
    pid_t start(const std::vector<std::string>& command, bool ownSession);
    void startRunsvdir();
    void reap();
    void readRequests();
    void take(const RequestLines::Line& line);
    void request(const std::string& line);
    void notARequest(const std::string& what, const std::string& text, size_t bytes);
    void tellCounted(long atMs);
    bool fromFirst();
    void signalled(const signalfd_siginfo& info);
    void tellSignals();
    void end(int status);
    void tellFirst();
    std::set<pid_t> runitProcesses(const std::vector<Process>& processes) const;
    void endTheRest();
    void endLeftovers();
    void endRunit();

    const int powerFd;
    // The socket to the first process: a byte from it is the stop, its end
    // the first process's; a byte to it, the status of an end begun.
    const int first;
    const std::string rootSbin;
    bool afterReboot;
    const std::string root = runprocesses::env("NIVRA_ROOT");
    const std::string services = root + "/etc/service";
    const bool inNamespace = runprocesses::env("RUN_NAMESPACE") == "pid" && getpid() == 1;
    bool ownProc = false;
    std::string hostProc;
    int signals = -1;
    RequestLines lines;
    // Goes off when a line under way on the power FIFO has had no byte for
    // LINE_QUIET_MS.
    int quiet = -1;
    LineBudget fifoLines{FIFO_LINES_NAMED, FIFO_WINDOW_MS};
    // Goes off when the window with lines counted unnamed ends.
    int fifoWindow = -1;
    // The signals to process 1 by kind and sender (its pid and its start,
    // 0 for one that had ended): its name, and how many came.
    std::map<std::tuple<int, pid_t, unsigned long long>, std::pair<std::string, size_t>> signalsSent;
    size_t signalsUnnamed = 0;
    // The bytes from the first process that were no stop.
    size_t strangeBytes = 0;
    pid_t runsvdir = 0;
    bool runsvdirStarted = false;
    RecentEnds runsvdirEnds{RUNSVDIR_WINDOW_MS};
    pid_t stage3 = 0;
    bool ending = false;
    bool stage3Done = false;
    int status = EXIT_STOP;
};
