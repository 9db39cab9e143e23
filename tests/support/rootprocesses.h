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

} // namespace nivra_test
