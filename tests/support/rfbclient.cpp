/*
 * Speaks the client side of RFB over one TCP socket. connectTo() leaves the connected socket in
 * m_fd and a black picture of the server's size in m_image; frame() needs both, the pointer calls
 * only the socket. Server messages have no common length field, so frame() must consume each one
 * to its last byte before it can find the next. Failures go through fail(), whose text replaces
 * the one before.
 */
#include "support/rfbclient.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nivra_test {

namespace {

QByteArray u8(int value)
{
    return QByteArray(1, static_cast<char>(value));
}

// RFB sends numbers big-endian: u16(258) gives the bytes 1 and 2.
QByteArray u16(int value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian<quint16>(static_cast<quint16>(value), bytes.data());
    return bytes;
}

QByteArray s32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<qint32>(value, bytes.data());
    return bytes;
}

// Widened to int, so that sums such as x + w in frame() cannot wrap, even at 65535 each.
int u16At(const QByteArray& bytes, int offset)
{
    return qFromBigEndian<quint16>(bytes.constData() + offset);
}

} // namespace

RfbClient::RfbClient(int timeoutMs) : m_timeoutMs(timeoutMs), m_fd(-1) { }

RfbClient::~RfbClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RfbClient::fail(const QString& reason)
{
    m_error = reason;
    return false;
}

bool RfbClient::connectTo(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Each try takes a new socket, since one whose connect failed cannot portably be used
        // again.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return fail(QStringLiteral("no socket"));
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        ::close(m_fd);
        // Without this, a time-out would leave the destructor closing a descriptor number that may
        // by then belong to something else.
        m_fd = -1;
        if (timer.elapsed() > m_timeoutMs)
            return fail(QStringLiteral("nothing listens on port %1").arg(port));
        QThread::msleep(100);
    }

    QByteArray version;
    if (!readBytes(version, 12))
        return false;
    if (!version.startsWith("RFB 003."))
        return fail(QStringLiteral("not an RFB server: ") + QString::fromLatin1(version.toHex()));
    // Answering 3.3 to whichever 3.x the server offers makes the server choose the security type
    // and send it as one 32-bit number, 1 meaning none. Later versions send a list to choose from,
    // which would not fit this read.
    QByteArray security;
    if (!writeAll("RFB 003.003\n") || !readBytes(security, 4))
        return false;
    if (qFromBigEndian<quint32>(security.constData()) != 1)
        return fail(QStringLiteral("the server asks for a password"));
    // Shared: the test's viewer does not push others off.
    QByteArray init;
    if (!writeAll(u8(1)) || !readBytes(init, 24))
        return false;
    // Of the 24 bytes, 0-3 hold the size, 4-19 the server's own pixel format, which is replaced
    // below, and 20-23 the length of the name. The name is not used but must leave the stream.
    QByteArray name;
    if (!readBytes(name, static_cast<int>(qFromBigEndian<quint32>(init.constData() + 20))))
        return false;
    m_image = QImage(u16At(init, 0), u16At(init, 2), QImage::Format_RGB32);
    m_image.fill(Qt::black);

    // 32 bits a pixel, little-endian, red in bits 16-23: the bytes of a
    // pixel are those of QImage::Format_RGB32 on this machine.
    const QByteArray pixelFormat =
        u8(32) + u8(24) + u8(0) + u8(1) + u16(255) + u16(255) + u16(255) + u8(16) + u8(8) + u8(0) + QByteArray(3, '\0');
    // Raw encoding only.
    return writeAll(u8(0) + QByteArray(3, '\0') + pixelFormat) && writeAll(u8(2) + u8(0) + u16(1) + s32(0));
}

