#pragma once

#include "support/temproot.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace nivra_test {

// The PC's end of the USB serial line, as a PC program opens it.
class PcEnd
{
public:
    explicit PcEnd(const QString& path) : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios t;
        if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~PcEnd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool isOpen() const { return fd >= 0; }
    void send(const QByteArray& request)
    {
        const QByteArray line = request + '\r';
        EXPECT_EQ(::write(fd, line.constData(), size_t(line.size())), line.size());
    }
    // Sends `request`; its reply once it holds `ends` CRs, or what came in
    // time. A refused or failed command answers its code alone: that one
    // line is its whole reply (a service that did not answer brisko in
    // time gives "2").
    QByteArray ask(const QByteArray& request, int ends, int timeoutMs = 30000)
    {
        send(request);
        QByteArray reply;
        nivra_test::waitFor(
            [&] {
                char bytes[4096];
                const ssize_t n = ::read(fd, bytes, sizeof bytes);
                if (n > 0)
                    reply.append(bytes, int(n));
                const int whole = reply.startsWith('0') ? ends : 1;
                return reply.count('\r') >= whole;
            },
            timeoutMs);
        return reply;
    }
    // Hands the line over to the remote commands.
    bool enterRemoteMode()
    {
        if (ask("ID", 1).isEmpty())
            return false;
        // The remote protocol opens the line afresh after its answer, which
        // drops what came before.
        ::usleep(500000);
        char bytes[4096];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        return true;
    }

private:
    int fd;
};

} // namespace nivra_test
