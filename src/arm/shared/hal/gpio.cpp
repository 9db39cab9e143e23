#include "hal/gpio.h"

#include "nivra/syspath.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace hal {

const char* const Gpio::GPIO_BASE_PATH = "/sys/class/gpio";

namespace {

const char* const EDGE_WORDS[] = {"none", "rising", "falling", "both"};

// sysfs ignores the file offset; a stream that was read or written before
// must still write from the start, or a regular file standing for the
// attribute would grow instead of being replaced.
template <class Stream>
void writeAtStart(Stream& stream, const std::string& text)
{
    stream.clear();
    stream.seekp(0);
    stream << text;
    stream.flush();
}

std::string trimmed(const std::string& text)
{
    const auto end = text.find_first_of("\n\r");
    return text.substr(0, end);
}

// The path the descriptor was opened by, for a line whose file a writer
// replaces by a rename: the descriptor keeps the old file then.
std::string pathOf(int fd)
{
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 && path[0] == '/' ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The file's content now: read by its path where it has one, so that a
// file put in its place is read, else through the descriptor.
bool readValue(int fd, const std::string& path, std::string& value)
{
    char buffer[8];
    ssize_t n;
    if (path.empty()) {
        n = ::pread(fd, buffer, sizeof buffer, 0);
    } else {
        const int current = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (current < 0)
            return false;
        n = ::read(current, buffer, sizeof buffer);
        ::close(current);
    }
    if (n < 0)
        return false;
    value = trimmed(std::string(buffer, static_cast<size_t>(n)));
    return true;
}

// A plain file only changes when someone writes it; the wait sleeps until
// inotify names a write, a close after writing or a file moved or created
// in the file's folder (the folder, not the file: a writer that renames a
// new file into place replaces the watched one). Where inotify cannot be
// had, the file is looked at every 10 ms instead.
int watchFileForEdge(int fd, int edge, const std::string& initial, int timeoutSeconds, int stopDescriptor)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    const std::string path = pathOf(fd);
    int changes = -1;
    if (!path.empty()) {
        changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const std::string folder = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
        if (changes >= 0
            && ::inotify_add_watch(changes, folder.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
            ::close(changes);
            changes = -1;
        }
    }
    int result = Gpio::WAIT_ERROR;
    std::string before = trimmed(initial);
    for (;;) {
        // Read after the watch was set: a change between the caller's read
        // and the watch is seen here.
        std::string now;
        if (!readValue(fd, path, now))
            break;
        if (!now.empty() && now != before) {
            if (edge == Gpio::EDGE_BOTH || (edge == Gpio::EDGE_RISING && now == "1")
                || (edge == Gpio::EDGE_FALLING && now == "0")) {
                result = Gpio::WAIT_EDGE;
                break;
            }
            // A change of the other kind is an edge that was not asked for;
            // the next change back is the one awaited (a released button
            // pressed again).
            before = now;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result = Gpio::WAIT_TIMEOUT;
            break;
        }
        const int wait = changes >= 0 ? static_cast<int>(std::min<long long>(left, INT_MAX))
                                      : static_cast<int>(std::min<long long>(left, 10));
        // poll() skips a negative descriptor.
        struct pollfd entries[2] = {{changes, POLLIN, 0}, {stopDescriptor, POLLIN, 0}};
        if (::poll(entries, 2, wait) < 0 && errno != EINTR)
            break;
        if (entries[1].revents & POLLIN) {
            result = Gpio::WAIT_STOPPED;
            break;
        }
        if (entries[0].revents & POLLIN) {
            // Which file of the folder changed does not matter: the value is
            // read again either way.
            alignas(struct inotify_event) char events[4096];
            while (::read(changes, events, sizeof events) > 0) { }
        }
    }
    if (changes >= 0)
        ::close(changes);
    return result;
}

} // namespace

int waitForValueEdge(int fd, int edge, const std::string& initial, int timeoutSeconds, int stopDescriptor)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) != SYSFS_MAGIC)
        return watchFileForEdge(fd, edge, initial, timeoutSeconds, stopDescriptor);

    struct pollfd entries[2] = {{fd, POLLPRI, 0}, {stopDescriptor, POLLIN, 0}};
    const struct timespec timeout = {timeoutSeconds, 0};
    sigset_t noSignalsBlocked;
    sigemptyset(&noSignalsBlocked);
    const int rc = ::ppoll(entries, stopDescriptor >= 0 ? 2 : 1, &timeout, &noSignalsBlocked);
    if (rc == 0)
        return Gpio::WAIT_TIMEOUT;
    if (rc < 0)
        return Gpio::WAIT_ERROR;
    if (entries[1].revents & POLLIN)
        return Gpio::WAIT_STOPPED;
    return (entries[0].revents & POLLPRI) ? Gpio::WAIT_EDGE : Gpio::WAIT_ERROR;
}

