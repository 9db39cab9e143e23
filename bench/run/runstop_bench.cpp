// How long the off-device run takes to end whole: from a Ctrl-C at its
// terminal, and from a kill -9 of its script, until no process of the run
// is left. Each run starts on a root of its own and runs whole (every
// service started, brisko attached to the WLAN daemon) before its end;
// only the end is timed. The baselines are runit alone, a runsvdir of as
// many services (each a sleep with its svlogd) brought down with sv and a
// hang-up as the run's stop brings down its services, and every process
// of that runsvdir killed at once.
#include "support/freeport.h"
#include "support/rootprocesses.h"
#include "support/temproot.h"

#include "bench/benchroot.h"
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

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

const char* const SERVICES[] = {"dsp-simulator", "meltra", "voltis",  "stovik", "usb-line",
                                "hostapd",       "brisko", "webrin", "vantel"};
constexpr int SERVICE_COUNT = int(sizeof(SERVICES) / sizeof(SERVICES[0]));
constexpr int START_LIMIT_MS = 180000;
// Beyond the run's own limit for its stop (60 s), after which it kills.
constexpr int END_LIMIT_MS = 90000;

// Until no process of `root` is left, for at most the end's limit;
// whether none is.
bool waitUntilNoneLeftOf(const QString& root)
{
    return nivra_test::waitFor([&] { return nivra_test::runningBelow(root).isEmpty(); }, END_LIMIT_MS);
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
// shell is, until it runs whole.
class Run
{
public:
    Run()
    {
        if (!m_root.isValid())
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
        m_script.start(QStandardPaths::findExecutable(QStringLiteral("setsid")),
                       {QStringLiteral("/bin/sh"), QStringLiteral(NIVRA_SOURCE_DIR "/scripts/run")});
        if (!m_script.waitForStarted(10000))
            return;
        m_whole = nivra_test::waitFor(
            [&] {
                m_script.waitForReadyRead(10);
                m_output += m_script.readAll();
                for (const char* service : SERVICES)
                    if (!m_output.contains(QByteArray("run: started ") + service + " "))
                        return false;
                return readAll(path(QStringLiteral("/var/lib/nivra/log/hostapd/current")))
                    .contains("request: ATTACH");
            },
            START_LIMIT_MS);
    }
    ~Run()
    {
        killAllOf(m_root.path());
        m_script.waitForFinished(10000);
    }
    bool isReady() const { return m_whole; }
    QString root() const { return m_root.path(); }
    pid_t pid() const { return pid_t(m_script.processId()); }
    // Whether every process of the run has ended within the limit.
    bool waitUntilNoneLeft() const { return waitUntilNoneLeftOf(m_root.path()); }
    QString path(const QString& below) const { return m_root.path() + below; }

private:
    QTemporaryDir m_root{QStringLiteral("/tmp/nvb-run.XXXXXX")};
    QProcess m_script;
    QByteArray m_output;
    bool m_whole = false;
};

// runit alone on as many services, each a sleep whose output an svlogd
// keeps, until every one runs.
class PlainRunit
{
public:
    PlainRunit()
    {
        if (!m_root.isValid())
            return;
        for (int i = 0; i < SERVICE_COUNT; ++i) {
            const QString service = serviceFolder(i);
            const QString log = m_root.path() + QStringLiteral("/log/s%1").arg(i);
            if (!QDir().mkpath(service + QStringLiteral("/log")) || !QDir().mkpath(log) ||
                !script(service + QStringLiteral("/run"), "exec sleep 1000") ||
                !script(service + QStringLiteral("/log/run"), "exec svlogd " + log.toUtf8()))
                return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIVRA_ROOT"), m_root.path());
        m_runsvdir.setProcessEnvironment(environment);
        m_runsvdir.start(QStandardPaths::findExecutable(QStringLiteral("setsid")),
                         {QStringLiteral("runsvdir"), QStringLiteral("-P"), m_root.path() + QStringLiteral("/service")});
        if (!m_runsvdir.waitForStarted(10000))
            return;
        m_running = nivra_test::waitFor([&] { return allIn("run"); }, START_LIMIT_MS);
    }
    ~PlainRunit()
    {
        killAllOf(m_root.path());
        m_runsvdir.waitForFinished(10000);
    }
    bool isReady() const { return m_running; }
    QString root() const { return m_root.path(); }
    // As the run's stop: every service down with sv, then runsvdir's
    // hang-up, which ends each runsv and its svlogd; until none is left.
    bool stop()
    {
        QStringList down{QStringLiteral("d")};
        for (int i = 0; i < SERVICE_COUNT; ++i)
            down << serviceFolder(i);
        if (QProcess::execute(QStringLiteral("sv"), down) != 0 ||
            !nivra_test::waitFor([&] { return allIn("down"); }, END_LIMIT_MS))
            return false;
        ::kill(pid_t(m_runsvdir.processId()), SIGHUP);
        return waitUntilNoneLeftOf(m_root.path());
    }
    // Every process of it killed at once, as the kernel ends a PID
    // namespace whose first process has ended; again for what a runsv
    // started in the moment before its own kill.
    bool killAll()
    {
        return nivra_test::waitFor(
            [&] {
                killAllOf(m_root.path());
                return nivra_test::runningBelow(m_root.path()).isEmpty();
            },
            END_LIMIT_MS);
    }

private:
    QString serviceFolder(int i) const { return m_root.path() + QStringLiteral("/service/s%1").arg(i); }
    static bool script(const QString& path, const QByteArray& line)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + line + "\n") <= 0)
            return false;
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool allIn(const char* state) const
    {
        for (int i = 0; i < SERVICE_COUNT; ++i)
            if (!readAll(serviceFolder(i) + QStringLiteral("/supervise/stat")).startsWith(state))
                return false;
        return true;
    }
    QTemporaryDir m_root{QStringLiteral("/tmp/nvb-runit.XXXXXX")};
    QProcess m_runsvdir;
    bool m_running = false;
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

void BM_RunStopOnCtrlC(benchmark::State& state)
{
    timeEnds<Run>(state, [](Run& run) {
        ::kill(-run.pid(), SIGINT);
        return run.waitUntilNoneLeft();
    });
}
BENCHMARK(BM_RunStopOnCtrlC)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
                    seconds <= goalSeconds ? "met" : "MISSED");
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
    benchmark::Initialize(&argc, argv);
    nivra_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string suffix = "/iterations:3/manual_time";
    printSeconds(reporter, "BM_RunStopOnCtrlC" + suffix, "a whole run's stop on Ctrl-C", 10);
    printSeconds(reporter, "BM_RunKilledOutright" + suffix, "a whole run killed outright", 1);
    reporter.printRatio("BM_RunStopOnCtrlC" + suffix, "BM_PlainRunitStop" + suffix,
                        "a run's stop / runit's stop of as many services");
    reporter.printRatio("BM_RunKilledOutright" + suffix, "BM_PlainRunitKilledAtOnce" + suffix,
                        "a run killed outright / as many processes killed at once");
    return 0;
}
