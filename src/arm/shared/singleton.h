/*
 * Builds one T per type on demand, with the class lock held during each lookup so that threads
 * racing for the first call get the same object.
 */
#pragma once

#include "shared/classlock.h"
#include "thread/lockguard.h"

#include <memory>

namespace shared {

// A process-wide instance of T, created by the first getInstance().
template <class T>
class SingletonT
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
        static std::unique_ptr<T> instance;
        if (!instance)
            instance.reset(new T());
        return instance.get();
    }

protected:
    SingletonT() = default;
    virtual ~SingletonT() = 0;
};

// A pure virtual destructor still needs a body, because derived destructors call it.
template <class T>
SingletonT<T>::~SingletonT() = default;

} // namespace shared
