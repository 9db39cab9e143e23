#include "support/instrumentrig.h"

#include "setup-root/fakesysfs.h"
#include "support/rootprocesses.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace nivra_test {

namespace {

const char SIMULATOR[] = "dspsim";

QString pathOf(const QString& name)
{
    if (name.contains(QLatin1Char('/')))
        return name;
    if (name == QLatin1String(SIMULATOR))
        return QStringLiteral("sim/dspsim/dspsim");
    return QStringLiteral("src/arm/%1/%1").arg(name);
}

} // namespace

InstrumentRig::InstrumentRig() : m_deviceTree(nivra_sim::setUpFakeRoot(m_root.path())) { }

InstrumentRig::~InstrumentRig()
{
    stopAll();
}

ChildProcess& InstrumentRig::program(const QString& name)
{
    for (auto& entry : m_programs)
        if (entry.first == name)
            return *entry.second;
    m_programs.emplace_back(name, std::unique_ptr<ChildProcess>(new ChildProcess));
    return *m_programs.back().second;
}

bool InstrumentRig::start(const QString& name, const QStringList& args, const QStringList& environment)
{
    if (!m_deviceTree)
        return false;
    ChildProcess& process = program(name);
    if (process.isRunning())
        stop(name);
    return process.start(pathOf(name), args, QStringList{QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")} + environment);
}

bool InstrumentRig::startSimulator(const QStringList& options)
{
    return start(QLatin1String(SIMULATOR), options) && simulator().waitForOutput(QStringLiteral("dspsim ready"), 5000);
}

bool InstrumentRig::startMeltra(const QStringList& environment)
{
    // Its start makes several durable writes (version records, the DSP's
    // configuration, the session state); on a disk busy with other writers
    // each sync can take seconds, so the wait bounds a hang, not the speed.
    const QString name = QStringLiteral("meltra");
    return start(name, {}, environment) &&
           program(name).waitForOutput(QStringLiteral("Starting SESSION MANAGER in state"), 60000);
}

bool InstrumentRig::controlSimulator(const QString& line, int timeoutMs)
{
    const QByteArray path = m_root(QStringLiteral("/dev/ttyS2.ctl")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY);
    if (fd < 0)
        return false;
    const QByteArray bytes = line.toUtf8() + '\n';
    const QByteArray done = "done " + bytes;
    ChildProcess& dspsim = simulator();
    const int before = dspsim.output().count(done);
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written && waitFor([&] { return dspsim.output().count(done) > before; }, timeoutMs);
}

bool InstrumentRig::stop(const QString& name, int timeoutMs)
{
    ChildProcess& process = program(name);
    if (!process.isRunning())
        return true;
    process.signal(SIGTERM);
    if (!process.waitForExit(timeoutMs))
        return false;
    // Every program ends on SIGTERM through its own handler; only one
    // stopped before it set that up dies of the signal itself.
    if (process.crashed() && process.exitCode() != SIGTERM) {
        const QByteArray said = process.output() + process.errors();
        ADD_FAILURE() << name.toStdString() << " died of signal " << process.exitCode()
                      << " after its SIGTERM; its output ends:\n"
                      << said.right(3000).toStdString();
    }
    return true;
}

void InstrumentRig::stopAll()
{
    // The simulator last: a program that loses its DSP first would log
    // failures that are not the test's.
    for (auto it = m_programs.rbegin(); it != m_programs.rend(); ++it)
        if (it->first != QLatin1String(SIMULATOR))
            end(it->first);
    end(QLatin1String(SIMULATOR));
    // A program may leave a command of its own running on purpose (voltis
    // its shutdown, which on the instrument ends it): ended with the
    // programs, it cannot write into the root after the test.
    m_root.endProcesses();
    // Those killed just now are taken in as ended: a later stop would
    // otherwise signal them again and blame their SIGKILL on the SIGTERM.
    for (auto& entry : m_programs)
        entry.second->waitForExit(5000);
}

void InstrumentRig::end(const QString& name)
{
    ChildProcess& process = program(name);
    const int timeoutMs = 3000;
    if (stop(name, timeoutMs))
        return;
    // Described before the kill that follows: where each thread waits.
    const QByteArray said = process.output() + process.errors();
    ADD_FAILURE() << name.toStdString() << " still ran " << timeoutMs << " ms after its SIGTERM; its threads:\n"
                  << describeThreads(process.pid()) << "its output ends:\n"
                  << said.right(3000).toStdString();
}

} // namespace nivra_test
