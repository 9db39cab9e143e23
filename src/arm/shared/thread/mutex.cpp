/*
 * Wraps a pthread mutex and reports each lock call as true when pthread returns 0.
 */
#include "thread/mutex.h"

namespace thread {

Mutex::Mutex(bool flag)
    : Lockable(flag)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Needed because Thread::setPriority() calls isRunning(), which locks the same monitor again;
    // a normal mutex would deadlock there.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
    if (pthread_mutex_trylock(&m_mutex) == 0)
        pthread_mutex_unlock(&m_mutex);
    pthread_mutex_destroy(&m_mutex);
}

bool Mutex::lock()
{
    return pthread_mutex_lock(&m_mutex) == 0;
}

bool Mutex::tryLock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

bool Mutex::unlock()
{
    return pthread_mutex_unlock(&m_mutex) == 0;
}

} // namespace thread
