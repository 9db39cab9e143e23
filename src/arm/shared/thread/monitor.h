#pragma once

#include "thread/lockable.h"
#include "thread/mutex.h"

namespace thread {

// A lockable object that carries its own recursive mutex, for classes whose
// instances guard their own state.
class Monitor : public Lockable
{
public:
    explicit Monitor(bool flag);
    ~Monitor() override = 0;

    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    bool lock() override;
    bool tryLock() override;
    bool unlock() override;

private:
    Mutex m_mutex;
    Lockable* m_lockable;
};

} // namespace thread
