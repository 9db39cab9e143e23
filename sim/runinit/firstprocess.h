#pragma once

// The run's first process: scripts/run becomes it (exec) once the root is
// laid out, so that from then on one program takes the stop (Ctrl-C,
// SIGTERM, a hang-up), with its signals blocked from its first
// instruction and read from a signalfd: no moment is left in which a stop
// could be lost or leave the run ignoring the next one. For each start of
// the instrument, the run's own and each reboot's, it runs the start's
// steps (sim/runinit/boot) and forks the run's process 1 (processone.h)
// into PID and mount namespaces of their own; it prints the start's hints,
// passes the stop on to process 1 as a byte on a socket that only the two
// of them hold, and keeps the stop's limit. docs/run-machinery.md draws
// it.

#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

// A run that has not ended this long after its stop was asked for (or
// after process 1 began an end of its own) is killed whole.
constexpr long STOP_LIMIT_MS = 60000;
// A first process stopped (by this computer's user) at the stop's limit is
// killed by the kernel this long after it, and the run with it.
constexpr long STOP_BACKSTOP_MS = 5000;

class FirstProcess
{
public:
    // The signals that stop the run, as main() blocks them.
    static sigset_t stopSignals();

    FirstProcess(std::string rootSbin, std::string guiAt);
    // Until the run has ended: its exit status.
    int run();

private:
    pid_t startChild(const std::vector<std::string>& command, int errors, int steps);
    bool boot(bool afterReboot);
    bool openPowerFifo();
    pid_t startProcessOne(const int link[2], bool afterReboot);
    int awaitProcessOne(pid_t one, int socket);
    void takeSignals(int socket);
    void armLimit(const std::string& what);
    void sayHints() const;
    void startUsbWait(pid_t one);
    void endUsbWait();

    const std::string rootSbin;
    const std::string guiAt;
    const std::string root;
    const std::string services;
    int signals = -1;
    // This process's pidfd, by which its children see it end.
    int self = -1;
    int powerFd = -1;
    // The first stop's signal, 0 before one came.
    int stopSignal = 0;
    // The stop's limit, for the namespace that runs.
    int limit = -1;
    timer_t backstop{};
    bool backstopMade = false;
    bool limitArmed = false;
    // What the limit was armed for, as its line names it.
    std::string limitFor;
    // The wait for the USB line's stand-in, and its pidfd.
    pid_t usbWait = 0;
    int usbWaitFd = -1;
    // The bytes on the socket that were no end's status.
    size_t strangeBytes = 0;
};