Gpio::Gpio(int number, int output, int activeLow)
    : m_exportFile(nivra::sysPath(std::string(GPIO_BASE_PATH) + "/export"), std::ios::out | std::ios::trunc)
    , m_unexportFile(nivra::sysPath(std::string(GPIO_BASE_PATH) + "/unexport"), std::ios::out | std::ios::trunc)
    , m_number(std::to_string(number))
    , m_pathPrefix(nivra::sysPath(std::string(GPIO_BASE_PATH) + "/gpio" + m_number))
    , m_output(output)
    , m_activeLow(activeLow)
    , m_configured(false)
{
}

Gpio::~Gpio()
{
    m_valueFile.close();
    m_activeLowFile.close();
    m_directionFile.close();
    writeAtStart(m_unexportFile, m_number);
    m_exportFile.close();
    m_unexportFile.close();
}

void Gpio::configure()
{
    if (m_configured)
        return;
    // A line left exported by an earlier run or another process is
    // released first, so its settings are ours afterwards.
    writeAtStart(m_unexportFile, m_number);
    writeAtStart(m_exportFile, m_number);
    m_valueFile.open(m_pathPrefix + "/value", std::ios::in | std::ios::out);
    // Truncating is what a shell redirection does to these attributes; it
    // keeps a longer old word from surviving in a stand-in file.
    m_activeLowFile.open(m_pathPrefix + "/active_low", std::ios::in | std::ios::out | std::ios::trunc);
    m_directionFile.open(m_pathPrefix + "/direction", std::ios::in | std::ios::out | std::ios::trunc);
    writeAtStart(m_activeLowFile, m_activeLow ? "1" : "0");
    writeAtStart(m_directionFile, m_output ? "out" : "in");
    m_configured = true;
}

int Gpio::getValue()
{
    configure();
    // Read by path, not through the value stream: off the instrument a
    // writer may have renamed a new file over the one the stream holds.
    std::ifstream valueFile(m_pathPrefix + "/value");
    int level = -1;
    if (!(valueFile >> level))
        level = -1;
    return level;
}

void Gpio::writeLevel(int level)
{
    writeAtStart(m_valueFile, std::to_string(level));
}

void Gpio::setValue(int level)
{
    configure();
    writeLevel(level);
}

void Gpio::toggle()
{
    configure();
    writeLevel((getValue() + 1) % 2);
}

int Gpio::waitForEdge(int edge, int timeoutSeconds, int stopDescriptor)
{
    configure();
    m_directionFile.clear();
    m_directionFile.seekg(0);
    std::string direction;
    m_directionFile >> direction;
    m_directionFile.clear();
    if (direction == "out" || edge <= EDGE_NONE || edge > EDGE_BOTH)
        return WAIT_ERROR;

    {
        std::ofstream edgeFile(m_pathPrefix + "/edge", std::ios::out | std::ios::trunc);
        edgeFile << EDGE_WORDS[edge];
    }

    const int fd = ::open((m_pathPrefix + "/value").c_str(), O_RDONLY);
    if (fd < 0)
        return WAIT_ERROR;
    // After this read sysfs only wakes the wait for a later change.
    char buffer[4];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    const std::string initial = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    const int result = waitForValueEdge(fd, edge, initial, timeoutSeconds, stopDescriptor);
    ::close(fd);
    return result;
}

void Gpio::release()
{
    m_valueFile.close();
    m_activeLowFile.close();
    m_directionFile.close();
    writeAtStart(m_unexportFile, m_number);
    m_unexportFile.close();
    m_configured = false;
}

} // namespace hal
