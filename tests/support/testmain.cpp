#include <gtest/gtest.h>

#include <QLocale>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

// The C library sets its own return trampoline on every action; the
// kernel's flag for it is not in the headers.
#ifndef SA_RESTORER
#define SA_RESTORER 0x04000000
#endif

namespace {

using Environment = std::map<std::string, std::string>;

Environment currentEnvironment()
{
    Environment variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const std::string::size_type equals = text.find('=');
        if (equals == std::string::npos)
            variables[text] = std::string();
        else
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

// "TZ: "UTC" instead of unset; ..." for every variable that differs.
std::string environmentChanges(const Environment& before, const Environment& after)
{
    const auto quoted = [](const Environment& variables, const std::string& name) {
        const auto found = variables.find(name);
        return found == variables.end() ? std::string("unset") : '"' + found->second + '"';
    };
    std::map<std::string, bool> names;
    for (const auto& variable : before)
        names[variable.first] = true;
    for (const auto& variable : after)
        names[variable.first] = true;
    std::string changes;
    for (const auto& name : names) {
        const std::string was = quoted(before, name.first);
        const std::string now = quoted(after, name.first);
        if (was == now)
            continue;
        if (!changes.empty())
            changes += "; ";
        changes += name.first + ": " + now + " instead of " + was;
    }
    return changes;
}

// What a signal does in this process: its handler (or SIG_DFL, SIG_IGN),
// flags and mask.
struct Disposition {
    bool known = false;
    void* handler = nullptr;
    int flags = 0;
    std::vector<int> mask;

    bool operator==(const Disposition& other) const
    {
        return known == other.known && handler == other.handler && flags == other.flags && mask == other.mask;
    }
    bool operator!=(const Disposition& other) const { return !(*this == other); }
};

struct SignalState {
    std::map<int, Disposition> actions;
    std::vector<int> blocked;
};

std::vector<int> members(const sigset_t& set)
{
    std::vector<int> found;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&set, signal) == 1)
            found.push_back(signal);
    }
    return found;
}

bool catchable(int signal)
{
    return signal != SIGKILL && signal != SIGSTOP;
}

SignalState currentSignals()
{
    SignalState state;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        // The C library keeps a few real-time signals for itself and
        // refuses to tell.
        if (!catchable(signal) || ::sigaction(signal, nullptr, &action) != 0)
            continue;
        Disposition& disposition = state.actions[signal];
        disposition.known = true;
        disposition.handler = reinterpret_cast<void*>(action.sa_handler);
        disposition.flags = action.sa_flags & ~SA_RESTORER;
        disposition.mask = members(action.sa_mask);
    }
    sigset_t blocked;
    if (::pthread_sigmask(SIG_SETMASK, nullptr, &blocked) == 0)
        state.blocked = members(blocked);
    return state;
}

std::string signalName(int signal)
{
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    if (const char* abbreviation = ::sigabbrev_np(signal))
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
}

std::string signalNames(const std::vector<int>& numbers)
{
    if (numbers.empty())
        return "none";
    std::string names;
    for (int signal : numbers)
        names += (names.empty() ? "" : " ") + signalName(signal);
    return names;
}

std::string describe(const Disposition& disposition)
{
    if (!disposition.known)
        return "unknown";
    std::string text;
    if (disposition.handler == reinterpret_cast<void*>(SIG_DFL)) {
        text = "the default";
    } else if (disposition.handler == reinterpret_cast<void*>(SIG_IGN)) {
        text = "ignored";
    } else {
        char address[32];
        std::snprintf(address, sizeof address, "%p", disposition.handler);
        text = std::string("a handler at ") + address;
    }
    static const std::pair<int, const char*> FLAGS[] = {
        {SA_SIGINFO, "SA_SIGINFO"},     {SA_RESTART, "SA_RESTART"},     {SA_ONSTACK, "SA_ONSTACK"},
        {SA_NODEFER, "SA_NODEFER"},     {SA_RESETHAND, "SA_RESETHAND"}, {SA_NOCLDSTOP, "SA_NOCLDSTOP"},
        {SA_NOCLDWAIT, "SA_NOCLDWAIT"},
    };
    std::string details;
    int rest = disposition.flags;
    for (const auto& flag : FLAGS) {
        if (rest & flag.first) {
            details += (details.empty() ? "" : "|") + std::string(flag.second);
            rest &= ~flag.first;
        }
    }
    if (rest) {
        char other[32];
        std::snprintf(other, sizeof other, "0x%x", unsigned(rest));
        details += (details.empty() ? "" : "|") + std::string(other);
    }
    if (!disposition.mask.empty())
        details += (details.empty() ? "" : ", ") + std::string("masking ") + signalNames(disposition.mask);
    return details.empty() ? text : text + " (" + details + ")";
}

