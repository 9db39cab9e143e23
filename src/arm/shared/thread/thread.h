#pragma once

#include "thread/monitor.h"
#include "thread/mutex.h"

#include <pthread.h>

#include <cstddef>
#include <ctime>
#include <map>

namespace thread {

// A POSIX thread object: its name, priority and start attributes, the
// handle of the running thread (registered process-wide, so code can find
// the object of the thread it runs on) and a wake-up signal that makes a
// blocking call in that thread return early. Starting the thread is the
// derived class's business; it sets the handle once the thread runs.
class Thread : public Monitor
{
public:
    typedef std::map<pthread_t, Thread*> THREAD_FROM_HANDLE;

    // Sent by wakeUp(); its handler does nothing, the interruption is the point.
    static const int WAKE_UP_SIGNAL;
    // The name of a thread that has no object here.
    static const char* const EXTERNAL_NAME;

    // `name` is kept, not copied; a `stackSize` of 0 keeps the default.
    Thread(const char* name, int priority, bool flag, size_t stackSize);
    ~Thread() override = 0;

    // Asks the thread to end; `wait` true: until it has ended.
    virtual void finish(bool wait) = 0;

    bool isRunning();
    pthread_t getHandle();
    // A non-zero handle registers this object under it; 0 unregisters.
    void setHandle(pthread_t handle);
    unsigned getPendingSleep();
    void setPendingSleep(unsigned microseconds);
    // The attributes to start the thread with: joinable, with the stack size.
    pthread_attr_t* getAttributes() { return &m_attributes; }

    // Applied at once when the thread runs; returns the previous priority.
    int setPriority(int priority);
    void wakeUp();
    // From the thread itself: sleeps. From another thread: records the time
    // as the thread's pending sleep, false when one is pending already.
    bool sleep(unsigned microseconds);

    static bool yield();
    // Handle 0: the calling thread. Above 0 round-robin real-time, else the
    // normal policy; returns the previous priority.
    static int setSchedulingPriority(pthread_t handle, int priority);
    // The wall-clock time `seconds` from now.
    static void getAbsoluteTime(timespec& time, int seconds);

    // Handle 0 stands for the calling thread in fromHandle() and getName().
    static void registerHandle(Thread* thread, pthread_t handle);
    static void unregisterHandle(pthread_t handle);
    static Thread* fromHandle(pthread_t handle);
    static const char* getName(pthread_t handle);
    static void finishAll(THREAD_FROM_HANDLE& threads);

    static THREAD_FROM_HANDLE& getHandleMap();
    static Mutex& getClassLock();

private:
    static void installWakeUpHandler();

    pthread_attr_t m_attributes;
    int m_priority;
    const char* m_name;
    pthread_t m_handle;
    unsigned m_pendingSleep;
};

} // namespace thread
