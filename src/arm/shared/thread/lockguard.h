#pragma once

#include "thread/lockable.h"

namespace thread {

// Holds a lockable for a scope, also on the exception path.
class LockGuard
{
public:
    explicit LockGuard(Lockable& lockable) : m_lockable(&lockable) { m_lockable->lock(); }
    ~LockGuard() { m_lockable->unlock(); }

    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lockable* m_lockable;
};

} // namespace thread
