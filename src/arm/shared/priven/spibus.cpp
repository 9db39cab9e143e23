/*
 * Sends each request to the emulated chip if open() created one, otherwise to the device node.
 */
#include "priven/spibus.h"

#include "priven/emulatedspiflash.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace priven {

SpiBus::SpiBus()
    : m_fd(-1)
{
}

SpiBus::~SpiBus()
{
    close();
}

void SpiBus::open(const std::string& device)
{
    close();
    const char* flashFile = std::getenv(EmulatedSpiFlash::FILE_VARIABLE);
    if (flashFile && *flashFile) {
        m_emulation.reset(new EmulatedSpiFlash(flashFile));
        return;
    }
    // A failure is not reported here: m_fd becomes -1 and each later request() fails with EBADF.
    // That also happens after close().
    m_fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
}

void SpiBus::close()
{
    m_emulation.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int SpiBus::request(unsigned long request, void* argument)
{
    if (m_emulation)
        return m_emulation->control(request, argument);
    return ::ioctl(m_fd, request, argument);
}

} // namespace priven
