#include "relay.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

// What a log service runs when its folder cannot be used: its service's
// console output, whole, on the run's output. runsv hands it the pipe in
// non-blocking mode, so it waits for the pipe to be readable.
int relay()
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return 1;
            pollfd readable{STDIN_FILENO, POLLIN, 0};
            poll(&readable, 1, -1);
            continue;
        }
        size_t done = 0;
        while (done < static_cast<size_t>(n)) {
            const ssize_t written = write(STDERR_FILENO, buffer + done, static_cast<size_t>(n) - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno == EAGAIN) {
                pollfd writable{STDERR_FILENO, POLLOUT, 0};
                poll(&writable, 1, -1);
                continue;
            }
            if (written <= 0)
                return 1;
            done += static_cast<size_t>(written);
        }
    }
}
