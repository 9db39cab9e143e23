#pragma once

// The processes that run below an instrument root, found by the root their
// environment names, whatever session, parent or namespace they have.

#include <QByteArray>
#include <QSet>
#include <QString>

#include <string>
#include <vector>

#include <sys/types.h>

namespace nivra_test {

// The ids of the processes there are now, the calling program's too. Plain
// C++ on /proc: this also runs at a program's exit, when Qt's own objects
// may be gone.
std::vector<pid_t> processIds();

// The processes whose environment names `root` as NIVRA_ROOT, the calling
// program aside.
QSet<qint64> processesBelow(const QString& root);

// Gone, or a zombie that its parent has yet to reap.
bool ended(qint64 pid);

// Its command line, the arguments parted by spaces; empty once it has
// ended.
QByteArray commandLineOf(qint64 pid);

// The processes below `root` that have not ended.
QSet<qint64> runningBelow(const QString& root);

// "state S" as /proc gives it, with ", in FUNCTION" where the kernel holds
// one that does not run (a stopped step, a wait in a system call); empty
// once it has ended.
std::string stateOfProcess(qint64 pid);

// One line for each of `pids`: "pid N (state S): its command line";
// "gone" for one that has ended.
std::string describeProcesses(const QSet<qint64>& pids);

// For a process that did not end when it should have: one line for each of
// its threads, "thread N (name) state S in W", the state as /proc gives it
// and W the kernel function it waits in (wchan); then, where gdb is
// installed, each thread's stack as gdb shows it, which names the wait in
// the program's own code. "gone" once it has ended and been reaped; one that
// has ended and is not reaped yet is named as such.
std::string describeThreads(qint64 pid);

} // namespace nivra_test
