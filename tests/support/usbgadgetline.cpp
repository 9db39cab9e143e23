/*
 * Plays the PC's end of a serial line over a pseudo-terminal. Opening makes the pty raw and
 * non-blocking and can publish its slave through a symlink. Writing and the shared read loop
 * alternate short I/O attempts with event processing and polls of at most 10 ms, so a peer in the
 * same process can make progress. A negative m_master means closed, and it ends these loops early.
 */
#include "support/usbgadgetline.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace nivra_test {

namespace {

// The program under test may live in this process and need its loop.
void turnEventLoop()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

void UsbGadgetLine::waitForInput()
{
    turnEventLoop();
    pollfd p = {m_master, POLLIN, 0};
    ::poll(&p, 1, 10);
}

UsbGadgetLine::UsbGadgetLine(const QString& linkPath) : m_linkPath(linkPath)
{
    open();
}

UsbGadgetLine::~UsbGadgetLine()
{
    close();
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
}

void UsbGadgetLine::open()
{
    // Overwrites m_master without closing it, so callers must have closed or saved the old
    // descriptor. Close-on-exec keeps started programs from inheriting the master and holding the
    // line open.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return;
    ::grantpt(m_master);
    ::unlockpt(m_master);
    m_slave = QString::fromLatin1(::ptsname(m_master));
    // Raw on this side too, so bytes pass unchanged.
    termios t;
    ::tcgetattr(m_master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_master, TCSANOW, &t);
    ::fcntl(m_master, F_SETFL, O_NONBLOCK);
    if (!m_linkPath.isEmpty()) {
        QDir().mkpath(QFileInfo(m_linkPath).path());
        // The link is built under a spare name and renamed over the real one, so the path never
        // goes missing in between. A leftover spare is removed first because symlink() fails on an
        // existing name.
        const QString fresh = m_linkPath + QStringLiteral(".new");
        QFile::remove(fresh);
        if (::symlink(QFile::encodeName(m_slave).constData(), QFile::encodeName(fresh).constData()) == 0)
            ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_linkPath).constData());
    }
}

void UsbGadgetLine::replug()
{
    // The old master stays open until the new pty exists, so the two cannot share a slave name.
    const int old = m_master;
    m_master = -1;
    open();
    if (old >= 0)
        ::close(old);
}

void UsbGadgetLine::close()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void UsbGadgetLine::unplug()
{
    close();
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
}

void UsbGadgetLine::plug()
{
    // Does nothing on an open line, whose descriptor open() would otherwise leak.
    if (m_master < 0)
        open();
}

bool UsbGadgetLine::write(const QByteArray& bytes)
{
    int done = 0;
    QElapsedTimer timer;
    timer.start();
    while (m_master >= 0 && done < bytes.size() && timer.elapsed() < 10000) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        // A full buffer or an interrupted call is retried until the 10 seconds are up; other
        // errors give up at once.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        turnEventLoop();
        pollfd p = {m_master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return done == bytes.size();
}

QByteArray UsbGadgetLine::readWhile(const std::function<bool(const QByteArray&)>& more, int perRead, int limit,
                                    int timeoutMs)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (m_master >= 0 && more(out) && timer.elapsed() < timeoutMs) {
        char chunk[4096];
        // For read(10) with 7 bytes in hand, room is 3, so later bytes stay queued.
        const int room = std::min({int(sizeof(chunk)), perRead, limit - out.size()});
        const ssize_t n = ::read(m_master, chunk, size_t(room));
        if (n > 0) {
            out.append(chunk, int(n));
            continue;
        }
        // Errors count as no data yet, including the one a master gives while nobody has the slave
        // open.
        waitForInput();
    }
    return out;
}

QByteArray UsbGadgetLine::read(int wanted, int timeoutMs)
{
    // Never more than wanted: what follows stays for the next read.
    return readWhile([wanted](const QByteArray& out) { return out.size() < wanted; }, 4096, wanted, timeoutMs);
}

QByteArray UsbGadgetLine::readUntil(const QByteArray& text, int timeoutMs)
{
    // Only what came since the last look can complete the text: searching
    // all that was read at every read made a PC behind a few megabytes of
    // answers too slow for its time-out.
    int from = 0;
    return readWhile(
        [&text, &from](const QByteArray& out) {
            if (out.indexOf(text, from) >= 0)
                return false;
            // Steps back by one less than the text's length, in case it straddles two reads: 10
            // bytes read and a 2-byte text give 9.
            from = std::max(0, out.size() - text.size() + 1);
            return true;
        },
        256, INT_MAX, timeoutMs);
}

QByteArray UsbGadgetLine::readFor(int ms)
{
    return readWhile([](const QByteArray&) { return true; }, 256, INT_MAX, ms);
}

void relay(UsbGadgetLine& a, UsbGadgetLine& b)
{
    const QByteArray fromA = a.readFor(1);
    if (!fromA.isEmpty())
        b.write(fromA);
    const QByteArray fromB = b.readFor(1);
    if (!fromB.isEmpty())
        a.write(fromB);
}

} // namespace nivra_test
