#pragma once

#include <QString>
#include <QStringList>

namespace nivra_sim {

// What scripts/run checks and lays out below its root, in one process: a
// start that ran a shell command for each file took seconds before its
// first line. `tree` is the source tree the run starts from (its sim/bin,
// sim/etc and sim/runit/services). Each function gives the lines the run
// prints, in `errors` (its standard error) and `lines` (its output).

// The root holds only what the run wrote there before, nothing that the
// run writes, makes or removes leads out of it by a link, no file stands
// where the run makes a folder, and it can be written below, on a
// filesystem with room for what setup-root lays out. False, with each file
// and link named and the refusal after them, when it does not (a file in a
// folder's way, a root that cannot be written below and a filesystem
// without room, each in a line that says it all).
bool checkRunRoot(const QString& root, const QString& tree, QStringList* errors);

// Lays out the stand-ins of the system tools (below sbin and usr/bin, with
// nivra-root beside them), the configuration templates (etc), the tool
// links (tzselect, zoneinfo), the data folders, the DSP's version record
// when there is none and the record of what was written; with `runPid`
// > 0 also the run's record naming it. Only after checkRunRoot passed.
// A filesystem that fills ends this and layOutServices in one line, each
// file whole or not there.
bool layOutRunRoot(const QString& root, const QString& tree, qint64 runPid, QStringList* errors);

// The service folders of the table's services whose program `build` holds
// (or PATH, for a bare name), made anew; the names of those laid out, in
// the table's order.
QStringList layOutServices(const QString& root, const QString& tree, const QString& build, QStringList* lines,
                           QStringList* errors);

} // namespace nivra_sim