QImage RfbClient::frame()
{
    if (m_fd < 0 || m_image.isNull()) {
        fail(QStringLiteral("not connected"));
        return QImage();
    }
    // The zero after the message type asks for a full update, not an incremental one, which a
    // server may hold back until something changes.
    if (!writeAll(u8(3) + u8(0) + u16(0) + u16(0) + u16(m_image.width()) + u16(m_image.height())))
        return QImage();
    for (;;) {
        QByteArray type;
        if (!readBytes(type, 1))
            return QImage();
        switch (type.at(0)) {
        case 0: { // frame buffer update
            QByteArray header;
            if (!readBytes(header, 3))
                return QImage();
            const int rects = u16At(header, 1);
            // Rectangles are painted over what m_image already holds, so pixels that an update
            // leaves out keep their earlier value.
            for (int i = 0; i < rects; ++i) {
                QByteArray rect;
                if (!readBytes(rect, 12))
                    return QImage();
                const int x = u16At(rect, 0), y = u16At(rect, 2), w = u16At(rect, 4), h = u16At(rect, 6);
                if (qFromBigEndian<qint32>(rect.constData() + 8) != 0) {
                    fail(QStringLiteral("an encoding other than raw"));
                    return QImage();
                }
                // Checked before any pixel is read, because the rows below are written straight
                // into the picture's memory.
                if (x + w > m_image.width() || y + h > m_image.height()) {
                    fail(QStringLiteral("a rectangle outside the screen"));
                    return QImage();
                }
                for (int row = 0; row < h; ++row) {
                    if (!readExactly(reinterpret_cast<char*>(m_image.scanLine(y + row)) + 4 * x, 4 * w))
                        return QImage();
                }
            }
            // A deep copy: the caller's picture shares no pixels with m_image, which the next
            // update overwrites.
            return m_image.copy();
        }
        case 1: { // colour map entries: none are used in true colour
            QByteArray header, entries;
            // The number of entries stands at offset 3, after a padding byte and the first index;
            // each entry is three 16-bit colours, so 256 entries take 1536 bytes.
            if (!readBytes(header, 5) || !readBytes(entries, 6 * u16At(header, 3)))
                return QImage();
            break;
        }
        case 2: // bell
            break;
        case 3: { // cut text
            QByteArray header, text;
            if (!readBytes(header, 7) ||
                !readBytes(text, static_cast<int>(qFromBigEndian<quint32>(header.constData() + 3))))
                return QImage();
            break;
        }
        // The length of an unknown message is unknown too, so the start of the next one cannot be
        // found and reading has to end here.
        default:
            fail(QStringLiteral("an unknown server message %1").arg(int(type.at(0))));
            return QImage();
        }
    }
}

bool RfbClient::click(const QPoint& at)
{
    return press(at) && release(at);
}

bool RfbClient::press(const QPoint& at)
{
    return pointer(at, 1);
}

bool RfbClient::release(const QPoint& at)
{
    return pointer(at, 0);
}

bool RfbClient::pointer(const QPoint& at, int buttons)
{
    if (m_fd < 0)
        return fail(QStringLiteral("not connected"));
    // The second byte is a mask of the buttons held, with bit 0 for the left one: 1 presses it and
    // 0 lets all go.
    return writeAll(u8(5) + u8(buttons) + u16(at.x()) + u16(at.y()));
}

bool RfbClient::readExactly(char* data, int size)
{
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    while (done < size) {
        // The time-out covers this whole read, not each piece of it. A negative rest must not
        // reach poll(), which would then wait without end.
        const int left = m_timeoutMs - static_cast<int>(timer.elapsed());
        pollfd ready{m_fd, POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, left) <= 0)
            return fail(QStringLiteral("the server sent %1 of %2 bytes in time").arg(done).arg(size));
        const ssize_t n = ::read(m_fd, data + done, static_cast<size_t>(size - done));
        if (n == 0)
            return fail(QStringLiteral("the server closed the connection"));
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return fail(QStringLiteral("read failed"));
        if (n > 0)
            done += static_cast<int>(n);
    }
    return true;
}

bool RfbClient::readBytes(QByteArray& bytes, int size)
{
    bytes.resize(size);
    return readExactly(bytes.data(), size);
}

bool RfbClient::writeAll(const QByteArray& bytes)
{
    int done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; a plain send
        // would raise SIGPIPE and could end the test program.
        const ssize_t n =
            ::send(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("write failed"));
        done += static_cast<int>(n);
    }
    return true;
}

} // namespace nivra_test
