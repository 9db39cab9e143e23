/*
 * Keeps the state of a pthread in a Thread object and a process-wide map from pthread handles to
 * objects. setHandle() ties the two together: a real handle is registered in the map, NO_HANDLE
 * removes the former one, and fromHandle() and getName() look entries up. An object's state is
 * guarded by its own monitor, the map by the class lock. Where both are held, as in setHandle(),
 * the monitor is taken first; the opposite order elsewhere could deadlock.
 */
#include "thread/thread.h"

#include "nivra/logging.h"
#include "thread/lockguard.h"
#include "thread/processwide.h"
#include "thread/sleepmicroseconds.h"

#include <sched.h>
#include <signal.h>
#include <sys/time.h>

#include <cstdlib>

namespace thread {

const int Thread::WAKE_UP_SIGNAL = SIGWINCH;
const char* const Thread::EXTERNAL_NAME = "EXTERNAL";

namespace {

const pthread_t NO_HANDLE = pthread_t();

bool g_wakeUpHandlerInstalled = false;

// SIGWINCH is ignored by default, and an ignored signal interrupts nothing; even an empty handler
// lets a blocking call be interrupted.
void ignoreWakeUp(int)
{
}

void ignoreWakeUpWithInfo(int, siginfo_t*, void*)
{
}

pthread_t orCaller(pthread_t handle)
{
    return handle == NO_HANDLE ? ::pthread_self() : handle;
}

} // namespace

Thread::Thread(const char* name, int priority, bool flag, size_t stackSize)
    : Monitor(flag)
    , m_priority(priority)
    , m_name(name)
    , m_handle(NO_HANDLE)
    , m_pendingSleep(0)
{
    ::pthread_attr_init(&m_attributes);
    ::pthread_attr_setdetachstate(&m_attributes, PTHREAD_CREATE_JOINABLE);
    if (stackSize != 0)
        ::pthread_attr_setstacksize(&m_attributes, stackSize);
    installWakeUpHandler();
}

Thread::~Thread()
{
    // A registry entry must not outlive its object: a later lookup of the
    // handle would hand out a dangling pointer.
    {
        LockGuard guard(getClassLock());
        THREAD_FROM_HANDLE& threads = getHandleMap();
        // The search goes by object, not by handle, so it removes each entry that points here.
        for (auto entry = threads.begin(); entry != threads.end();) {
            if (entry->second == this)
                entry = threads.erase(entry);
            else
                ++entry;
        }
    }
    ::pthread_attr_destroy(&m_attributes);
}

void Thread::installWakeUpHandler()
{
    LockGuard guard(getClassLock());
    if (g_wakeUpHandlerInstalled)
        return;
    g_wakeUpHandlerInstalled = true;
    // Without SA_RESTART among the kept flags, the handler makes blocking
    // calls of the woken thread return with EINTR.
    struct sigaction previous;
    ::sigaction(WAKE_UP_SIGNAL, nullptr, &previous);
    // The copy keeps the mask and flags already set; SA_SIGINFO among them decides which handler
    // signature the system calls.
    struct sigaction action = previous;
    if (previous.sa_flags & SA_SIGINFO)
        action.sa_sigaction = ignoreWakeUpWithInfo;
    else
        action.sa_handler = ignoreWakeUp;
    ::sigaction(WAKE_UP_SIGNAL, &action, nullptr);
}

bool Thread::isRunning()
{
    LockGuard guard(*this);
    return m_handle != NO_HANDLE && ::pthread_kill(m_handle, 0) == 0;
}

pthread_t Thread::getHandle()
{
    LockGuard guard(*this);
    return m_handle;
}

void Thread::setHandle(pthread_t handle)
{
    LockGuard guard(*this);
    const pthread_t previous = m_handle;
    m_handle = handle;
    if (handle != NO_HANDLE)
        registerHandle(this, handle);
    else if (previous != NO_HANDLE)
        unregisterHandle(previous);
}

unsigned Thread::getPendingSleep()
{
    LockGuard guard(*this);
    return m_pendingSleep;
}

void Thread::setPendingSleep(unsigned microseconds)
{
    LockGuard guard(*this);
    m_pendingSleep = microseconds;
}

int Thread::setPriority(int priority)
{
    LockGuard guard(*this);
    const int previous = m_priority;
    m_priority = priority;
    // For a running thread the result is the priority the scheduler had, otherwise the one stored
    // here before.
    if (isRunning())
        return setSchedulingPriority(m_handle, priority);
    return previous;
}

void Thread::wakeUp()
{
    LockGuard guard(*this);
    // A thread does not signal itself. One inside sleep() still sleeps its full time, since
    // sleepMicroseconds() goes on after EINTR.
    if (m_handle != NO_HANDLE && isRunning() && !::pthread_equal(m_handle, ::pthread_self()))
        ::pthread_kill(m_handle, WAKE_UP_SIGNAL);
}

bool Thread::sleep(unsigned microseconds)
{
    // getHandle() gives the monitor back before the sleep, so other threads can use this object
    // meanwhile.
    const pthread_t handle = getHandle();
    if (handle != NO_HANDLE && ::pthread_equal(handle, ::pthread_self()))
        return sleepMicroseconds(microseconds) == 0;

    LockGuard guard(*this);
    // A call from outside the thread only notes the time, and a further one is refused while a
    // nonzero request is pending.
    if (m_pendingSleep != 0)
        return false;
    m_pendingSleep = microseconds;
    return true;
}

bool Thread::yield()
{
    return ::sched_yield() == 0;
}

int Thread::setSchedulingPriority(pthread_t handle, int priority)
{
    handle = orCaller(handle);
    int policy = SCHED_OTHER;
    sched_param current;
    current.sched_priority = 0;
    ::pthread_getschedparam(handle, &policy, &current);
    const int previous = current.sched_priority;

    // Raising a SCHED_OTHER thread from 0 to 10 asks for SCHED_RR at 10 and returns 0; asking for
    // 0 on a thread already at SCHED_OTHER and 0 changes nothing.
    const int wanted = priority > 0 ? SCHED_RR : SCHED_OTHER;
    if (priority != previous || wanted != policy) {
        sched_param parameters;
        parameters.sched_priority = priority;
        ::pthread_setschedparam(handle, wanted, &parameters);
    }
    return previous;
}

void Thread::getAbsoluteTime(timespec& time, int seconds)
{
    timeval now;
    ::gettimeofday(&now, nullptr);
    time.tv_sec = now.tv_sec + seconds;
    // 250,000 microseconds become 250,000,000 ns. The time is wall-clock time, which a condition
    // variable's timed wait uses by default.
    time.tv_nsec = now.tv_usec * 1000L;
}

void Thread::registerHandle(Thread* thread, pthread_t handle)
{
    LockGuard guard(getClassLock());
    getHandleMap().emplace(handle, thread);
}

void Thread::unregisterHandle(pthread_t handle)
{
    LockGuard guard(getClassLock());
    getHandleMap().erase(handle);
}

Thread* Thread::fromHandle(pthread_t handle)
{
    LockGuard guard(getClassLock());
    const THREAD_FROM_HANDLE& threads = getHandleMap();
    const auto entry = threads.find(orCaller(handle));
    return entry == threads.end() ? nullptr : entry->second;
}

const char* Thread::getName(pthread_t handle)
{
    LockGuard guard(getClassLock());
    const THREAD_FROM_HANDLE& threads = getHandleMap();
    const auto entry = threads.find(orCaller(handle));
    return entry == threads.end() ? EXTERNAL_NAME : entry->second->m_name;
}

void Thread::finishAll(THREAD_FROM_HANDLE& threads)
{
    // A finishing thread may unregister itself: walk a copy.
    const THREAD_FROM_HANDLE snapshot = threads;
    for (const auto& entry : snapshot)
        entry.second->finish(true);
    threads.clear();
}

Thread::THREAD_FROM_HANDLE& Thread::getHandleMap()
{
    // Never destroyed, so Thread destructors that run at process exit still find the map.
    return processWideObject<Thread, THREAD_FROM_HANDLE>();
}

Mutex& Thread::getClassLock()
{
    // The owner type makes this a different mutex from the one Lock::getClassLock() returns.
    return processWideObject<Thread, Mutex>(false);
}

} // namespace thread
