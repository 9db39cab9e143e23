// The run's first process (runinit run) holds the stop from its first
// instruction on: a Ctrl-C, SIGTERM or hang-up while a start's steps run
// ends them at once with a line naming the step under way, starts nothing
// after them, and ends the run with the stop's status, its line, and the
// power FIFO removed. In the run's namespaces nothing of the steps
// outlives the first process, nor keeps the run's lock, once it is killed
// outright.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string madeFolder(const std::string& path)
{
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
        ::mkdir(path.substr(0, at).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
    return path;
}

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

bool exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

bool waitUntil(const std::string& path, int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (exists(path))
            return true;
        ::usleep(10000);
    }
    return false;
}

struct StepsEnd
{
    const char* name;
    // A stop, or SIGKILL of the first process.
    int signal;
    // Whether the run has namespaces of its own (RUN_NAMESPACE=pid).
    bool inNamespace;
};

class FirstProcessStop : public testing::TestWithParam<StepsEnd>
{
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/nr.firstXXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        base = templ;
        root = madeFolder(base + "/root");
        madeFolder(root + "/var/lib/nivra-sim");
        tree = madeFolder(base + "/tree");
        madeFolder(tree + "/sim/runit");
        writeFile(tree + "/sim/runit/services", "");
        // A start's step that does not end, as one on a hung disk.
        madeFolder(tree + "/sim/runinit");
        writeFile(tree + "/sim/runinit/boot",
                  "#!/bin/sh\n"
                  "[ \"$1\" != start ] || mkfifo -m 0600 \"$NIVRA_ROOT/var/lib/nivra-sim/power\"\n"
                  "echo 'a step that hangs' >&3\n"
                  ": >\"$NIVRA_ROOT/began\"\n"
                  "sleep 60\n"
                  ": >\"$NIVRA_ROOT/ended\"\n",
                  0755);
    }
    void TearDown() override { std::system(("rm -rf '" + base + "'").c_str()); }

    std::string base, root, tree;
};

// Whether the flock of the folder PATH is free within 0.3 s: no process
// holds it then.
bool lockFreed(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool free = false;
    for (int waited = 0; waited <= 300 && !free; waited += 10)
        free = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (::usleep(10000), false);
    ::close(fd);
    return free;
}

TEST_P(FirstProcessStop, EndsTheStepsUnderWayAndStartsNothing)
{
    const StepsEnd& c = GetParam();
    if (c.inNamespace && ::geteuid() != 0)
        GTEST_SKIP() << "a PID namespace of the steps' own needs root here";
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::string logDir = root + "/log";
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        // The root held as scripts/run holds it, its lock for every
        // process of the run.
        const int lock = ::open(root.c_str(), O_RDONLY);
        if (lock < 0 || ::dup2(lock, 9) != 9 || ::flock(9, LOCK_EX | LOCK_NB) != 0)
            ::_exit(126);
        const std::string environment[] = {"NIVRA_ROOT=" + root, "RUN_TREE=" + tree, "LOG_DIR=" + logDir,
                                           "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                           std::string("RUN_NAMESPACE=") + (c.inNamespace ? "pid" : "")};
        char* envp[] = {const_cast<char*>(environment[0].c_str()), const_cast<char*>(environment[1].c_str()),
                        const_cast<char*>(environment[2].c_str()), const_cast<char*>(environment[3].c_str()),
                        const_cast<char*>(environment[4].c_str()), nullptr};
        const std::string program = NIVRA_BINARY_DIR "/sim/runinit/runinit";
        const std::string sbin = root + "/sbin";
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("run"), const_cast<char*>(sbin.c_str()),
                        const_cast<char*>("GUI on the offscreen platform"), nullptr};
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }
    ::close(out[1]);
    ASSERT_TRUE(waitUntil(root + "/began", 10000));
    ASSERT_EQ(::kill(first, c.signal), 0);
    if (c.signal == SIGKILL) {
        ::waitpid(first, nullptr, 0);
        ::close(out[0]);
        EXPECT_TRUE(lockFreed(root)) << "the steps outlived the first process, with the run's lock";
        return;
    }
    std::string output;
    char buffer[4096];
    ssize_t n;
    // Until its output ends, 20 s at most: a run that went on starts what
    // holds the output open.
    pollfd readable{out[0], POLLIN, 0};
    for (int round = 0; round < 200 && !(readable.revents & POLLHUP); ++round)
        if (::poll(&readable, 1, 100) > 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, size_t(n));
    ::close(out[0]);
    int status = -1;
    bool ended = false;
    for (int round = 0; round < 500 && !ended; ++round)
        ended = ::waitpid(first, &status, WNOHANG) == first || (::usleep(10000), false);
    if (!ended) {
        ::kill(first, SIGKILL);
        ::waitpid(first, &status, 0);
        FAIL() << "the run went on after its stop: " << output;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    EXPECT_EQ(output, "run: the stop ended the start's step under way: a step that hangs\n"
                      "run: stopped; logs are in " +
                          logDir + "\n");
    EXPECT_FALSE(exists(root + "/var/lib/nivra-sim/power"));
    EXPECT_TRUE(lockFreed(root)) << "the steps outlived the run, with its lock";
}

INSTANTIATE_TEST_SUITE_P(Ends, FirstProcessStop,
                         testing::Values(StepsEnd{"Term", SIGTERM, false}, StepsEnd{"Int", SIGINT, false},
                                         StepsEnd{"Hup", SIGHUP, false}, StepsEnd{"TermInANamespace", SIGTERM, true},
                                         StepsEnd{"KillOfTheFirstProcessInANamespace", SIGKILL, true}),
                         [](const testing::TestParamInfo<StepsEnd>& info) { return std::string(info.param.name); });

} // namespace
