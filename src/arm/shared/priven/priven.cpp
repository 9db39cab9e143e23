/*
 * Works on the flash memory through messages on m_bus, which the constructor opens and sets up.
 * The send functions build transfer arrays, sendMessage() hands each array over as one request,
 * and wait_tillFlashIsReady() polls the chip until it can take the next command. updatePriven()
 * only programs, and programming cannot turn a 0 bit back into 1, so old content has to be removed
 * with erasePriven() first. checkPriven() and readPriven() both start from a full copy made by
 * readFlashContent().
 */
#include "priven/priven.h"

#include "hal/nivra/hwabstractionlayer.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QFile>

#include <linux/spi/spidev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace priven {

const char* const Priven::SPI_BUS_DEVICE_NAME = "/dev/spidev0.0";
const char* const Priven::SPI_BUS_DEVICE_VARIABLE = "SPI_BUS_DEVICE";
const char* const Priven::ERASE_RETRY_PAUSE_VARIABLE = "NIVRA_SPI_ERASE_RETRY_MS";

namespace {

const unsigned DEFAULT_ERASE_RETRY_PAUSE_MS = 1000;

// Only the pointer is stored, so the data must stay alive until the message has been sent. The
// zeroed fields leave speed and word size at the device's settings, and the null receive buffer
// drops what comes in. With csChange the chip select is released after this transfer although the
// message goes on.
spi_ioc_transfer sendTransfer(const uint8_t* data, uint32_t length, bool csChange = false)
{
    spi_ioc_transfer transfer;
    std::memset(&transfer, 0, sizeof transfer);
    transfer.tx_buf = reinterpret_cast<uintptr_t>(data);
    transfer.len = length;
    transfer.cs_change = csChange ? 1 : 0;
    return transfer;
}

spi_ioc_transfer receiveTransfer(uint8_t* data, uint32_t length)
{
    spi_ioc_transfer transfer;
    std::memset(&transfer, 0, sizeof transfer);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(data);
    transfer.len = length;
    return transfer;
}

// A page is 256 bytes, so the page number forms the upper two address bytes and the lowest is 0:
// page 511 gives 0x01, 0xFF, 0x00, which is byte address 130816.
void addressOf(uint32_t page, uint8_t command, uint8_t header[4])
{
    header[0] = command;
    header[1] = static_cast<uint8_t>((page >> 8) & 0xFF);
    header[2] = static_cast<uint8_t>(page & 0xFF);
    header[3] = 0;
}

bool readImage(const QString& fileName, QByteArray& image)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    image = file.readAll();
    // readAll() cannot report a failure through its result, so a read that broke off shows only in
    // error().
    return file.error() == QFileDevice::NoError;
}

} // namespace

Priven::Priven()
    : QObject(nullptr)
    , m_eraseRetryPauseMs(DEFAULT_ERASE_RETRY_PAUSE_MS)
{
    if (const char* pause = std::getenv(ERASE_RETRY_PAUSE_VARIABLE)) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(pause, &end, 10);
        // Only a text that is a number to its end counts: "250" sets 250 ms, while "250ms" or an
        // empty text keeps the default.
        if (end != pause && *end == '\0')
            m_eraseRetryPauseMs = static_cast<unsigned>(value);
    }
    connectSPIbus();
}

Priven::~Priven()
{
    m_bus.close();
}

void Priven::handleSPIdata()
{
}

// A device that cannot be opened is not reported by open() itself; it shows as failures of the
// requests below. Each setting is written and then read back into the same variable, and a failed
// one is logged without stopping the rest.
void Priven::connectSPIbus()
{
    const char* device = std::getenv(SPI_BUS_DEVICE_VARIABLE);
    m_bus.open(nivra::sysPath(std::string(device ? device : SPI_BUS_DEVICE_NAME)));

    uint8_t mode = SPI_MODE_0;
    uint8_t bits = 8;
    uint32_t speed = SPI_SPEED_HZ;
    const struct {
        unsigned long request;
        void* value;
        const char* failure;
    } settings[] = {
        {SPI_IOC_WR_MODE, &mode, "SPI_IOC_WR_MODE() failed."},
        {SPI_IOC_RD_MODE, &mode, "SPI_IOC_RD_MODE() failed."},
        {SPI_IOC_WR_BITS_PER_WORD, &bits, "SPI_IOC_WR_BITS_PER_WORD() failed."},
        {SPI_IOC_RD_BITS_PER_WORD, &bits, "SPI_IOC_RD_BITS_PER_WORD() failed."},
        {SPI_IOC_WR_MAX_SPEED_HZ, &speed, "SPI_IOC_WR_MAX_SPEED_HZ() failed."},
        {SPI_IOC_RD_MAX_SPEED_HZ, &speed, "SPI_IOC_RD_MAX_SPEED_HZ() failed."},
    };
    for (const auto& setting : settings) {
        if (m_bus.request(setting.request, setting.value) < 0)
            NLOG_ERROR(nivra::loggers::SPI, setting.failure);
    }
}

