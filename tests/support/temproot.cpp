#include "support/temproot.h"

#include "support/rootprocesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

namespace nivra_test {

namespace {

// More than any test holds at once; a root beyond them is only not removed
// when the program is stopped by a signal or leaves through exit().
std::atomic<const char*> g_liveRoots[32];

// The process whose roots those are: a child forked from it that calls
// exit() leaves them to it.
pid_t g_holder = 0;

const char ROOT_NAME[] = "nv.XXXXXX";

// Where the roots are made: the folder NIVRA_TEST_ROOTS names, or /tmp. A
// program started below a test's root there (a death test's child: its
// program root lies in the root of the test that started it) makes them
// in that test's root instead, so that they go with it also when the
// program ends without its destructors and exit handlers (_exit(), as the
// GUI's watchdog ends its process, or a kill).
std::string rootsFolder()
{
    const char* given = std::getenv("NIVRA_TEST_ROOTS");
    const std::string folder = given && *given ? std::string(given) : std::string("/tmp");
    const char* program = std::getenv("NIVRA_PROGRAM_ROOT");
    const std::string test = folder + "/nv.";
    if (program && std::strncmp(program, test.c_str(), test.size()) == 0) {
        const char* end = std::strchr(program + test.size(), '/');
        if (end && end - program == std::ptrdiff_t(folder.size() + sizeof ROOT_NAME))
            return std::string(program, std::size_t(end - program));
    }
    return folder;
}

// The NIVRA_ROOT of process `pid`; empty when it has none or has ended (a
// zombie too shows no environment).
std::string nivraRootOf(pid_t pid)
{
    std::ifstream environment("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string name = "NIVRA_ROOT=";
    std::string variable;
    while (std::getline(environment, variable, '\0'))
        if (variable.compare(0, name.size(), name) == 0)
            return variable.substr(name.size());
    return {};
}

// Whether `path` is `root` or a folder below it.
bool liesIn(const std::string& path, const std::string& root)
{
    return path == root || path.compare(0, root.size() + 1, root + '/') == 0;
}

// The processes other than this one whose NIVRA_ROOT is `root` or a folder
// below it, by pid, with their command lines. Plain C++ on /proc: this
// also runs at the program's exit, when Qt's own objects may be gone.
std::map<pid_t, std::string> processesIn(const std::string& root)
{
    std::map<pid_t, std::string> found;
    for (const pid_t pid : processIds()) {
        if (pid == ::getpid() || !liesIn(nivraRootOf(pid), root))
            continue;
        std::ifstream commandLine("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string command{std::istreambuf_iterator<char>(commandLine), std::istreambuf_iterator<char>()};
        for (char& c : command)
            c = c == '\0' ? ' ' : c;
        while (!command.empty() && command.back() == ' ')
            command.pop_back();
        found[pid] = command;
    }
    return found;
}

// Kills them until none is left: one may start another between the look
// and the kill. A process counts as gone once the kernel has taken its
// memory, so that it cannot write anything any more. One the kernel cannot
// end (stuck in the file system) is given up on after a wait that only
// such a hang reaches.
std::map<pid_t, std::string> endProcessesIn(const std::string& root)
{
    std::map<pid_t, std::string> ended;
    for (int round = 0; round < 600; ++round) {
        const std::map<pid_t, std::string> left = processesIn(root);
        if (left.empty())
            break;
        for (const auto& process : left) {
            ended.insert(process);
            ::kill(process.first, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ended;
}

// A program that leaves through exit() (a death test's child, a watchdog
// that ends its process) does not come back to the destructors of the
// roots its tests hold.
void removeLiveRootsAtExit()
{
    if (::getpid() != g_holder)
        return;
    for (std::atomic<const char*>& slot : g_liveRoots) {
        if (const char* path = slot.exchange(nullptr)) {
            endProcessesIn(path);
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
}

} // namespace

bool inLiveRoot(pid_t pid)
{
    const std::string root = nivraRootOf(pid);
    if (root.empty())
        return false;
    for (std::atomic<const char*>& slot : g_liveRoots)
        if (const char* path = slot.load(); path && liesIn(root, path))
            return true;
    return false;
}

void forEachLiveRoot(void (*visit)(const char* path))
{
    for (std::atomic<const char*>& slot : g_liveRoots)
        if (const char* path = slot.load())
            visit(path);
}

TempRoot::TempRoot()
{
    static const bool removedAtExit = [] {
        g_holder = ::getpid();
        return std::atexit(removeLiveRootsAtExit) == 0;
    }();
    (void)removedAtExit;
    // Short on purpose: a Unix socket path is at most 107 bytes.
    std::string templ = rootsFolder() + '/' + ROOT_NAME;
    if (templ.size() >= sizeof m_livePath)
        throw std::runtime_error("NIVRA_TEST_ROOTS is too long for the sockets below a test root: " + templ);
    if (!mkdtemp(&templ[0]))
        throw std::runtime_error("cannot create a test root in " + rootsFolder());
    m_path = QString::fromStdString(templ);
    m_root.set(templ.c_str());
    QDir().mkpath(m_path + QStringLiteral("/tmp"));
    std::memcpy(m_livePath, templ.c_str(), templ.size() + 1);
    if (std::getenv("NIVRA_KEEP_ROOT"))
        return;
    for (int slot = 0; slot < int(std::size(g_liveRoots)) && m_liveSlot < 0; ++slot) {
        const char* none = nullptr;
        if (g_liveRoots[slot].compare_exchange_strong(none, m_livePath))
            m_liveSlot = slot;
    }
}

TempRoot::~TempRoot()
{
    const QStringList left = endProcesses();
    if (!left.isEmpty())
        std::fprintf(stderr, "TempRoot: ended what still ran below %s at its end:\n  %s\n", m_livePath,
                     left.join(QStringLiteral("\n  ")).toLocal8Bit().constData());
    if (!std::getenv("NIVRA_KEEP_ROOT"))
        QDir(m_path).removeRecursively();
    if (m_liveSlot >= 0)
        g_liveRoots[m_liveSlot].store(nullptr);
}

QStringList TempRoot::endProcesses() const
{
    QStringList ended;
    for (const auto& process : endProcessesIn(m_livePath))
        ended << QStringLiteral("pid %1: %2").arg(process.first).arg(QString::fromLocal8Bit(process.second.c_str()));
    return ended;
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
