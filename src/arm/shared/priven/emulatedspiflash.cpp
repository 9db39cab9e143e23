/*
 * Plays a flash chip on top of a file. control() answers the setting requests itself and passes
 * messages to message(), which pushes them byte by byte through clock() and calls endSelect() when
 * the chip select goes inactive. Command, address and page data collect in members during a
 * select, and a program or erase reaches the file only in endSelect(). The write enable and the
 * busy count outlive the select, so a program or erase needs a write enable sent in a select of
 * its own before it.
 */
#include "priven/emulatedspiflash.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace priven {

const char* const EmulatedSpiFlash::FILE_VARIABLE = "NIVRA_SPI_FLASH_FILE";
const char* const EmulatedSpiFlash::FAULT_VARIABLE = "NIVRA_SPI_FLASH_FAULT";

namespace {

const uint8_t CMD_PAGE_PROGRAM = 0x02;
const uint8_t CMD_READ_DATA = 0x03;
const uint8_t CMD_READ_STATUS = 0x05;
const uint8_t CMD_WRITE_ENABLE = 0x06;
const uint8_t CMD_CHIP_ERASE = 0xC7;

const uint8_t STATUS_BUSY = 0x01;
const uint8_t STATUS_WRITE_ENABLED = 0x02;

const uint32_t PAGE = 256;
const uint32_t WINDOW = 4096;

// pwrite() may take only part of the data, so the loop goes on from where it stopped. A return of
// 0 counts as failure, which keeps the loop from spinning without progress.
bool writeAll(int fd, const uint8_t* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool fillErased(int fd, uint32_t size)
{
    const std::vector<uint8_t> erased(size, 0xFF);
    return writeAll(fd, erased.data(), erased.size(), 0);
}

} // namespace

// m_openError is declared right after m_fd, so it picks up errno before anything else can change
// it. The object exists even when the file cannot be opened; control() then reports the error.
EmulatedSpiFlash::EmulatedSpiFlash(const std::string& file)
    : m_fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    , m_openError(m_fd < 0 ? errno : 0)
    , m_size(DEFAULT_SIZE)
    , m_stuckBusy(false)
    , m_failMessages(false)
    , m_mode(0)
    , m_bitsPerWord(8)
    , m_speedHz(0)
    , m_writeEnabled(false)
    , m_busyPolls(0)
    , m_position(0)
    , m_command(0)
    , m_address(0)
    , m_pageData(PAGE, 0xFF)
    , m_pageTouched(false)
    , m_window(WINDOW)
    , m_windowStart(0)
    , m_windowValid(false)
{
    if (const char* fault = std::getenv(FAULT_VARIABLE)) {
        m_stuckBusy = std::strcmp(fault, "busy") == 0;
        m_failMessages = std::strcmp(fault, "fail") == 0;
    }
    if (m_fd < 0)
        return;
    struct stat st;
    // The size is rounded down to whole pages: a file of 1000 bytes gives a chip of 768. A file
    // shorter than one page is overwritten with DEFAULT_SIZE bytes of 0xFF.
    if (::fstat(m_fd, &st) == 0 && st.st_size >= static_cast<off_t>(PAGE))
        m_size = static_cast<uint32_t>(st.st_size / PAGE * PAGE);
    else if (!fillErased(m_fd, m_size))
        m_openError = errno ? errno : EIO;
}

EmulatedSpiFlash::~EmulatedSpiFlash()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int EmulatedSpiFlash::control(unsigned long request, void* argument)
{
    if (m_fd < 0 || m_openError) {
        errno = m_openError ? m_openError : EBADF;
        return -1;
    }
    switch (request) {
    // The settings are only stored and read back; they do not affect how messages are carried out.
    case SPI_IOC_WR_MODE:
        m_mode = *static_cast<uint8_t*>(argument);
        return 0;
    case SPI_IOC_RD_MODE:
        *static_cast<uint8_t*>(argument) = m_mode;
        return 0;
    case SPI_IOC_WR_BITS_PER_WORD:
        m_bitsPerWord = *static_cast<uint8_t*>(argument);
        return 0;
    case SPI_IOC_RD_BITS_PER_WORD:
        *static_cast<uint8_t*>(argument) = m_bitsPerWord;
        return 0;
    case SPI_IOC_WR_MAX_SPEED_HZ:
        m_speedHz = *static_cast<uint32_t*>(argument);
        return 0;
    case SPI_IOC_RD_MAX_SPEED_HZ:
        *static_cast<uint32_t*>(argument) = m_speedHz;
        return 0;
    default:
        break;
    }
    // The request number of a message contains the byte size of its transfer array, so it cannot
    // be a case label. The count comes from that size: two structures' worth of bytes gives 2.
    if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 && _IOC_DIR(request) == _IOC_WRITE
        && _IOC_SIZE(request) % sizeof(spi_ioc_transfer) == 0 && _IOC_SIZE(request) > 0)
        return message(static_cast<spi_ioc_transfer*>(argument), _IOC_SIZE(request) / sizeof(spi_ioc_transfer));
    errno = ENOTTY;
    return -1;
}