bool Priven::sendMessage(spi_ioc_transfer* transfers, unsigned count)
{
    // One request carries the whole message, so the chip select frames it.
    const unsigned long request = _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, SPI_MSGSIZE(count));
    if (m_bus.request(request, transfers) < 0) {
        // errno is saved first because the logging may change it.
        const int error = errno;
        NLOG_ERROR(nivra::loggers::SPI, "SPI message cannot be sent -> "
                                            << "ERRNO : " << error);
        return false;
    }
    return true;
}

bool Priven::sendStatusRead(uint8_t& status)
{
    const uint8_t command = CMD_READ_STATUS;
    spi_ioc_transfer message[2] = {sendTransfer(&command, 1), receiveTransfer(&status, 1)};
    return sendMessage(message, 2);
}

// The write enable takes effect when its chip select ends, hence the select change after the first
// transfer; without it the erase byte would just be a second byte of the same command. Success
// means only that the command was sent, so the caller still has to wait for the chip.
bool Priven::sendChipErase()
{
    const uint8_t enable = CMD_WRITE_ENABLE;
    const uint8_t erase = CMD_CHIP_ERASE;
    spi_ioc_transfer message[2] = {sendTransfer(&enable, 1, true), sendTransfer(&erase, 1)};
    return sendMessage(message, 2);
}

// Header and data share one chip select, while the write enable before them has its own. data must
// hold PAGE_SIZE bytes.
bool Priven::sendPageProgram(uint32_t page, const uint8_t* data)
{
    const uint8_t enable = CMD_WRITE_ENABLE;
    uint8_t header[4];
    addressOf(page, CMD_PAGE_PROGRAM, header);
    spi_ioc_transfer message[3] = {sendTransfer(&enable, 1, true), sendTransfer(header, 4),
                                   sendTransfer(data, PAGE_SIZE)};
    return sendMessage(message, 3);
}

bool Priven::sendPageRead(uint32_t page, uint8_t* data)
{
    uint8_t header[4];
    addressOf(page, CMD_READ_DATA, header);
    spi_ioc_transfer message[2] = {sendTransfer(header, 4), receiveTransfer(data, PAGE_SIZE)};
    return sendMessage(message, 2);
}

// False means either that a status read failed or that the chip was still busy after READY_POLLS
// reads. There is no pause between reads, so the time limit depends on the speed of the bus.
bool Priven::wait_tillFlashIsReady()
{
    for (int poll = 0; poll < READY_POLLS; ++poll) {
        uint8_t status = 0xFF;
        if (!sendStatusRead(status))
            return false;
        if ((status & 0x01) == 0)
            return true;
    }
    return false;
}

void Priven::holdDsp()
{
    hal::HwAbstractionLayer::getInstance()->setDspResetLine(0);
}

void Priven::releaseDsp(bool pauseFirst)
{
    if (pauseFirst)
        ::usleep(1000);
    hal::HwAbstractionLayer::getInstance()->setDspResetLine(1);
}

bool Priven::erasePriven()
{
    holdDsp();
    NLOG_INFO(nivra::loggers::SPI, "Start erasing the whole Priven... ");
    if (!sendChipErase()) {
        releaseDsp(false);
        return false;
    }
    // Erasing the whole chip can outlast one round of polls, so up to ERASE_ATTEMPTS rounds run,
    // with a pause after each failed one: by default 10 seconds of pauses in total.
    bool ready = false;
    for (int attempt = 0; attempt < ERASE_ATTEMPTS && !ready; ++attempt) {
        ready = wait_tillFlashIsReady();
        if (!ready)
            ::usleep(m_eraseRetryPauseMs * 1000);
    }
    if (!ready)
        NLOG_INFO(nivra::loggers::SPI, "Flash is not ready!!! ");
    releaseDsp(true);
    return ready;
}