// A few libraries set a signal once for the whole process, the first time
// they need it, and keep it set on purpose: giving it back would break them
// for the rest of the process. Each is taken as it comes, once; a second
// change of the same signal is a test's own.
struct KeptDisposition {
    int signal;
    bool (*matches)(const Disposition& before, const Disposition& after);
};

bool isHandler(const Disposition& disposition)
{
    return disposition.handler != reinterpret_cast<void*>(SIG_DFL) &&
        disposition.handler != reinterpret_cast<void*>(SIG_IGN);
}

// Whether `address` lies in Qt's core library.
bool inQtCore(void* address)
{
    Dl_info info {};
    return ::dladdr(address, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libQt5Core");
}

const KeptDisposition KEPT_DISPOSITIONS[] = {
    // Qt reaps the programs a QProcess started from a handler it sets the
    // first time it starts one.
    {SIGCHLD,
     [](const Disposition& before, const Disposition& after) {
         return !isHandler(before) && isHandler(after) && inQtCore(after.handler);
     }},
    // Qt ignores SIGPIPE the first time it writes to a child process.
    {SIGPIPE,
     [](const Disposition&, const Disposition& after) {
         return after.handler == reinterpret_cast<void*>(SIG_IGN);
     }},
    // The thread library's wake-up signal: its first thread object puts a
    // handler in place of the default and keeps the flags and mask.
    {SIGWINCH,
     [](const Disposition& before, const Disposition& after) {
         return before.handler == reinterpret_cast<void*>(SIG_DFL) && isHandler(after) &&
             after.flags == before.flags && after.mask == before.mask;
     }},
};

// Fails a test, or a test suite's set-up and tear-down, that leaves an
// environment variable, a signal's disposition, the signal mask or the
// default locale changed: every later test of the program would run with
// it, and whether they pass would depend on their order. A change meant for
// a whole suite is made in its SetUpTestSuite() and given back in its
// TearDownTestSuite().
class ProcessStateGuard : public ::testing::EmptyTestEventListener
{
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override { m_beforeSuite = current(); }
    void OnTestStart(const ::testing::TestInfo&) override { m_beforeTest = current(); }
    void OnTestEnd(const ::testing::TestInfo&) override { judge(m_beforeTest, "test"); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { judge(m_beforeSuite, "test suite"); }

private:
    struct State {
        Environment environment;
        SignalState handling;
        QLocale locale;
    };

    static State current() { return {currentEnvironment(), currentSignals(), QLocale()}; }

    void judge(const State& before, const char* who)
    {
        const State now = current();
        const std::string environment = environmentChanges(before.environment, now.environment);
        EXPECT_TRUE(environment.empty()) << "the " << who << " left the environment changed: " << environment;
        const std::string handling = signalChanges(before.handling, now.handling);
        EXPECT_TRUE(handling.empty()) << "the " << who << " left the signal handling changed: " << handling;
        EXPECT_TRUE(now.locale == before.locale)
            << "the " << who << " left the default locale changed: \"" << now.locale.name().toStdString()
            << "\" instead of \"" << before.locale.name().toStdString() << '"';
    }

    // "SIGUSR1: a handler at 0x... instead of the default; ..." for every
    // signal that differs, and the signals blocked.
    std::string signalChanges(const SignalState& before, const SignalState& after)
    {
        std::string changes;
        const auto add = [&changes](const std::string& change) {
            changes += (changes.empty() ? "" : "; ") + change;
        };
        for (const auto& entry : after.actions) {
            const int signal = entry.first;
            const Disposition& now = entry.second;
            const auto found = before.actions.find(signal);
            const Disposition was = found == before.actions.end() ? Disposition() : found->second;
            if (now == was || kept(signal, was, now))
                continue;
            add(signalName(signal) + ": " + describe(now) + " instead of " + describe(was));
        }
        if (after.blocked != before.blocked)
            add("blocked: " + signalNames(after.blocked) + " instead of " + signalNames(before.blocked));
        return changes;
    }

    bool kept(int signal, const Disposition& was, const Disposition& now)
    {
        const auto taken = m_kept.find(signal);
        if (taken != m_kept.end())
            return now == taken->second;
        for (const KeptDisposition& keep : KEPT_DISPOSITIONS) {
            if (keep.signal == signal && keep.matches(was, now)) {
                m_kept[signal] = now;
                return true;
            }
        }
        return false;
    }

    State m_beforeSuite;
    State m_beforeTest;
    std::map<int, Disposition> m_kept;
};

// Why a skipped test was skipped: the message of its GTEST_SKIP, or of its
// suite's when the suite's set-up skipped it.
std::string skipReason(const ::testing::TestResult& result)
{
    for (int i = 0; i < result.total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.skipped()) {
            std::string reason = part.message();
            for (char& c : reason) {
                if (c == '\n')
                    c = ' ';
            }
            return reason.empty() ? std::string("no reason given") : reason;
        }
    }
    return std::string();
}

// A suite passes with its skipped tests unnamed in its result: each one
// goes, with its reason, to a file for the runner to report. A program run
// whole writes "Suite.Test: reason" to the file NIVRA_SKIPPED_TESTS names,
// which its runner names and passes on; any other run (a test of its own
// entry, a developer's) writes "program: Suite.Test: reason" straight to
// the suite's record, NIVRA_SKIP_RECORD, when that is set.
class SkipRecorder : public ::testing::EmptyTestEventListener
{
public:
    SkipRecorder(std::string path, std::string prefix) : m_path(std::move(path)), m_prefix(std::move(prefix)) { }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!test.result()->Skipped())
            return;
        std::string reason = skipReason(*test.result());
        if (reason.empty()) {
            const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
            if (suite)
                reason = skipReason(suite->ad_hoc_test_result());
        }
        if (reason.empty())
            reason = "no reason given";
        const std::string line =
            m_prefix + test.test_suite_name() + '.' + test.name() + ": " + reason + '\n';
        // One write each: the runs of a suite add to one record side by side.
        if (FILE* file = std::fopen(m_path.c_str(), "a")) {
            std::setvbuf(file, nullptr, _IOFBF, line.size() + 1);
            std::fputs(line.c_str(), file);
            std::fclose(file);
        }
    }

