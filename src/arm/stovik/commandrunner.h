#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <sys/types.h>

namespace stovik {

// Runs the tools and the package scripts of the stick service's update
// jobs: each with an argument list and its limits, one at a time in the
// thread of its job, all of a job's commands within the job's time, and
// none left behind when the service stops, except the one that is to
// outlive it.
class CommandRunner
{
public:
    // Exit status of a command that could not be started, as a shell reports it.
    static constexpr int NOT_STARTED = 127;
    // What run gives when no process could be made, and when the command
    // was stopped at the time limit.
    static constexpr int NO_PROCESS = -1;
    static constexpr int TIMED_OUT = -2;
    // What run gives once the service is stopping: for the command that
    // the stop cut off, and, starting nothing, for any later one.
    static constexpr int STOPPED = -3;
    // What run gives for a command that outlives the service when the
    // service stops while it runs.
    static constexpr int LEFT_RUNNING = -4;
    // What is kept of a tool's error output for the log line of the step it
    // failed: its reason comes first, and a hostile package may make it long.
    static constexpr size_t ERROR_WORDS_BYTES = 512;
    // How a command killed for writing past its file size limit ends.
    static constexpr int FILE_SIZE_EXCEEDED = 128 + SIGXFSZ;
    static constexpr uint64_t NO_FILE_SIZE_LIMIT = std::numeric_limits<uint64_t>::max();

    // What becomes of a command when this service ends.
    enum class AtServiceEnd {
        // A stop kills it with its process group; it dies with a service that
        // is killed outright (the command itself; what it started lives on then).
        ENDS,
        // It runs to its end whatever becomes of the service: a step that may
        // itself stop the service on its way. No pipe may lead to the service.
        RUNS_ON,
    };

    // Starts `command` (its first word looked up through PATH unless it holds a
    // slash) with no shell in between, unless it is a file that the system does
    // not take for a program (a script without a "#!" line), which the shell
    // runs with the arguments as they are; and waits for it, at most until the
    // update job's time is over. Returns its exit status, NOT_STARTED when it
    // could not be started, NO_PROCESS when no process could be made,
    // TIMED_OUT (logged) when it was stopped at the job's time limit or the job
    // had no time left to start it, STOPPED when the service stops while it
    // runs or before it starts, LEFT_RUNNING when it stops while a command that
    // runs on does. A command killed by a signal counts as failed
    // (128 plus the signal, as shells report it): a script that crashed has
    // not succeeded.
    //
    // A command that ends with NOT_STARTED may have run and ended so itself (a
    // script whose own command was not found): with `startError`, that is 0
    // then, and otherwise the reason (an errno value) it could not be started.
    //
    // The command runs in a session of its own, without a controlling terminal
    // and with /dev/null as its input: nothing it starts may wait for an answer
    // from the terminal the service was started from (unzip asks there for the
    // password of an encrypted member). At the job's time limit its whole
    // process group is killed. `atEnd` says what a stop of the service does to
    // it.
    //
    // With `output`, keeps its standard output up to its end, at most
    // `outputBytes`. With `errors`, keeps the start of its error output for the
    // log line of a step it fails, and passes all of it on to this service's.
    // With `fileSizeLimit`, no file it writes may grow past that
    // many bytes: a write across the limit is cut short there, one beyond it
    // kills the command with SIGXFSZ whatever this service does with that
    // signal. The limit holds for every file the command writes, its standard
    // output and error too: where those are this service's log file, long past
    // any member's size, they reach it through a pipe and this service instead.
    static int run(const std::vector<std::string>& command, std::string* output, size_t outputBytes,
                   uint64_t fileSizeLimit = NO_FILE_SIZE_LIMIT, std::string* errors = nullptr,
                   int* startError = nullptr, AtServiceEnd atEnd = AtServiceEnd::ENDS);

    // A package's program run as the update steps log it: "Executing" with
    // the command line, a failed fork as an error. The program's exit status;
    // below zero when it could not be forked, the update job's time was over
    // or the service stops.
    static int runLogged(const std::vector<std::string>& command, uint64_t fileSizeLimit = NO_FILE_SIZE_LIMIT,
                         std::string* errors = nullptr, int* startError = nullptr,
                         AtServiceEnd atEnd = AtServiceEnd::ENDS);
    // Whether a command that runLogged ran succeeded; one that could not be
    // started is logged as such.
    static bool succeeded(int status);
    // Why the file `path`, which is there, could not be started, from the
    // reason exec gave.
    static std::string whyNotRun(const std::string& path, int error);
    // `command`'s words, a blank between each two, as the log shows a command.
    static std::string commandLine(const std::vector<std::string>& command);

    // An update job of this thread starts: its commands share one time
    // limit from here on, until it ends. The thread goes on with other work
    // after the end: a command it runs later is no part of this job and its
    // spent time.
    static void startJob();
    static void endJob();
    // How long the commands of one update job may take in all (ten minutes):
    // at the limit the running one is stopped and counts as failed, and no
    // further one starts. For the jobs that start after the call.
    static void setJobTimeLimit(std::chrono::milliseconds limit);

    // For the end of the service, from any thread: kills the command that
    // runs now with its process group, and no command starts any more. A
    // command that is to outlive the service is left to run to its end.
    static void stopCommands();
    // True once the commands are stopped: a step that failed since may have
    // been cut off, which says nothing about the package or the stick.
    static bool stopping();

    // The process id of the command recorded as outliving a service (its
    // record is kept while it runs) when it still runs; 0 when none does. A
    // record left by a command that has ended is removed.
    static pid_t outlivingCommandStillRunning();
    // For the tests of the order in which a command that outlives the
    // service is recorded and started: `step` runs in the service just
    // before the record is written (nothing when it is empty). A test's step
    // may wait there for what the command would do if it ran unrecorded.
    static void setBeforeRecordStep(std::function<void()> step);
};

} // namespace stovik
