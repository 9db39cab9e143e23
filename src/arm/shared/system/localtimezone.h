#pragma once

#include <QString>

namespace nivra_system {

// The local time zone of a program off the instrument. On the instrument
// the C library reads the system's zone link on every conversion, and the
// time-zone setting replaces that link. Off the instrument the link lies
// below the root, where the host's C library never looks, so each program
// points its zone at it and follows every replacement of the link at once:
// the C library caches a zone by the spelling of TZ, so a changed link is
// only read again under a changed spelling.
class LocalTimeZone
{
public:
    // Off the instrument: the zone is the root's link (UTC without one),
    // followed from the time the application's event loop runs. On the
    // instrument: nothing, the system reads its own link.
    static void followRootLink();
    // Off the instrument: reads the root's link at once, for the program
    // that has just replaced it and shows a time before its watch could
    // tell it. On the instrument: nothing.
    static void readRootLinkNow();
    // Ends the following; the zone stays as it was last read.
    static void stopFollowing();
    // The zone link the time-zone setting writes, below the root.
    static QString linkPath();
};

} // namespace nivra_system
