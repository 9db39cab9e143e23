#include "melody/melody.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace melody {

const char* const Melody::MELODY_DEVICE_NAME = "/dev/mldalm";

namespace {

const uint8_t START = 1;
const uint8_t STOP = 0;

// Hands one request to the buzzer driver. Off the instrument the device path
// is a plain file or a FIFO standing for the driver: the request is recorded
// there as one line, its number and its payload bytes in hex, so that tests
// and a person watching can see what would have reached the buzzer.
int sendRequest(int fd, unsigned long request, const void* payload, size_t size)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISCHR(st.st_mode))
        return ::ioctl(fd, request, payload);

    std::string line;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lx ", request);
    line += hex;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        line += hex;
    }
    line += '\n';
    if (S_ISREG(st.st_mode))
        ::lseek(fd, 0, SEEK_END);
    const ssize_t written = ::write(fd, line.data(), line.size());
    if (written != static_cast<ssize_t>(line.size())) {
        if (written >= 0)
            errno = EIO;
        return -1;
    }
    return 0;
}

} // namespace

Melody::Melody()
    : QObject(nullptr)
    , m_fd(-1)
{
    melodyInit();
}

Melody::~Melody()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void Melody::sendSequence(unsigned tone, unsigned durationMs)
{
    m_fd = ::open(nivra::sysPath(MELODY_DEVICE_NAME).c_str(), O_RDWR);

    // Melody type 1, two bytes of padding, the tone little-endian.
    uint8_t type[8] = {1,
                       0,
                       0,
                       0,
                       static_cast<uint8_t>(tone & 0xff),
                       static_cast<uint8_t>((tone >> 8) & 0xff),
                       static_cast<uint8_t>((tone >> 16) & 0xff),
                       static_cast<uint8_t>((tone >> 24) & 0xff)};
    if (sendRequest(m_fd, MELODY_TYPE_REQUEST, type, sizeof type) < 0) {
        const int error = errno;
        NLOG_ERROR(nivra::loggers::SPI, "Melody type cannot be sent -> "
                                            << "ERRNO : " << error);
    }

    uint8_t onOff = START;
    if (sendRequest(m_fd, MELODY_START_STOP_REQUEST, &onOff, sizeof onOff) < 0) {
        const int error = errno;
        NLOG_ERROR(nivra::loggers::SPI, "Melody START cannot be sent -> "
                                            << "ERRNO : " << error);
    }

    if (durationMs > 0)
        ::usleep(static_cast<useconds_t>(durationMs) * 1000);

    onOff = STOP;
    if (sendRequest(m_fd, MELODY_START_STOP_REQUEST, &onOff, sizeof onOff) < 0) {
        const int error = errno;
        NLOG_ERROR(nivra::loggers::SPI, "Melody STOP cannot be sent -> "
                                            << "ERRNO : " << error);
    }

    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void Melody::melodyInit()
{
    sendSequence(BEEP_TONE, 0);
}

void Melody::melodyPlay(unsigned tone, unsigned durationMs)
{
    sendSequence(tone, durationMs);
}

void Melody::playLongBeep()
{
    melodyPlay(BEEP_TONE, 500);
}

void Melody::playShortBeep()
{
    melodyPlay(BEEP_TONE, 30);
}

void Melody::playDoubleBeep()
{
    melodyPlay(BEEP_TONE, 76);
    ::usleep(38000);
    melodyPlay(BEEP_TONE, 76);
}

} // namespace melody
