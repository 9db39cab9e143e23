#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// What a link of /proc names: a file's path, "pipe:[1234]",
// "anon_inode:[eventfd]", "/tmp/x (deleted)", ...
std::string linkTarget(const std::string& path)
{
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length < 0 ? std::string("unknown") : std::string(target, std::size_t(length));
}

// An open descriptor: the file it is open on, and what that is.
struct Descriptor {
    dev_t device = 0;
    ino_t inode = 0;
    std::string what;
};

// The descriptors open in this process.
std::map<int, Descriptor> openDescriptors()
{
    std::map<int, Descriptor> open;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return open;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat status {};
        if (end == entry->d_name || *end || fd == own || ::fstat(int(fd), &status) != 0)
            continue;
        open[int(fd)] = {status.st_dev, status.st_ino, linkTarget(std::string("/proc/self/fd/") + entry->d_name)};
    }
    ::closedir(dir);
    return open;
}

// "descriptor 7 (what it is: /tmp/x), ..." for every descriptor open now
// that was not open before, or was open on another file then; the first few
// of a long list, and how many more. A file can lose its name meanwhile (a
// log that its writer renamed): it is the same file.
std::string descriptorChanges(const std::map<int, Descriptor>& before, const std::map<int, Descriptor>& after)
{
    constexpr int NAMED = 10;
    std::string changes;
    int count = 0;
    for (const auto& descriptor : after) {
        const Descriptor& now = descriptor.second;
        const auto was = before.find(descriptor.first);
        if (was != before.end() && was->second.device == now.device && was->second.inode == now.inode)
            continue;
        if (++count > NAMED)
            continue;
        changes += (changes.empty() ? "" : ", ") + std::string("descriptor ") + std::to_string(descriptor.first) +
                   " (what it is: " + now.what +
                   (was == before.end() ? std::string() : "; it was " + was->second.what + " before") + ")";
    }
    if (count > NAMED)
        changes += " and " + std::to_string(count - NAMED) + " more";
    return changes;
}

// The umask as the kernel shows it ("0022"): umask() would change it for a
// moment under threads that may be creating files.
std::string currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0) {
            const std::string::size_type value = line.find_first_not_of(" \t", 6);
            return value == std::string::npos ? std::string("unknown") : line.substr(value);
        }
    }
    return "unknown";
}

const std::pair<int, const char*> LIMITS[] = {
    {RLIMIT_AS, "RLIMIT_AS"},           {RLIMIT_CORE, "RLIMIT_CORE"},       {RLIMIT_CPU, "RLIMIT_CPU"},
    {RLIMIT_DATA, "RLIMIT_DATA"},       {RLIMIT_FSIZE, "RLIMIT_FSIZE"},     {RLIMIT_LOCKS, "RLIMIT_LOCKS"},
    {RLIMIT_MEMLOCK, "RLIMIT_MEMLOCK"}, {RLIMIT_MSGQUEUE, "RLIMIT_MSGQUEUE"}, {RLIMIT_NICE, "RLIMIT_NICE"},
    {RLIMIT_NOFILE, "RLIMIT_NOFILE"},   {RLIMIT_NPROC, "RLIMIT_NPROC"},     {RLIMIT_RSS, "RLIMIT_RSS"},
    {RLIMIT_RTPRIO, "RLIMIT_RTPRIO"},   {RLIMIT_RTTIME, "RLIMIT_RTTIME"},   {RLIMIT_SIGPENDING, "RLIMIT_SIGPENDING"},
    {RLIMIT_STACK, "RLIMIT_STACK"},
};

// A resource's soft and hard limit; both 0 where it could not be read.
using Limit = std::pair<rlim_t, rlim_t>;

std::vector<Limit> currentLimits()
{
    std::vector<Limit> limits;
    for (const auto& resource : LIMITS) {
        rlimit limit {};
        if (::getrlimit(resource.first, &limit) != 0)
            limit.rlim_cur = limit.rlim_max = 0;
        limits.emplace_back(limit.rlim_cur, limit.rlim_max);
    }
    return limits;
}

