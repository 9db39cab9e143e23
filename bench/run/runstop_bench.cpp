// How long the off-device run takes to end whole: from a Ctrl-C at its
// terminal, and from a kill -9 of its script, until no process of the run
// is left. Each run starts on a root of its own and runs whole (every
// service started, brisko attached to the WLAN daemon) before its end;
// only the end is timed. The baselines are runit alone, a runsvdir of the
// same nine service folders (the same programs and stand-ins, with the
// environment the run gave them) brought down with sv and a hang-up, and
// every process of that runsvdir killed at once. The run's stop is timed
// again beside 1,000 sleeping processes of another user: a stop that
// looks at this computer's processes grows with them. The start is timed
// on a root that a run laid out before: from the command to the run's
// first line and to vantel's start.
#include "support/freeport.h"
#include "support/rootprocesses.h"
#include "support/temproot.h"

#include "bench/benchroot.h"
#include "bench/goals.h"
#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <dirent.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The run's services, as the table that the run reads gives them.
std::vector<std::string> serviceTable()
{
    std::vector<std::string> names;
    QFile file(QStringLiteral(NIVRA_SOURCE_DIR "/sim/runit/services"));
    if (!file.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray name = line.simplified().split(' ').value(0);
        if (!name.isEmpty() && !name.startsWith('#'))
            names.push_back(name.toStdString());
    }
    return names;
}
const std::vector<std::string> SERVICES = serviceTable();
constexpr int START_LIMIT_MS = 180000;
// Beyond the run's own limit for its stop (60 s), after which it kills.
constexpr int END_LIMIT_MS = 90000;

QByteArray readAll(const QString& path);

// The processes of this user below `root` that have not ended: the run's
// processes are this user's, and a look that read the environment of every
// other user's process too would grow with the 1,000 sleepers beside the
// stop it times.
QSet<qint64> ownRunningBelow(const QString& root)
{
    QSet<qint64> found;
    const QByteArray entry = "NIVRA_ROOT=" + root.toUtf8();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return nivra_test::runningBelow(root);
    while (const dirent* name = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(name->d_name, &end, 10);
        struct stat status = {};
        if (pid <= 0 || *end != '\0' || pid == ::getpid() ||
            ::stat((std::string("/proc/") + name->d_name).c_str(), &status) != 0 || status.st_uid != ::geteuid())
            continue;
        if (readAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(entry) &&
            !nivra_test::ended(pid))
            found << pid;
    }
    ::closedir(proc);
    return found;
}

// Until no process of `root` is left, for at most the end's limit;
// whether none is. The processes `known` before the end, then those a look
// through /proc finds, are waited for on their pidfds, and /proc is looked
// through again only once they have ended: a look reads every process's
// environment, and looks one after the other beside 1,000 other processes
// would take a core from what is timed.
bool waitUntilNoneLeftOf(const QString& root, QSet<qint64> known = {})
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QSet<qint64> left = known.isEmpty() ? ownRunningBelow(root) : known;
        known.clear();
        if (left.isEmpty())
            return true;
        std::vector<pollfd> ends;
        for (qint64 pid : left) {
            const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
            if (fd >= 0)
                ends.push_back({fd, POLLIN, 0});
        }
        bool allEnded = true;
        for (pollfd& end : ends) {
            for (;;) {
                const qint64 wait = END_LIMIT_MS - timer.elapsed();
                if (wait <= 0) {
                    allEnded = false;
                    break;
                }
                const int n = ::poll(&end, 1, int(wait));
                if (n > 0 || (n < 0 && errno != EINTR))
                    break;
            }
            if (!allEnded)
                break;
        }
        for (const pollfd& end : ends)
            ::close(end.fd);
        if (!allEnded)
            return nivra_test::runningBelow(root).isEmpty();
    }
}

