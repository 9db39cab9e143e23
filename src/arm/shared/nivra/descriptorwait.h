#pragma once

#include <poll.h>

namespace nivra {

// Waits up to `ms` (0: not at all) for `fd` to become readable; true once it
// is. A stop descriptor is asked this way. A negative `fd` never becomes
// readable: the wait is then a plain pause.
inline bool readableWithin(int fd, int ms)
{
    struct pollfd entry = {fd, POLLIN, 0};
    return ::poll(&entry, 1, ms) > 0 && (entry.revents & POLLIN);
}

} // namespace nivra
