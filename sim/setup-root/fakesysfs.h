#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace nivra_sim {

// What setUpFakeRoot lays out below the root, in the order it is made.
struct FakeRootEntry
{
    enum Kind { Folder, File, FileKeptIfThere };
    Kind kind;
    QString path; // below the root, without a leading "/"
    QByteArray content;
};
std::vector<FakeRootEntry> fakeRootEntries();

// Builds below `root` the sysfs and device files that the hardware access
// opens on the instrument: the GPIO lines 2, 48, 49, 51 and 143 (as if
// exported: value, active_low, direction, edge), the backlight's PWM channel,
// the packet counters of wlan0 (both 0), the battery fuel gauge (a battery
// present at 80 %, discharging) and the buzzer device (a plain file that
// collects the buzzer requests), with the directories of the instrument's
// image (the stick's mount point /update, /tmp, /var/log, the data
// directories below /var/lib/nivra and /usr/share/nivra) and the installed
// firmware's version file (this build's version, kept when there is one).
// Plain files stand for the attributes; the power button rests at "1".
// Existing files are reset, the buzzer record is kept. A mount point that
// stovik's mount stand-in still covers (a stovik killed during a stick job)
// is left for the next stovik to release.
// Nothing is written while any of these paths leads outside the root (a
// link below it to another folder) or a file stands where one of its
// folders must be. False on any error, with one line per problem in
// `problems`: the path, and what to do. A filesystem that fills ends it in
// the one line of fullFilesystem(), each file whole or not there.
bool setUpFakeRoot(const QString& root, QStringList* problems = nullptr);

// Where the absolute `path` leads, its links followed as far as they
// exist (as `realpath -m` does); empty when it cannot be resolved (a loop
// of links, an unreadable link).
QString resolvedPath(const QString& path);

// The line that names what stands in the way of the folder `path` (below
// `root`): the first name on its way that is there and is no folder (a
// file, a link to no folder or a dangling one), and what to do; empty when
// the folder is there or can be made by what is there.
QString notAFolder(const QString& root, const QString& path);

// mkdir -p; a folder that is there is fine. False with the line that names
// the folder, why it could not be made and what to do in `problem`, and
// errno set to why.
bool makeFolder(const QString& path, QString* problem);

// Whether a write failed for want of room (ENOSPC, EDQUOT): every write
// after it fails alike, and moving the file away frees nothing.
bool isFull(int error);

// The line that ends a layout below `root` whose filesystem filled, with
// `error` the write's errno.
QString fullFilesystem(const QString& root, int error);

} // namespace nivra_sim
