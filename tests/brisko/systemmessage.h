#pragma once

#include <QByteArray>
#include <QString>

namespace brisko_test {

// Sends `text` on the system-event socket below the test's root with socat,
// as a hot-plug script would, and waits until socat is done. With
// `asNobody` socat runs as the user nobody. False when socat failed.
bool sendSystemMessage(const QByteArray& text, bool asNobody = false);

// The socket's path below the root.
QString systemEventSocketPath();

} // namespace brisko_test
