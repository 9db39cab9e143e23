#pragma once

// What a test asks of a run of scripts/run below a root: the GUI, the
// services' console output, the root's sv, the FIFO of power requests.

#include "support/temproot.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace nivra_test {

// Whether the GUI answers a request.
bool answers();

// The console output that svlogd keeps of `service`.
QByteArray console(const TempRoot& root, const char* service);

// Until the console output of `service` holds `text`; that output when it
// does not.
::testing::AssertionResult consoleShows(const TempRoot& root, const char* service, const char* text, int ms);

// Until brisko watches the access point's stations at the WLAN daemon's
// stand-in. brisko looks for the daemon every 5 s once meltra has written
// the access point's configuration: a loaded machine can take long for
// both, while a fault never attaches.
::testing::AssertionResult briskoAttached(const TempRoot& root);

// What the root's sv answers to `command` for `service`.
QByteArray rootSv(const TempRoot& root, const char* command, const char* service);

// What the root's sv says of `service`.
QByteArray svStatus(const TempRoot& root, const char* service);

// The root's FIFO of power requests, as the stand-ins of the power tools
// write to it: one line, never waiting for a reader.
void askForPower(const TempRoot& root, const QByteArray& line);

} // namespace nivra_test
