// A log service's relay: its service's console output, whole, on the run's
// output, from the non-blocking pipe runsv hands it, until the pipe's end.
#include "runinit/relay.h"

#include <gtest/gtest.h>

#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Relay, CopiesANonBlockingPipeWholeUntilItsEnd)
{
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The pipe's other ends are the test's alone: its end is the
        // writer's close.
        ::close(in[1]);
        ::close(out[0]);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
        ::_exit(relay());
    }
    ::close(in[0]);
    ::close(out[1]);
    // More than a pipe holds, in writes of odd sizes, a pause between.
    std::string sent;
    for (int i = 0; sent.size() < 300000; ++i)
        sent += std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
    std::string received;
    size_t written = 0;
    bool inOpen = true;
    for (;;) {
        pollfd fds[] = {{out[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
        ASSERT_GT(::poll(fds, 2, 10000), 0) << "the relay stalled at " << received.size() << " bytes";
        if (fds[1].revents & POLLOUT) {
            const ssize_t n = ::write(in[1], sent.data() + written, std::min<size_t>(sent.size() - written, 4093));
            ASSERT_GT(n, 0);
            written += size_t(n);
            if (written == 100000)
                ::usleep(100000);
            if (written == sent.size()) {
                ::close(in[1]);
                inOpen = false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[65536];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, size_t(n));
        }
    }
    ::close(out[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

} // namespace