// "soft 64, hard unlimited"
std::string describe(const Limit& limit)
{
    const auto value = [](rlim_t bound) {
        return bound == RLIM_INFINITY ? std::string("unlimited") : std::to_string(bound);
    };
    return "soft " + value(limit.first) + ", hard " + value(limit.second);
}

// "RLIMIT_NOFILE: soft 64, hard 4096 instead of soft 1024, hard 4096; ..."
std::string limitChanges(const std::vector<Limit>& before, const std::vector<Limit>& after)
{
    std::string changes;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] != after[i]) {
            changes += (changes.empty() ? "" : "; ") + std::string(LIMITS[i].second) + ": " + describe(after[i]) +
                " instead of " + describe(before[i]);
        }
    }
    return changes;
}

int childSubreaper()
{
    int flag = 0;
    return ::prctl(PR_GET_CHILD_SUBREAPER, &flag) == 0 ? flag : -1;
}

std::string cLocale()
{
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name ? name : "unknown";
}

// Fails a test, or a test suite's set-up and tear-down, that leaves an
// environment variable, a signal's disposition, the signal mask, the default
// locale, the C library's locale, the working directory, the umask, a
// resource limit or the child-subreaper flag changed, or a descriptor open
// that was not open before: every later test of the program would run with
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
        std::string cLocale;
        std::string workingDirectory;
        std::string umask;
        std::vector<Limit> limits;
        int childSubreaper = 0;
        std::map<int, Descriptor> descriptors;
    };

    static State current()
    {
        return {currentEnvironment(), currentSignals(), QLocale(), cLocale(), linkTarget("/proc/self/cwd"),
                currentUmask(), currentLimits(), childSubreaper(), openDescriptors()};
    }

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
        EXPECT_TRUE(now.cLocale == before.cLocale)
            << "the " << who << " left the C library's locale changed: \"" << now.cLocale << "\" instead of \""
            << before.cLocale << '"';
        EXPECT_TRUE(now.workingDirectory == before.workingDirectory)
            << "the " << who << " left the working directory changed: \"" << now.workingDirectory
            << "\" instead of \"" << before.workingDirectory << '"';
        EXPECT_TRUE(now.umask == before.umask)
            << "the " << who << " left the umask changed: " << now.umask << " instead of " << before.umask;
        const std::string limits = limitChanges(before.limits, now.limits);
        EXPECT_TRUE(limits.empty()) << "the " << who << " left a resource limit changed: " << limits;
        EXPECT_TRUE(now.childSubreaper == before.childSubreaper)
            << "the " << who << " left the child-subreaper flag changed: " << now.childSubreaper << " instead of "
            << before.childSubreaper;
        const std::string descriptors = descriptorChanges(before.descriptors, now.descriptors);
        EXPECT_TRUE(descriptors.empty()) << "the " << who << " left open " << descriptors;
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

// The root the program was started with (the suite's) is no test's: the
// program puts a root of its own below it in its place, which every test
// must leave empty, and removes it at its end. A test that wrote outside its
// own root (itself, or a thread or child of it after the test had given its
// root back) fails with what it wrote, and what is written there after the
// program's end lands below the caller's root, named after the program.
class FallbackRootGuard : public ::testing::EmptyTestEventListener
{
public:
    explicit FallbackRootGuard(std::string root) : m_root(std::move(root)) { }

    void OnTestEnd(const ::testing::TestInfo&) override { judge("test"); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { judge("test suite"); }

    // What was written there after the last test, then the root removed.
    std::string finish()
    {
        const std::string written = takeWritten();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        return written;
    }

    const std::string& root() const { return m_root; }

private:
    void judge(const char* who)
    {
        const std::string written = takeWritten();
        EXPECT_TRUE(written.empty()) << "the " << who << " wrote outside its own root, below the program's root "
                                     << m_root << ": " << written;
    }

    // The paths below the root, the first few of a long list, each removed
    // so that the next test starts from an empty root again.
    std::string takeWritten()
    {
        constexpr int NAMED = 10;
        std::string written;
        int count = 0;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(m_root, error), end; !error && entry != end;
             entry.increment(error)) {
            if (++count <= NAMED)
                written += (written.empty() ? "" : ", ") + entry->path().lexically_relative(m_root).string();
        }
        if (count > NAMED)
            written += " and " + std::to_string(count - NAMED) + " more";
        for (std::filesystem::directory_iterator entry(m_root, error), end; !error && entry != end;
             entry.increment(error)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry->path(), ignored);
        }
        return written;
    }

    std::string m_root;
};

