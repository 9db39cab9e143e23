#include "system/unixsignalhandler.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextCodec>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <unistd.h>

namespace nivra_system {

QMap<int, int> UnixSignalHandler::s_exitCodes;

namespace {

int s_pipe[2] = {-1, -1};
// Never read: readable for good from the first signal on.
int s_stopPipe[2] = {-1, -1};

// The exit code of the last stop delivered, -1 when none: kept for a loop
// that starts only after it came.
std::atomic<int> s_stopCode{-1};

std::mutex s_hookLock;
std::map<int, UnixSignalHandler::Hook> s_hooks;
int s_nextHook = 0;

void ensurePipe()
{
    if (s_pipe[0] >= 0)
        return;
    if (pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        s_pipe[0] = s_pipe[1] = -1;
    }
    if (pipe2(s_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        s_stopPipe[0] = s_stopPipe[1] = -1;
}

// Made as the program loads: they last the whole program, so that it has
// them from its start, not from whichever part of it installs a handler
// first (a test program: not from one of its tests).
[[maybe_unused]] const bool s_pipesMade = (ensurePipe(), true);

void drainPipe(QList<int>* received)
{
    unsigned char byte;
    for (;;) {
        const ssize_t n = read(s_pipe[0], &byte, 1);
        if (n == 1) {
            if (received)
                received->append(byte);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
}

} // namespace

UnixSignalHandler::UnixSignalHandler(int signal, int exitCode)
{
    ensurePipe();
    struct sigaction action = {};
    action.sa_handler = &UnixSignalHandler::signalHandlerMethod;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
    s_exitCodes.insert(signal, exitCode);
}

UnixSignalHandler::~UnixSignalHandler() = default;

void UnixSignalHandler::signalHandlerMethod(int signal)
{
    const int saved = errno;
    if (s_pipe[1] >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        ssize_t ignored = write(s_pipe[1], &byte, 1);
        (void)ignored;
    }
    if (s_stopPipe[1] >= 0) {
        const unsigned char byte = 1;
        ssize_t ignored = write(s_stopPipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

void UnixSignalHandler::attachToEventLoop()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || s_pipe[0] < 0)
        return;
    // Signals that came during the start-up stay in the pipe: they end the
    // loop as soon as it runs, so a program asked to stop while starting
    // does stop.
    auto* notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        QList<int> received;
        drainPipe(&received);
        for (int signal : received)
            deliver(signal);
    });
}

int UnixSignalHandler::stopDescriptor()
{
    return s_stopPipe[0];
}

int UnixSignalHandler::addHook(Hook hook)
{
    std::lock_guard<std::mutex> guard(s_hookLock);
    s_hooks.emplace(++s_nextHook, std::move(hook));
    return s_nextHook;
}

void UnixSignalHandler::removeHook(int id)
{
    std::lock_guard<std::mutex> guard(s_hookLock);
    s_hooks.erase(id);
}

void UnixSignalHandler::deliver(int signal)
{
    std::map<int, Hook> hooks;
    {
        std::lock_guard<std::mutex> guard(s_hookLock);
        hooks = s_hooks;
    }
    for (const auto& hook : hooks)
        if (hook.second(signal))
            return;
    const int code = s_exitCodes.value(signal, 1);
    s_stopCode = code;
    QCoreApplication::exit(code);
}

int UnixSignalHandler::exec()
{
    const int early = s_stopCode.exchange(-1);
    if (early >= 0)
        return early;
    const int code = QCoreApplication::exec();
    s_stopCode = -1;
    return code;
}

void installDefaultSignalHandlers()
{
    UnixSignalHandler(SIGABRT, 1);
    UnixSignalHandler(SIGINT, 1);
    UnixSignalHandler(SIGTERM, 1);
}

void setUtf8FileNameCodec()
{
    // Qt 5 converts file names with the locale codec, so the locale codec is
    // what makes names UTF-8 on disk.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

} // namespace nivra_system
