#pragma once

// The processes that run below an instrument root, found by the root their
// environment names, whatever session, parent or namespace they have.

#include <QByteArray>
#include <QSet>
#include <QString>

#include <string>

namespace nivra_test {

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

// One line for each of `pids`: "pid N (state S): its command line", the
// state as /proc gives it; "gone" for one that has ended.
std::string describeProcesses(const QSet<qint64>& pids);

} // namespace nivra_test
