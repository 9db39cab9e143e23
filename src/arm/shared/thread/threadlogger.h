#pragma once

#include "thread/lockable.h"

#include <map>
#include <string>

namespace thread {

class Thread;

// The threads that log, by the scope they log for.
class ThreadLogger
{
public:
    typedef std::map<std::string, Thread*> THREAD_MAP;

    virtual ~ThreadLogger();

    // Guards the map.
    static Lockable& getClassLock();
    static THREAD_MAP& getThreadByScope();
};

} // namespace thread
