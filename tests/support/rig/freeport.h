#pragma once

#include <QtGlobal>

namespace nivra_test {

// A TCP port on 127.0.0.1 that was free a moment ago, for a program under
// test to listen on.
quint16 freePort();

} // namespace nivra_test
