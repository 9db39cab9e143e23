#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct spi_ioc_transfer;

namespace priven {

// A serial flash chip with the common SPI command set, standing for the DSP
// board's flash memory where there is no SPI bus. Its memory is a regular
// file (created full of 0xFF when missing or empty); it answers the spidev
// requests that the flash access sends: the mode, word size and speed
// settings and whole messages of transfers.
//
// The chip honours write enable, programs within one page (bits only go
// from 1 to 0, as on a real chip), erases to 0xFF and reports busy for a
// few status reads after each program and erase. NIVRA_SPI_FLASH_FAULT makes
// it misbehave: "busy" keeps it busy for ever, "fail" refuses every message.
class EmulatedSpiFlash
{
public:
    static const char* const FILE_VARIABLE;
    static const char* const FAULT_VARIABLE;
    static constexpr uint32_t DEFAULT_SIZE = 131072;
    static constexpr int BUSY_POLLS_AFTER_PROGRAM = 1;
    static constexpr int BUSY_POLLS_AFTER_ERASE = 50;

    explicit EmulatedSpiFlash(const std::string& file);
    ~EmulatedSpiFlash();

    EmulatedSpiFlash(const EmulatedSpiFlash&) = delete;
    EmulatedSpiFlash& operator=(const EmulatedSpiFlash&) = delete;

    // ioctl semantics: 0 or more on success, -1 with errno set on failure.
    int control(unsigned long request, void* argument);

private:
    int message(spi_ioc_transfer* transfers, size_t count);
    uint8_t clock(uint8_t in);
    bool endSelect();
    uint8_t status() const;
    uint8_t byteAt(uint32_t address);
    bool busy() const { return m_stuckBusy || m_busyPolls > 0; }

    int m_fd;
    int m_openError;
    uint32_t m_size;
    bool m_stuckBusy;
    bool m_failMessages;
    uint8_t m_mode;
    uint8_t m_bitsPerWord;
    uint32_t m_speedHz;

    bool m_writeEnabled;
    int m_busyPolls;

    // What the current chip select has seen so far.
    size_t m_position;
    uint8_t m_command;
    uint32_t m_address;
    std::vector<uint8_t> m_pageData;
    bool m_pageTouched;

    // Reads come from a small window of the file, refreshed for every chip
    // select so that another process's writes are seen.
    std::vector<uint8_t> m_window;
    uint32_t m_windowStart;
    bool m_windowValid;
};

} // namespace priven
