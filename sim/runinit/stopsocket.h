#pragma once

// The bytes on the socket that only the run's first process and its
// process 1 hold: the first process sends the stop, process 1 the status
// of an end it began, which is also how it ends (its exit status, which
// the first process passes on).

constexpr int EXIT_POWER_OFF = 0;
constexpr int EXIT_RUNSVDIR_ENDED = 1;
constexpr int EXIT_REBOOT = 99;
constexpr int EXIT_STOP = 143;
// The first process's one request on the socket: the stop.
constexpr char STOP_BYTE = 's';

// Whether BYTE, from process 1, is the status of an end it began.
inline bool isEndStatus(int byte)
{
    return byte == EXIT_POWER_OFF || byte == EXIT_RUNSVDIR_ENDED || byte == EXIT_REBOOT || byte == EXIT_STOP;
}
