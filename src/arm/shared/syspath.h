#pragma once

#include <QString>

#include <string>

namespace nivra {

// Off-device every absolute path the programs open lies below the directory
// named by NIVRA_ROOT; on the instrument the variable is unset and paths stay
// as they are. Relative paths are never moved.
QString sysPath(const QString& path);
std::string sysPath(const std::string& path);
inline std::string sysPath(const char* path) { return sysPath(std::string(path)); }

// The root itself ("" on the instrument).
QString sysRoot();

// True when running off-device, below a relocated root: stand-ins then take
// the place of what would change the host (mounts, the system clock).
inline bool isOffDevice() { return !sysRoot().isEmpty(); }

} // namespace nivra