int EmulatedSpiFlash::message(spi_ioc_transfer* transfers, size_t count)
{
    if (m_failMessages) {
        errno = EIO;
        return -1;
    }
    int total = 0;
    // endSelect() stands before "&& ok" below, so it still runs after an earlier failure and the
    // next select starts at position 0.
    bool ok = true;
    for (size_t t = 0; t < count; ++t) {
        const spi_ioc_transfer& transfer = transfers[t];
        const auto* tx = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(transfer.tx_buf));
        auto* rx = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(transfer.rx_buf));
        for (uint32_t i = 0; i < transfer.len; ++i) {
            const uint8_t out = clock(tx ? tx[i] : 0);
            if (rx)
                rx[i] = out;
        }
        total += static_cast<int>(transfer.len);
        // The chip select goes inactive after a transfer that asks for it
        // and at the end of every message.
        if (transfer.cs_change || t + 1 == count)
            ok = endSelect() && ok;
    }
    if (!ok) {
        errno = EIO;
        return -1;
    }
    return total;
}

// Takes one byte from the master and returns the byte the chip sends in the same clock cycles.
// Position 0 is the command, 1 to 3 are the address, and data starts at 4.
uint8_t EmulatedSpiFlash::clock(uint8_t in)
{
    const size_t position = m_position++;
    if (position == 0) {
        m_command = in;
        m_address = 0;
        m_pageTouched = false;
        m_windowValid = false;
        return 0xFF;
    }
    switch (m_command) {
    case CMD_READ_STATUS:
        return status();
    case CMD_READ_DATA:
    case CMD_PAGE_PROGRAM:
        if (position <= 3) {
            // The address arrives high byte first: 0x01, 0x02, 0x00 become 0x010200.
            m_address = (m_address << 8) | in;
            // With 0xFF everywhere, bytes that the master does not send leave the flash unchanged
            // when endSelect() ANDs the page in.
            if (position == 3 && m_command == CMD_PAGE_PROGRAM)
                std::fill(m_pageData.begin(), m_pageData.end(), 0xFF);
            return 0xFF;
        }
        if (busy())
            return 0xFF;
        if (m_command == CMD_READ_DATA)
            return byteAt(static_cast<uint32_t>((m_address + (position - 4)) % m_size));
        // Programming stays inside the addressed page and wraps to its start.
        m_pageData[(m_address + (position - 4)) % PAGE] &= in;
        m_pageTouched = true;
        return 0xFF;
    default:
        return 0xFF;
    }
}

bool EmulatedSpiFlash::endSelect()
{
    const size_t length = m_position;
    m_position = 0;
    if (length == 0)
        return true;
    bool ok = true;
    // The count drops only when the select ends, so the read itself still shows busy. After a page
    // program the first status read reports busy and the second ready.
    if (m_command == CMD_READ_STATUS) {
        if (m_busyPolls > 0)
            --m_busyPolls;
    } else if (busy()) {
        // A busy chip ignores everything but the status read.
    } else if (m_command == CMD_WRITE_ENABLE && length == 1) {
        m_writeEnabled = true;
    } else if (m_command == CMD_CHIP_ERASE && length == 1 && m_writeEnabled) {
        ok = fillErased(m_fd, m_size);
        m_writeEnabled = false;
        m_busyPolls = BUSY_POLLS_AFTER_ERASE;
    } else if (m_command == CMD_PAGE_PROGRAM && m_writeEnabled && length >= 4) {
        if (m_pageTouched) {
            // Address 300 belongs to the page that starts at 256.
            const uint32_t pageStart = (m_address % m_size) / PAGE * PAGE;
            uint8_t current[PAGE];
            ok = ::pread(m_fd, current, PAGE, pageStart) == static_cast<ssize_t>(PAGE);
            if (ok) {
                // ANDing can only clear bits: 0xF0 in the file programmed with 0x3C becomes 0x30.
                for (uint32_t i = 0; i < PAGE; ++i)
                    current[i] &= m_pageData[i];
                ok = writeAll(m_fd, current, PAGE, pageStart);
            }
        }
        m_writeEnabled = false;
        m_busyPolls = BUSY_POLLS_AFTER_PROGRAM;
    }
    return ok;
}

uint8_t EmulatedSpiFlash::status() const
{
    return (busy() ? STATUS_BUSY : 0) | (m_writeEnabled ? STATUS_WRITE_ENABLED : 0);
}

uint8_t EmulatedSpiFlash::byteAt(uint32_t address)
{
    // Address 5000 loads the window from 4096 to 8191, so a sequential read touches the file once
    // per 4096 bytes. Bytes that pread() does not deliver stay 0xFF, like erased memory.
    if (!m_windowValid || address < m_windowStart || address >= m_windowStart + WINDOW) {
        m_windowStart = address / WINDOW * WINDOW;
        std::fill(m_window.begin(), m_window.end(), 0xFF);
        const ssize_t n = ::pread(m_fd, m_window.data(), WINDOW, m_windowStart);
        (void)n;
        m_windowValid = true;
    }
    return m_window[address - m_windowStart];
}

} // namespace priven
