// svwait ready with no inotify instance to be had (this user's used up)
// waits all the same, looking every second: a service never starts
// without its peer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Until `pid` has ended, up to `ms`: its wait status, -1 if it runs on.
int endedWithin(pid_t pid, int ms)
{
    for (int waited = 0; waited <= ms; waited += 20) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        ::usleep(20000);
    }
    return -1;
}

TEST(SvwaitReady, WithNoWatchToBeHadItWaitsForThePeerAndLooksEverySecond)
{
    if (std::system("unshare --user --map-root-user true 2>/dev/null") != 0)
        GTEST_SKIP() << "no user namespace here, in which to use up the inotify instances";
    char templ[] = "/tmp/nr.svwaitXXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string peer = std::string(templ) + "/peer";
    ::mkdir(peer.c_str(), 0755);
    ::mkdir((peer + "/supervise").c_str(), 0755);
    std::ofstream(peer + "/supervise/stat") << "down\n";
    std::ofstream(peer + "/check") << "#!/bin/sh\nexit 0\n";
    ::chmod((peer + "/check").c_str(), 0755);

    const pid_t waiter = ::fork();
    ASSERT_GE(waiter, 0);
    if (waiter == 0) {
        // This user namespace's limit of inotify instances, 0.
        ::execlp("unshare", "unshare", "--user", "--map-root-user", "sh", "-c",
                 "echo 0 >/proc/sys/user/max_inotify_instances && exec \"$0\" ready peer-test \"$1\" 2>/dev/null",
                 NIVRA_BINARY_DIR "/sim/runinit/svwait", peer.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(endedWithin(waiter, 2500), -1) << "it gave up on a peer that is down";
    std::ofstream(peer + "/supervise/stat") << "run\n";
    const int status = endedWithin(waiter, 5000);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (status < 0) {
        ::kill(waiter, SIGKILL);
        ::waitpid(waiter, nullptr, 0);
    }
    std::system(("rm -rf '" + std::string(templ) + "'").c_str());
}

} // namespace
