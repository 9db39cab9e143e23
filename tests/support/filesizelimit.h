#pragma once

// While it lives, every write that would take a file of this process past
// `bytes` fails (EFBIG, the signal ignored). Unlike a read-only directory
// this holds for root too, so a failed write can be tested whoever runs the
// tests.

#include "support/scopedstate.h"

#include <csignal>

#include <sys/resource.h>

namespace nivra_test {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes) : m_ignored(SIGXFSZ, SIG_IGN)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    // Given back after the limit.
    ScopedSignalAction m_ignored;
    rlimit m_saved;
    bool m_active;
};

} // namespace nivra_test
