#pragma once

#include "thread/lockable.h"

#include <pthread.h>

namespace thread {

// A recursive POSIX mutex: the owning thread may take it again and it is
// free after as many unlocks as locks.
class Mutex : public Lockable
{
public:
    explicit Mutex(bool flag);
    ~Mutex() override;

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    bool lock() override;
    bool tryLock() override;
    bool unlock() override;

    pthread_mutex_t* nativeHandle() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

} // namespace thread
