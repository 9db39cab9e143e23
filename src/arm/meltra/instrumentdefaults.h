#pragma once

#include <QString>

namespace meltra {

// What the instrument holds by default outside the status configuration
// file: the WLAN set-up derived from the serial number, and the files a
// factory reset removes.
class InstrumentDefaults
{
public:
    // Writes the default WLAN set-up for `serialNumber`; an existing set-up
    // is replaced only when `overwrite`.
    static void setUpWlan(const QString& serialNumber, bool overwrite);
    // The screenshots, the time-zone link and the file index counter.
    static void removeUserFiles();
};

} // namespace meltra
