#include "support/temproot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace nivra_test {

namespace {

// More than any test holds at once; a root beyond them is only not removed
// when the program is stopped by a signal.
std::atomic<const char*> g_liveRoots[32];

} // namespace

void forEachLiveRoot(void (*visit)(const char* path))
{
    for (std::atomic<const char*>& slot : g_liveRoots)
        if (const char* path = slot.load())
            visit(path);
}

TempRoot::TempRoot()
{
    // Short on purpose: a Unix socket path is at most 107 bytes.
    char templ[] = "/tmp/nv.XXXXXX";
    if (!mkdtemp(templ))
        throw std::runtime_error("cannot create a test root");
    m_path = QString::fromLatin1(templ);
    m_root.set(templ);
    QDir().mkpath(m_path + QStringLiteral("/tmp"));
    if (std::getenv("NIVRA_KEEP_ROOT"))
        return;
    std::memcpy(m_livePath, templ, sizeof m_livePath);
    for (int slot = 0; slot < int(std::size(g_liveRoots)) && m_liveSlot < 0; ++slot) {
        const char* none = nullptr;
        if (g_liveRoots[slot].compare_exchange_strong(none, m_livePath))
            m_liveSlot = slot;
    }
}

TempRoot::~TempRoot()
{
    if (m_liveSlot >= 0)
        g_liveRoots[m_liveSlot].store(nullptr);
    if (!std::getenv("NIVRA_KEEP_ROOT"))
        QDir(m_path).removeRecursively();
}

QString TempRoot::operator()(const QString& devicePath) const
{
    return m_path + devicePath;
}

void TempRoot::writeFile(const QString& devicePath, const QByteArray& content) const
{
    const QString path = (*this)(devicePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray TempRoot::readFile(const QString& devicePath) const
{
    QFile file((*this)(devicePath));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool waitForImpl(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace nivra_test
