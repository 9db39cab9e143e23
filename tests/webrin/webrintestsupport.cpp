/*
 * Acts as a plain HTTP client for the tests: httpExchange sends raw bytes over a new connection
 * and collects the reply until isCompleteAnswer accepts it or the server closes, and httpBody cuts
 * the headers off.
 */
#include "webrintestsupport.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace webrin_test {

QByteArray httpExchange(quint16 port, const QByteArray& request, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!nivra_test::waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    nivra_test::waitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState || isCompleteAnswer(answer);
        },
        timeoutMs);
    answer += socket.readAll();
    return answer;
}

bool isCompleteAnswer(const QByteArray& answer)
{
    const int end = answer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QByteArray marker("Content-Length: ");
    const int at = answer.indexOf(marker);
    if (at < 0 || at > end)
        return false;
    const int lineEnd = answer.indexOf("\r\n", at);
    const int length = answer.mid(at + marker.size(), lineEnd - at - marker.size()).toInt();
    // The 4 is the length of the blank line's \r\n\r\n: with `end` at 100 and a Content-Length of
    // 95, the answer is complete from 199 bytes on.
    return answer.size() - (end + 4) >= length;
}

QByteArray httpBody(const QByteArray& answer)
{
    const int end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

} // namespace webrin_test