void killAllOf(const QString& root)
{
    for (qint64 pid : nivra_test::runningBelow(root))
        ::kill(pid_t(pid), SIGKILL);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// scripts/run on a root of its own, in a session of its own as a job of a
// shell is, until it runs whole. With `laidOutBefore`, a first run lays the
// root out and is stopped before the run that is kept, whose start is
// timed.
class Run
{
public:
    explicit Run(bool laidOutBefore = false)
    {
        if (!m_root.isValid() || SERVICES.empty())
            return;
        // The licence texts are gathered from the packages only when there
        // are none: that is not the run's start to measure.
        QDir().mkpath(path(QStringLiteral("/usr/share/nivra")));
        QFile licences(path(QStringLiteral("/usr/share/nivra/licenses.txt")));
        if (!licences.open(QIODevice::WriteOnly) || licences.write("licence\n") <= 0)
            return;
        licences.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIVRA_ROOT"), m_root.path());
        environment.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(NIVRA_BINARY_DIR));
        environment.insert(QStringLiteral("RUN_PREBUILT"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WEBRIN_HTTP_PORT"), QString::number(nivra_test::freePort()));
        environment.insert(QStringLiteral("BRISKO_TCP_PORT"), QString::number(nivra_test::freePort()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_script.setProcessEnvironment(environment);
        m_script.setProcessChannelMode(QProcess::MergedChannels);
        if (laidOutBefore) {
            if (!start())
                return;
            ::kill(-pid(), SIGINT);
            if (!waitUntilNoneLeft() || !m_script.waitForFinished(END_LIMIT_MS))
                return;
            m_output.clear();
        }
        m_whole = start();
    }
    ~Run()
    {
        killAllOf(m_root.path());
        m_script.waitForFinished(10000);
    }
    bool isReady() const { return m_whole; }
    // From the command to the run's first line and to vantel's start, in
    // seconds; 0 when it did not come.
    double firstLineSeconds() const { return m_firstLine; }
    double vantelSeconds() const { return m_vantel; }
    QString root() const { return m_root.path(); }
    pid_t pid() const { return pid_t(m_script.processId()); }
    // Whether every process of the run has ended within the limit.
    bool waitUntilNoneLeft() const { return waitUntilNoneLeftOf(m_root.path(), m_known); }
    // Its processes, looked for before the end is timed.
    void lookBeforeEnd() { m_known = nivra_test::runningBelow(m_root.path()); }
    QString path(const QString& below) const { return m_root.path() + below; }
    const QByteArray& output() const { return m_output; }

private:
    // Until the run runs whole. The script starts with every signal's
    // default handling whatever this benchmark was given: started with
    // SIGINT ignored, as a background job of a script is, its Ctrl-C
    // would do nothing.
    bool start()
    {
        m_firstLine = m_vantel = 0;
        QElapsedTimer timer;
        timer.start();
        m_script.start(QStandardPaths::findExecutable(QStringLiteral("setsid")),
                       {QStringLiteral("env"), QStringLiteral("--default-signal"), QStringLiteral("/bin/sh"),
                        QStringLiteral(NIVRA_SOURCE_DIR "/scripts/run")});
        if (!m_script.waitForStarted(10000))
            return false;
        return nivra_test::waitFor(
            [&] {
                m_script.waitForReadyRead(10);
                m_output += m_script.readAll();
                const double now = double(timer.nsecsElapsed()) / 1e9;
                if (m_firstLine == 0 && m_output.contains('\n'))
                    m_firstLine = now;
                if (m_vantel == 0 && m_output.contains("run: started vantel "))
                    m_vantel = now;
                for (const std::string& service : SERVICES)
                    if (!m_output.contains(QByteArray("run: started ") + service.c_str() + " "))
                        return false;
                return readAll(path(QStringLiteral("/var/lib/nivra/log/hostapd/current")))
                    .contains("request: ATTACH");
            },
            START_LIMIT_MS);
    }

    QTemporaryDir m_root{QStringLiteral("/tmp/nvb-run.XXXXXX")};
    QProcess m_script;
    QByteArray m_output;
    bool m_whole = false;
    double m_firstLine = 0;
    double m_vantel = 0;
    QSet<qint64> m_known;
};

// runit alone on the nine service folders that a run laid out, with the
// environment that the run gave its runsvdir, until every service runs
// and brisko has attached to the WLAN daemon again.
class PlainRunit
{
public:
    PlainRunit()
    {
        if (!m_run.isReady())
            return;
        const int at = m_run.output().indexOf("runsvdir pid ");
        const pid_t runsvdir = pid_t(m_run.output().mid(at + 13).split(')').value(0).toLongLong());
        QProcessEnvironment environment;
        for (const QByteArray& entry : readAll(QStringLiteral("/proc/%1/environ").arg(runsvdir)).split('\0')) {
            const int equals = entry.indexOf('=');
            if (equals > 0 && !entry.startsWith("NIVRA_HOST_PROC="))
                environment.insert(QString::fromLocal8Bit(entry.left(equals)), QString::fromLocal8Bit(entry.mid(equals + 1)));
        }
        if (at < 0 || environment.isEmpty())
            return;
        ::kill(-m_run.pid(), SIGINT);
        if (!m_run.waitUntilNoneLeft())
            return;
        for (const std::string& service : SERVICES)
            QFile::remove(serviceFolder(service) + QStringLiteral("/down"));
        const int attached = attaches();
        m_runsvdir.setProcessEnvironment(environment);
        m_runsvdir.start(QStandardPaths::findExecutable(QStringLiteral("setsid")),
                         {QStringLiteral("env"), QStringLiteral("--default-signal"), QStringLiteral("runsvdir"),
                          QStringLiteral("-P"), m_run.path(QStringLiteral("/etc/service"))});
        if (!m_runsvdir.waitForStarted(10000))
            return;
        m_running = nivra_test::waitFor([&] { return allIn("run") && attaches() > attached; }, START_LIMIT_MS);
    }
    ~PlainRunit()
    {
        killAllOf(root());
        m_runsvdir.waitForFinished(10000);
    }
    bool isReady() const { return m_running; }
    QString root() const { return m_run.root(); }
    void lookBeforeEnd() { m_known = nivra_test::runningBelow(root()); }
    // As the run's stop: every service down with sv, then runsvdir's
    // hang-up, which ends each runsv and its svlogd; until none is left.
    bool stop()
    {
        QStringList down{QStringLiteral("d")};
        for (const std::string& service : SERVICES)
            down << serviceFolder(service);
        if (QProcess::execute(QStringLiteral("sv"), down) != 0 ||
            !nivra_test::waitFor([&] { return allIn("down"); }, END_LIMIT_MS))
            return false;
        ::kill(pid_t(m_runsvdir.processId()), SIGHUP);
        return waitUntilNoneLeftOf(root(), m_known);
    }
    // Every process of it killed at once, as the kernel ends a PID
    // namespace whose first process has ended; again for what a runsv
    // started in the moment before its own kill.
    bool killAll()
    {
        return nivra_test::waitFor(
            [&] {
                killAllOf(root());
                return nivra_test::runningBelow(root()).isEmpty();
            },
            END_LIMIT_MS);
    }

private:
    QString serviceFolder(const std::string& service) const
    {
        return m_run.path(QStringLiteral("/etc/service/") + QString::fromStdString(service));
    }
    int attaches() const
    {
        return readAll(m_run.path(QStringLiteral("/var/lib/nivra/log/hostapd/current"))).count("request: ATTACH");
    }
    bool allIn(const char* state) const
    {
        for (const std::string& service : SERVICES)
            if (!readAll(serviceFolder(service) + QStringLiteral("/supervise/stat")).startsWith(state))
                return false;
        return true;
    }
    Run m_run;
    QProcess m_runsvdir;
    bool m_running = false;
    QSet<qint64> m_known;
};

// A run, and 1,000 sleeping processes of another user (nobody) on this
// computer beside it.
class RunBesideSleepers : public Run
{
public:
    RunBesideSleepers()
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (!Run::isReady() || !nobody || ::geteuid() != 0)
            return;
        for (int i = 0; i < 1000; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0)
                    ::execlp("sleep", "sleep", "1000", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (pid < 0)
                return;
            m_sleepers.push_back(pid);
        }
        // Asleep, not still starting beside the stop that is timed: 1,000
        // starts on a loaded machine take seconds.
        m_ready = nivra_test::waitFor(
            [&] {
                for (pid_t pid : m_sleepers)
                    if (readAll(QStringLiteral("/proc/%1/comm").arg(pid)) != "sleep\n")
                        return false;
                return true;
            },
            START_LIMIT_MS);
    }
    ~RunBesideSleepers()
    {
        for (pid_t pid : m_sleepers)
            ::kill(pid, SIGKILL);
        for (pid_t pid : m_sleepers)
            ::waitpid(pid, nullptr, 0);
    }
    bool isReady() const { return m_ready; }

private:
    std::vector<pid_t> m_sleepers;
    bool m_ready = false;
};

// Times `end` on a fresh `Setup` per iteration, whose start is not timed.
template <typename Setup, typename End>
void timeEnds(benchmark::State& state, End end)
{
    for (auto _ : state) {
        Setup setup;
        if (!setup.isReady()) {
            state.SkipWithError("it did not start");
            break;
        }
        // Settled, as a run is that somebody stops.
        QThread::msleep(1000);
        setup.lookBeforeEnd();
        QElapsedTimer timer;
        timer.start();
        if (!end(setup)) {
            const std::string left = "something of it was still running at the limit:\n" +
                                     nivra_test::describeProcesses(nivra_test::runningBelow(setup.root()));
            state.SkipWithError(left.c_str());
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

// The run's first line and vantel's start on a laid-out root, each
// iteration's; the benchmark's time is vantel's.
std::vector<double> g_firstLines;

void BM_RunStartOnLaidOutRoot(benchmark::State& state)
{
    for (auto _ : state) {
        Run run(true);
        if (!run.isReady() || run.vantelSeconds() <= 0) {
            state.SkipWithError("it did not start");
            break;
        }
        g_firstLines.push_back(run.firstLineSeconds());
        state.counters["first_line_s"] = run.firstLineSeconds();
        state.SetIterationTime(run.vantelSeconds());
    }
}
BENCHMARK(BM_RunStartOnLaidOutRoot)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RunStopOnCtrlC(benchmark::State& state)
{
    timeEnds<Run>(state, [](Run& run) {
        ::kill(-run.pid(), SIGINT);
        return run.waitUntilNoneLeft();
    });
}
BENCHMARK(BM_RunStopOnCtrlC)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RunStopOnCtrlCBesideSleepers(benchmark::State& state)
{
    timeEnds<RunBesideSleepers>(state, [](RunBesideSleepers& run) {
        ::kill(-run.pid(), SIGINT);
        return run.waitUntilNoneLeft();
    });
}
BENCHMARK(BM_RunStopOnCtrlCBesideSleepers)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RunKilledOutright(benchmark::State& state)
{
    timeEnds<Run>(state, [](Run& run) {
        ::kill(run.pid(), SIGKILL);
        return run.waitUntilNoneLeft();
    });
}
BENCHMARK(BM_RunKilledOutright)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainRunitStop(benchmark::State& state)
{
    timeEnds<PlainRunit>(state, [](PlainRunit& runit) { return runit.stop(); });
}
BENCHMARK(BM_PlainRunitStop)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainRunitKilledAtOnce(benchmark::State& state)
{
    timeEnds<PlainRunit>(state, [](PlainRunit& runit) { return runit.killAll(); });
}
BENCHMARK(BM_PlainRunitKilledAtOnce)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// "<what>: <seconds> s (goal <= <goal> s: met|MISSED)", when it ran.
void printSeconds(const nivra_bench::RatioReporter& reporter, const std::string& name, const char* what,
                  double goalSeconds)
{
    const double seconds = reporter.time(name) / 1000.0;
    if (seconds > 0)
        std::printf("%s: %.2f s (goal <= %.0f s: %s)\n", what, seconds, goalSeconds,
                    nivra_bench::Goals::verdict(seconds <= goalSeconds));
}

// `--check`: one run started and stopped with a Ctrl-C as the benchmark's
// runs are, whatever this was started with (ctest starts it with SIGINT
// ignored); status 0 once none of its processes is left, within the limit.
int checkStopOnCtrlC()
{
    Run run;
    if (!run.isReady()) {
        std::fprintf(stderr, "the run did not run whole:\n%s\n", run.output().constData());
        return 1;
    }
    run.lookBeforeEnd();
    ::kill(-run.pid(), SIGINT);
    if (!run.waitUntilNoneLeft()) {
        std::fprintf(stderr, "the run's Ctrl-C left it running:\n%s",
                     nivra_test::describeProcesses(nivra_test::runningBelow(run.root())).c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Each run and baseline names a root of its own; this one is for
    // whatever else reads NIVRA_ROOT.
    const nivra_bench::BenchRoot root;
    if (!root.isValid())
        return 1;
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::string(argv[1]) == "--check")
        return checkStopOnCtrlC();
    benchmark::Initialize(&argc, argv);
    nivra_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string suffix = "/iterations:3/manual_time";
    // Goals for an idle machine.
    if (!g_firstLines.empty()) {
        double sum = 0;
        for (double seconds : g_firstLines)
            sum += seconds;
        const double firstLine = sum / double(g_firstLines.size());
        std::printf("from the command to the run's first line on a laid-out root: %.2f s (goal <= 1 s: %s)\n",
                    firstLine, nivra_bench::Goals::verdict(firstLine <= 1.0));
    }
    printSeconds(reporter, "BM_RunStartOnLaidOutRoot" + suffix,
                 "from the command to vantel's start on a laid-out root", 3);
    printSeconds(reporter, "BM_RunStopOnCtrlC" + suffix, "a whole run's stop on Ctrl-C", 10);
    printSeconds(reporter, "BM_RunKilledOutright" + suffix, "a whole run killed outright", 1);
    reporter.printRatio("BM_RunStopOnCtrlC" + suffix, "BM_PlainRunitStop" + suffix,
                        "a run's stop / runit's stop of the same services", 1.5);
    reporter.printRatio("BM_RunStopOnCtrlCBesideSleepers" + suffix, "BM_RunStopOnCtrlC" + suffix,
                        "a run's stop beside 1,000 sleepers of another user / without them", 1.2);
    reporter.printRatio("BM_RunKilledOutright" + suffix, "BM_PlainRunitKilledAtOnce" + suffix,
                        "a run killed outright / as many processes killed at once");
    return nivra_bench::Goals::exitStatus();
}