// A root of the program's own below the caller's NIVRA_ROOT, in its place;
// empty when the caller set none or it cannot be made. A test program that
// a test started on its program's root (a death test's child, a program
// killed on purpose) runs on that root as it is: what it writes there is
// the test's.
std::string takeFallbackRoot(const char* program)
{
    const char* caller = std::getenv("NIVRA_ROOT");
    const char* inherited = std::getenv("NIVRA_PROGRAM_ROOT");
    if (!caller || !*caller || (inherited && std::strcmp(caller, inherited) == 0))
        return std::string();
    std::string templ = std::string(caller) + "/" + ::basename(program) + ".XXXXXX";
    if (!::mkdtemp(&templ[0]))
        return std::string();
    ::setenv("NIVRA_ROOT", templ.c_str(), 1);
    ::setenv("NIVRA_PROGRAM_ROOT", templ.c_str(), 1);
    return templ;
}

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

// Qt's event loop in the main thread runs on GLib's main context of the
// process, which GLib makes when the first application object asks for it
// and keeps to the end, with a descriptor of its own (an eventfd). Made
// before the first test, that descriptor is no test's. A Qt without GLib
// has none to make.
void makeGlibMainContext()
{
    using MakeContext = void* (*)();
    if (const auto make = reinterpret_cast<MakeContext>(::dlsym(RTLD_DEFAULT, "g_main_context_default")))
        make();
}

// The program's own root, for the handler below.
char g_programRoot[4096];

// Only what is safe in a signal handler: a child of vfork that runs rm.
// Another file system below the path (a mount a test made) is left alone.
void removeTree(const char* path)
{
    const pid_t child = ::vfork();
    if (child == 0) {
        const char* const arguments[] = {"rm", "-rf", "--one-file-system", "--", path, nullptr};
        ::execve("/bin/rm", const_cast<char* const*>(arguments), environ);
        ::_exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// A program stopped at its time limit (its runner's SIGTERM) does not come
// back to the end of main(), nor to the destructors of its tests' roots:
// it removes them here, then ends by the signal as it would have.
void removeRootsAndEnd(int signal)
{
    const int saved = errno;
    nivra_test::forEachLiveRoot(removeTree);
    if (g_programRoot[0])
        removeTree(g_programRoot);
    ::raise(signal);
    errno = saved;
}

void removeRootsOnSigterm(const std::string& programRoot)
{
    if (programRoot.size() < sizeof g_programRoot)
        std::memcpy(g_programRoot, programRoot.c_str(), programRoot.size() + 1);
    struct sigaction action {};
    action.sa_handler = removeRootsAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything else starts a thread, which would keep the mask.
    startWithDefaultSignals();
    // Qt sets the C library's locale from the environment for good with its
    // first application object: set so from the start, it is the same
    // whichever test makes that object.
    std::setlocale(LC_ALL, "");
    makeGlibMainContext();
    const std::string fallbackRoot = takeFallbackRoot(argv[0]);
    removeRootsOnSigterm(fallbackRoot);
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
    FallbackRootGuard* rootGuard = fallbackRoot.empty() ? nullptr : new FallbackRootGuard(fallbackRoot);
    if (rootGuard)
        listeners.Append(rootGuard);
    int status = RUN_ALL_TESTS();
    if (rootGuard) {
        const std::string written = rootGuard->finish();
        if (!written.empty()) {
            std::fprintf(stderr, "Written outside the tests' own roots after the last test, below the program's root %s: %s\n",
                         rootGuard->root().c_str(), written.c_str());
            status = 1;
        }
    }
    return status;
}
