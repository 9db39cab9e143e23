#pragma once

#include <QtGlobal>

namespace nivra_test {

// A TCP port on 127.0.0.1 that was free a moment ago, for a program under
// test to listen on.
quint16 freePort();

// A TCP client connected to `port` on 127.0.0.1 (a PC), its descriptor;
// -1 when nothing listens there.
int connectLoopback(quint16 port);

} // namespace nivra_test
