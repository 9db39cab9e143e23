#pragma once

#include "shared/classlock.h"
#include "thread/lockguard.h"

#include <utility>

namespace shared {

// A process-wide instance of T, created explicitly by the start-up code (or
// on first need after testing getInstance() for null) and released with
// reset(). Creating it again releases the previous instance first, so that
// code which builds a fresh one (a screen, a view, a buffer bound anew)
// needs no reset of its own. Each T has its own recursive class lock.
template <class T>
class InitSingletonT
{
public:
    static thread::Lockable& getClassLock()
    {
        static thread::Lockable* const lock = createClassLock();
        return *lock;
    }

    static T* getInstance()
    {
        thread::LockGuard guard(getClassLock());
        return s_pInstance.ptr;
    }

    // The arguments go to T's constructor (a view's host, for example).
    template <class... Args> static T* createInstance(Args&&... args)
    {
        thread::LockGuard guard(getClassLock());
        // The previous instance goes before the new one is built: an
        // instance may hold what only one can have (a bound socket, a port).
        s_pInstance.release();
        s_pInstance.ptr = new T(std::forward<Args>(args)...);
        return s_pInstance.ptr;
    }

    static void reset()
    {
        thread::LockGuard guard(getClassLock());
        s_pInstance.release();
    }

protected:
    InitSingletonT() = default;
    virtual ~InitSingletonT() = 0;

private:
    // Owns the instance. The pointer is cleared before the instance is
    // deleted, so getInstance() answers null while T's destructor runs, and
    // an instance still alive at process exit is destroyed once.
    struct Holder
    {
        T* ptr = nullptr;
        void release()
        {
            T* old = ptr;
            ptr = nullptr;
            delete old;
        }
        ~Holder() { release(); }
    };
    static Holder s_pInstance;
};

template <class T>
typename InitSingletonT<T>::Holder InitSingletonT<T>::s_pInstance;

template <class T>
InitSingletonT<T>::~InitSingletonT()
{
    // Only forget the instance when it is the one being destroyed: a local
    // object of T (used for its static operations) must not clear the
    // program's instance.
    if (s_pInstance.ptr && static_cast<InitSingletonT<T>*>(s_pInstance.ptr) == this)
        s_pInstance.ptr = nullptr;
}

} // namespace shared
