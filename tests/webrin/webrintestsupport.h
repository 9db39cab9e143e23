#pragma once

// What the webrin tests share: an application object, a fresh root with a
// stand-in meltra, and plain HTTP exchanges over real TCP connections.

#include "fakemeltra.h"
#include "support/freeport.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <QByteArray>
#include <QCoreApplication>

#include <memory>

namespace webrin_test {

using nivra_test::ensureApplication;
using nivra_test::freePort;

// Sends `request` to 127.0.0.1:`port` and returns what the server sends
// until the answer is complete by its Content-Length or the server closes
// the connection (empty on failure).
QByteArray httpExchange(quint16 port, const QByteArray& request, int timeoutMs = 5000);
bool isCompleteAnswer(const QByteArray& answer);
// The body of an HTTP answer (after the blank line).
QByteArray httpBody(const QByteArray& answer);

} // namespace webrin_test