// Programs from page 0 upwards without erasing or verifying. A failure midway leaves the pages
// written so far in the flash, and an empty image programs nothing and returns true.
bool Priven::updatePriven(QString fileName)
{
    holdDsp();
    QByteArray image;
    if (!readImage(fileName, image)) {
        releaseDsp(true);
        return false;
    }
    // A longer image would wrap onto pages written earlier in this run.
    if (static_cast<uint32_t>(image.size()) > FLASH_SIZE) {
        NLOG_ERROR(nivra::loggers::SPI, "DSP FW image of " << image.size() << " bytes does not fit the " << FLASH_SIZE
                                                           << " bytes of the flash memory");
        releaseDsp(false);
        return false;
    }
    NLOG_INFO(nivra::loggers::SPI, "Start programming the Priven... " << image.size() << " bytes! ");

    const uint32_t size = static_cast<uint32_t>(image.size());
    // A started page counts as a whole one: 1000 bytes need 3 + 1 = 4 pages. The last then carries
    // 232 image bytes and 24 zeros from the cleared buffer.
    const uint32_t pages = size / PAGE_SIZE + (size % PAGE_SIZE ? 1 : 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.constData());
    for (uint32_t page = 0; page < pages; ++page) {
        uint8_t buffer[PAGE_SIZE];
        std::memset(buffer, 0, sizeof buffer);
        const uint32_t offset = page * PAGE_SIZE;
        std::memcpy(buffer, bytes + offset, std::min(PAGE_SIZE, size - offset));
        if (!sendPageProgram(page, buffer)) {
            releaseDsp(false);
            return false;
        }
        // A busy chip ignores a new program command, so the next page must not be sent before this
        // one is finished.
        if (!wait_tillFlashIsReady()) {
            NLOG_INFO(nivra::loggers::SPI, "Flash is not ready!!! ");
            releaseDsp(false);
            return false;
        }
    }
    releaseDsp(true);
    return true;
}

// On failure content keeps the pages read up to then, so callers must go by the return value.
bool Priven::readFlashContent(QByteArray& content)
{
    content.clear();
    content.reserve(static_cast<int>(FLASH_SIZE));
    for (uint32_t page = 0; page < PAGE_COUNT; ++page) {
        uint8_t buffer[PAGE_SIZE];
        if (!sendPageRead(page, buffer))
            return false;
        content.append(reinterpret_cast<const char*>(buffer), PAGE_SIZE);
        if (!wait_tillFlashIsReady()) {
            NLOG_INFO(nivra::loggers::SPI, "Flash is not ready!!! ");
            return false;
        }
    }
    return true;
}

bool Priven::checkPriven(QString fileName)
{
    holdDsp();
    QByteArray image;
    // An image that cannot be read proves nothing about the flash memory.
    if (!readImage(fileName, image)) {
        NLOG_ERROR(nivra::loggers::SPI, "DSP FW image " << fileName << " cannot be read");
        releaseDsp(false);
        NLOG_INFO(nivra::loggers::SPI, "Requested DSP FW is NOT actual...");
        return false;
    }
    QByteArray flash;
    if (!readFlashContent(flash)) {
        releaseDsp(false);
        return false;
    }
    releaseDsp(true);

    // Only the image's own length is compared, so the zeros that pad the last page and whatever
    // follows them do not matter. An image longer than the flash never matches.
    if (image.size() < flash.size())
        flash.truncate(image.size());
    if (flash == image) {
        NLOG_INFO(nivra::loggers::SPI, "Requested DSP FW is UP-TO-DATE");
        return true;
    }
    NLOG_INFO(nivra::loggers::SPI, "Requested DSP FW is NOT actual...");
    return false;
}

bool Priven::readPriven(QString fileName)
{
    holdDsp();
    QByteArray flash;
    if (!readFlashContent(flash)) {
        releaseDsp(false);
        return false;
    }
    releaseDsp(true);

    // The file is opened only after the whole flash has been read, so a failed read leaves an
    // existing copy untouched.
    QFile file(fileName);
    bool saved = false;
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // A short write (a full disk) leaves a useless copy: that is a failure.
        saved = file.write(flash) == flash.size() && file.flush();
        file.close();
        // Closing can fail too, so the error state is checked once more afterwards.
        saved = saved && file.error() == QFileDevice::NoError;
    }
    if (saved)
        NLOG_INFO(nivra::loggers::SPI, "Saving the FLASH content....success");
    else
        NLOG_INFO(nivra::loggers::SPI, "Saving the FLASH content....error!!");
    return saved;
}

} // namespace priven
