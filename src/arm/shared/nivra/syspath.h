#pragma once

#include <QString>

#include <string>
#include <vector>

namespace nivra {

// Off-device every absolute path the programs open lies below one root
// directory: NIVRA_ROOT, or DEFAULT_OFF_DEVICE_ROOT when that is unset in a
// build not made for the instrument (so that such a build never treats the
// PC it runs on as the instrument). On the instrument the variable is unset
// and paths stay as they are. Relative paths are never moved.
QString sysPath(const QString& path);
std::string sysPath(const std::string& path);
inline std::string sysPath(const char* path) { return sysPath(std::string(path)); }

constexpr const char* DEFAULT_OFF_DEVICE_ROOT = "/tmp/nivra";

// The root itself ("" on the instrument).
QString sysRoot();

// True only in a build made for the instrument (the NIVRA_ON_DEVICE option).
bool isInstrumentBuild();

// True when running off-device, below a relocated root: stand-ins then take
// the place of what would change the host (the system clock, shutdown,
// reboot, mounts, /sys). Always true in a build not made for the instrument.
inline bool isOffDevice() { return !sysRoot().isEmpty(); }

// `path` made absolute against the working directory and resolved as
// `realpath -m` does: links followed as far as the path exists, the rest
// taken by name ("." dropped, ".." the parent), a link met again in a loop
// taken by its name. "" when it cannot be resolved (a loop that never
// meets itself again, a link that cannot be read).
QString resolvedPath(const QString& path);

// The host's own system folders, by their names: the top-level ones and
// the standard ones of /usr and /var. A root that is one of them would lay
// the instrument's files among the host's (stand-ins beside its shutdown in
// /usr/sbin, sockets in /etc/tmp). scripts/hostroot refuses the same list.
const std::vector<QString>& hostSystemFolders();

// Why a build not made for the instrument must not run with the root it was
// given, or "" when the root is fine. A root that resolves to "/" ("/", "//",
// "/tmp/..", a link to "/") or is "/" by device and inode (a bind mount of
// it) would make this PC the instrument again: its shutdown, its /sys, its
// clock. One that resolves to a system folder, or is one by device and
// inode, would write among the host's files. A folder below one of them
// (/var/tmp/x, /home/user) is a root like any other.
QString hostRootRefusal();

} // namespace nivra
