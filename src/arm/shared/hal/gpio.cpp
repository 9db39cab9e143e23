#include "hal/gpio.h"

#include "nivra/descriptorwait.h"
#include "nivra/syspath.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>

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

int watchFileForEdge(int fd, int edge, const std::string& initial, int timeoutSeconds, int stopDescriptor)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    std::string before = trimmed(initial);
    for (;;) {
        char buffer[8];
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return Gpio::WAIT_ERROR;
        const std::string now = trimmed(std::string(buffer, static_cast<size_t>(n)));
        if (!now.empty() && now != before) {
            if (edge == Gpio::EDGE_BOTH || (edge == Gpio::EDGE_RISING && now == "1")
                || (edge == Gpio::EDGE_FALLING && now == "0"))
                return Gpio::WAIT_EDGE;
            // A change of the other kind is an edge that was not asked for;
            // the next change back is the one awaited (a released button
            // pressed again).
            before = now;
        }
        if (Clock::now() >= deadline)
            return Gpio::WAIT_TIMEOUT;
        if (nivra::readableWithin(stopDescriptor, 10))
            return Gpio::WAIT_STOPPED;
    }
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
    m_valueFile.clear();
    m_valueFile.seekg(0);
    int level = -1;
    if (!(m_valueFile >> level))
        level = -1;
    m_valueFile.clear();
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
