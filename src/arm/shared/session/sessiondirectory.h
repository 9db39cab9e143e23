#pragma once

// The directory that holds one sub-directory per stored session: which names
// a session may have, where its directory is, and listing, naming and
// removing sessions. Names come from outside (the GUI, the PC, the stick):
// they become paths only after validation and never lead out of the
// session directory, and a session directory that is a symbolic link is
// never used.

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace session {

class SessionDirectory
{
public:
    // The session directory (below NIVRA_ROOT off-device).
    static QDir baseDir();

    // Whether `name` is a portable (Windows) file name other than "." and
    // "..". A refused name is logged.
    static bool isValidName(const QString& name);
    // Whether the session directory has an entry `name` of any kind.
    static bool exists(const QString& name);
    // Whether `path` names an entry of any kind (also a symbolic link,
    // followed or not).
    static bool hasEntry(const QString& path);

    // The path of a session directory for a name from outside, or "" when
    // the name is not valid, its entry is a symbolic link, or (with
    // `mustExist`) it is not a directory.
    static QString path(const QString& name, bool mustExist);

    // The first free name "<prefix>.NNN" from the session-name counter at
    // `counterFile`; the counter moves past names that are taken.
    static bool generateName(const QString& prefix, const QString& counterFile, unsigned indexMax, QString& name);

    // The sessions, sorted by name (case-insensitively); links are left out.
    static QList<QString> names();
    static uint32_t inode(const QString& name);
    // Removes the files of session `name` and its directory; false (logged)
    // when anything stays, and false when there was no such session (a
    // warning only: nothing failed).
    static bool remove(const QString& name);
};

} // namespace session
