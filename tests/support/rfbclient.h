#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

namespace nivra_test {

// A small VNC (RFB 3.3) viewer for tests: connects to a server on
// 127.0.0.1 without a password, reads the whole frame buffer as a picture
// and clicks with the left button. Every read waits at most the time-out
// given; a failure leaves its reason in error().
class RfbClient
{
public:
    explicit RfbClient(int timeoutMs = 10000);
    ~RfbClient();

    RfbClient(const RfbClient&) = delete;
    RfbClient& operator=(const RfbClient&) = delete;

    // Tries to connect until the time-out (a server just started may not
    // listen yet), then shakes hands and asks for 32-bit true colour.
    bool connectTo(quint16 port);
    QSize size() const { return m_image.size(); }
    // The whole screen as the server sends it now; null on failure.
    QImage frame();
    // A press and a release of the left button at `at`.
    bool click(const QPoint& at);
    // The left button pressed, held until release().
    bool press(const QPoint& at);
    bool release(const QPoint& at);
    const QString& error() const { return m_error; }

private:
    bool pointer(const QPoint& at, int buttons);
    bool readExactly(char* data, int size);
    bool readBytes(QByteArray& bytes, int size);
    bool writeAll(const QByteArray& bytes);
    bool fail(const QString& reason);

    int m_timeoutMs;
    int m_fd;
    QImage m_image;
    QString m_error;
};

} // namespace nivra_test
