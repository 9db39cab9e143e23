#pragma once

// While it lives, every write that would take a file of this process past
// `bytes` fails (EFBIG, the signal ignored). Unlike a read-only directory
// this holds for root too, so a failed write can be tested whoever runs the
// tests.

#include <csignal>

#include <sys/resource.h>

namespace nivra_test {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_saved;
    void (*m_handler)(int);
    bool m_active;
};

} // namespace nivra_test
