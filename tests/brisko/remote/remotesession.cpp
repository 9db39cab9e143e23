/*
 * Plays the PC in tests that talk to a remote manager running in the same process. The waits turn
 * the event loop, so the manager works between polls; each poll drains the pseudo-terminal into
 * one buffer, and the read calls cut their results from its front. Each request goes out with a
 * marker request behind it, whose reply shows where the real one ends. Two helpers put the
 * simulated system tools below a root and read back the calls recorded there.
 */
#include "remotesession.h"

#include "support/temproot.h"
#include "support/testapplication.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

using nivra_test::waitFor;

namespace brisko_test {

namespace {

const QByteArray MARKER_REQUEST = "ECHO ~end of reply~";
const QByteArray MARKER_REPLY = "0\r~end of reply~\r";

} // namespace

bool PcLine::pull()
{
    char chunk[256];
    // On Linux a pty master reads EIO once nobody holds the other end open any more. Having no
    // data yet is a different error and leaves m_hungUp alone.
    const ssize_t n = ::read(m_line.master(), chunk, sizeof(chunk));
    if (n > 0)
        m_received.append(chunk, int(n));
    else if (n < 0 && errno == EIO)
        m_hungUp = true;
    return n > 0;
}

QByteArray PcLine::read(int wanted, int timeoutMs)
{
    waitFor(
        [&] {
            while (pull()) {
            }
            return m_received.size() >= wanted;
        },
        timeoutMs);
    const QByteArray out = m_received.left(wanted);
    m_received.remove(0, out.size());
    return out;
}

QByteArray PcLine::readUntil(const QByteArray& ending, int timeoutMs)
{
    waitFor(
        [&] {
            while (pull()) {
            }
            return m_received.contains(ending);
        },
        timeoutMs);
    const int end = m_received.indexOf(ending);
    // After a timeout everything received so far is handed out and the buffer is left empty.
    const int size = end < 0 ? m_received.size() : end + ending.size();
    const QByteArray out = m_received.left(size);
    m_received.remove(0, size);
    return out;
}

bool PcLine::waitForHangUp(int timeoutMs)
{
    return waitFor(
        [&] {
            while (pull()) {
            }
            return m_hungUp;
        },
        timeoutMs);
}

RemoteSession::RemoteSession(const QByteArray& selection)
{
    nivra_test::ensureApplication();
    m_manager.reset(new brisko::RemoteManager);
    // Queued, as the line switch takes it: the reply being sent goes first.
    QObject::connect(
        m_manager.get(), &brisko::RemoteManager::remoteProtocolFinished, m_manager.get(),
        [this] { QTimer::singleShot(0, [this] { m_manager.reset(); }); }, Qt::QueuedConnection);
    m_manager->connectIpcClients();
    QByteArray bytes = selection;
    m_manager->startRemoteManager(m_line.slave(), bytes);
}

RemoteSession::~RemoteSession() = default;

QByteArray RemoteSession::ask(const QByteArray& request, int timeoutMs)
{
    m_line.write(request + "\r" + MARKER_REQUEST + "\r");
    const QByteArray reply = m_line.readUntil(MARKER_REPLY, timeoutMs);
    // "0\rhi\r0\r~end of reply~\r" becomes "0\rhi\r". After a timeout the prefix keeps a partial
    // reply from passing for a whole one.
    return reply.endsWith(MARKER_REPLY) ? reply.left(reply.size() - MARKER_REPLY.size()) : "(no end of reply) " + reply;
}

QByteArray RemoteSession::askUntil(const QByteArray& request, const QByteArray& expected, int timeoutMs)
{
    QByteArray reply;
    waitFor(
        [&] {
            // One ask waits up to its own 60 seconds, so a missing reply can outlast timeoutMs.
            reply = ask(request);
            return reply == expected;
        },
        timeoutMs);
    return reply;
}

bool RemoteSession::waitForEnd(int timeoutMs)
{
    return waitFor([&] { return !m_manager; }, timeoutMs);
}

void installSimTools(const QString& root)
{
    const QDir tools(QStringLiteral(NIVRA_SOURCE_DIR "/sim/bin"));
    for (const QString& place : {QStringLiteral("/sbin/"), QStringLiteral("/usr/bin/")}) {
        QDir().mkpath(root + place);
        // QFile::copy does not overwrite: a file already in place stays as it is.
        for (const QString& tool : tools.entryList(QDir::Files))
            QFile::copy(tools.filePath(tool), root + place + tool);
    }
}

QStringList recordedCalls(const QString& root, const QString& tool)
{
    QFile file(root + QStringLiteral("/var/log/") + tool + QStringLiteral(".calls"));
    // A missing file gives the same empty list as an empty one, so callers cannot tell the two
    // apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace brisko_test
