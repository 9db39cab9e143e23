#pragma once

// What a test changes in its own process, given back however the test ends.
// A failed ASSERT returns from the test body at once, past any restoring
// line below it, and every later test of the same program would run with
// the change: with the host's "/" as its root, say.

#include <QByteArray>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace nivra_test {

// An environment variable, given back the value (or the absence) it had
// when this was made. set() may change it any number of times meanwhile.
class ScopedEnv
{
public:
    explicit ScopedEnv(const char* name) : m_name(name)
    {
        const char* value = std::getenv(name);
        m_had = value != nullptr;
        if (value)
            m_saved = value;
    }
    ScopedEnv(const char* name, const char* value) : ScopedEnv(name) { set(value); }
    ~ScopedEnv() { set(m_had ? m_saved.constData() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // nullptr unsets it.
    void set(const char* value) const
    {
        if (value)
            ::setenv(m_name.constData(), value, 1);
        else
            ::unsetenv(m_name.constData());
    }

private:
    QByteArray m_name;
    QByteArray m_saved;
    bool m_had = false;
};

// TZ as ScopedEnv keeps it, with the C library's local time following it
// each time it changes, also when it is given back.
class ScopedTimeZone
{
public:
    ScopedTimeZone() { m_zone.emplace("TZ"); }
    explicit ScopedTimeZone(const char* zone) : ScopedTimeZone() { set(zone); }
    ~ScopedTimeZone()
    {
        m_zone.reset();
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // nullptr unsets it.
    void set(const char* zone) const
    {
        m_zone->set(zone);
        ::tzset();
    }

private:
    std::optional<ScopedEnv> m_zone;
};

// The working directory, gone back to when this ends. Held open rather than
// by its name, so that it is found again even when a test removed or
// renamed the path it had.
class ScopedCurrentDir
{
public:
    ScopedCurrentDir() : m_fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) { }
    ~ScopedCurrentDir()
    {
        if (m_fd >= 0) {
            [[maybe_unused]] const int changed = ::fchdir(m_fd);
            ::close(m_fd);
        }
    }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// This process as the subreaper of its descendants' orphans while this
// lives; what it was before afterwards.
class ScopedChildSubreaper
{
public:
    ScopedChildSubreaper()
    {
        int was = 0;
        m_saved = ::prctl(PR_GET_CHILD_SUBREAPER, &was) == 0 ? was : 0;
        m_active = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    }
    ~ScopedChildSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, m_saved); }
    ScopedChildSubreaper(const ScopedChildSubreaper&) = delete;
    ScopedChildSubreaper& operator=(const ScopedChildSubreaper&) = delete;

    bool active() const { return m_active; }

private:
    int m_saved = 0;
    bool m_active = false;
};

// What a signal does in this process (its handler, or ignored, or the
// default, with its flags and mask), given back when this ends. A handler
// left behind would run for a later test's signal: a stop that stops
// nothing, or a time limit that no longer ends the program.
class ScopedSignalAction
{
public:
    explicit ScopedSignalAction(int signal) : m_signal(signal)
    {
        m_saved = ::sigaction(signal, nullptr, &m_before) == 0;
    }
    // `handler` with no flags and an empty mask: every signal interrupts a
    // blocking call.
    ScopedSignalAction(int signal, void (*handler)(int)) : ScopedSignalAction(signal)
    {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        m_set = m_saved && ::sigaction(signal, &action, nullptr) == 0;
    }
    ~ScopedSignalAction()
    {
        if (m_saved)
            ::sigaction(m_signal, &m_before, nullptr);
    }
    ScopedSignalAction(const ScopedSignalAction&) = delete;
    ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

    // Whether what it was is known, and the handler (when given) set.
    bool valid() const { return m_saved && m_set; }

private:
    int m_signal;
    struct sigaction m_before {};
    bool m_saved = false;
    bool m_set = true;
};

} // namespace nivra_test