private:
    std::string m_path;
    std::string m_prefix;
};

// Signals ignored where the program was started, and signals blocked
// there, come with it through exec: a program started from a shell that
// ignores SIGINT (a background job, some CI runners) would pass that on to
// every script and program its tests start, and a shell cannot trap a
// signal ignored at its start. Handlers do not come through exec: one found
// here is the program's own (a sanitizer's) and stays.
void startWithDefaultSignals()
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (!catchable(signal) || ::sigaction(signal, nullptr, &action) != 0 ||
            action.sa_handler != SIG_IGN || (action.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything else starts a thread, which would keep the mask.
    startWithDefaultSignals();
    // Set for the whole program, before the first test, on purpose.
    // Widgets must never need a display in the suite.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Tests read their own log output; keep the console quiet unless asked.
    setenv("LOG4CPLUS_APPENDER", "CONSOLE", 0);
    // The logging library starts threads of its own, so forked death-test
    // children must start from scratch.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    // Listeners hear a test's end in the opposite order: the guard's
    // verdict comes before a skip is recorded.
    if (const char* skipped = std::getenv("NIVRA_SKIPPED_TESTS"))
        listeners.Append(new SkipRecorder(skipped, std::string()));
    else if (const char* record = std::getenv("NIVRA_SKIP_RECORD"))
        listeners.Append(new SkipRecorder(record, std::string(::basename(argv[0])) + ": "));
    listeners.Append(new ProcessStateGuard);
    return RUN_ALL_TESTS();
}
