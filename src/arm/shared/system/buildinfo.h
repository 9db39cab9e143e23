#pragma once

#include <QString>

namespace nivra_system {

// What this build was made from, for the version records.
struct BuildInfo
{
    static QString version();   // model prefix, "_", release: "T4719_1.3"
    static QString buildDate(); // "Feb 29 2016 15:44:48"
    static QString revision();  // 40 lower-case hex digits
};

} // namespace nivra_system
