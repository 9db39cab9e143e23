#pragma once

#include <QByteArray>
#include <QString>

namespace brisko_test {

// Sends `text` on the system-event socket below the test's root with socat,
// as a hot-plug script would, and waits until socat is done. False when
// socat failed.
bool sendSystemMessage(const QByteArray& text);
// The same as the user nobody, whom brisko may cut off before socat has
// written (socat then fails): false only when socat did not run.
bool sendSystemMessageAsNobody(const QByteArray& text);

// The socket's path below the root.
QString systemEventSocketPath();

} // namespace brisko_test
