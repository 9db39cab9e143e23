#pragma once

#include <memory>
#include <string>

namespace priven {

class EmulatedSpiFlash;

// The spidev device of the flash access, or, when NIVRA_SPI_FLASH_FILE names
// a file, the emulated flash chip behind it. Requests have ioctl semantics.
class SpiBus
{
public:
    SpiBus();
    ~SpiBus();

    SpiBus(const SpiBus&) = delete;
    SpiBus& operator=(const SpiBus&) = delete;

    void open(const std::string& device);
    void close();
    int request(unsigned long request, void* argument);
    int descriptor() const { return m_fd; }

private:
    int m_fd;
    std::unique_ptr<EmulatedSpiFlash> m_emulation;
};

} // namespace priven
