#pragma once

#include "priven/spibus.h"
#include "shared/initsingleton.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

struct spi_ioc_transfer;

namespace priven {

// Erases, programs, compares and saves the DSP board's SPI flash memory.
// Every operation holds the DSP in reset through the hardware layer's reset
// line and lets it run again before it returns, whatever the outcome.
// Operations are synchronous and meant for one thread at a time.
class Priven : public QObject, public shared::InitSingletonT<Priven>
{
    Q_OBJECT

public:
    static const char* const SPI_BUS_DEVICE_NAME;
    static const char* const SPI_BUS_DEVICE_VARIABLE;
    // Off-device the pause between erase attempts can be shortened (ms).
    static const char* const ERASE_RETRY_PAUSE_VARIABLE;

    static constexpr uint32_t PAGE_SIZE = 256;
    static constexpr uint32_t PAGE_COUNT = 512;
    static constexpr uint32_t FLASH_SIZE = PAGE_SIZE * PAGE_COUNT;
    static constexpr int READY_POLLS = 3125;
    static constexpr int ERASE_ATTEMPTS = 10;
    static constexpr unsigned SPI_SPEED_HZ = 10000000;

    static constexpr uint8_t CMD_PAGE_PROGRAM = 0x02;
    static constexpr uint8_t CMD_READ_DATA = 0x03;
    static constexpr uint8_t CMD_READ_STATUS = 0x05;
    static constexpr uint8_t CMD_WRITE_ENABLE = 0x06;
    static constexpr uint8_t CMD_CHIP_ERASE = 0xC7;

    Priven();
    ~Priven() override;

    void connectSPIbus();
    bool wait_tillFlashIsReady();
    bool erasePriven();
    bool updatePriven(QString fileName);
    bool checkPriven(QString fileName);
    bool readPriven(QString fileName);

public slots:
    void handleSPIdata();

private:
    bool sendStatusRead(uint8_t& status);
    bool sendChipErase();
    bool sendPageProgram(uint32_t page, const uint8_t* data);
    bool sendPageRead(uint32_t page, uint8_t* data);
    bool readFlashContent(QByteArray& content);
    bool sendMessage(spi_ioc_transfer* transfers, unsigned count);
    void holdDsp();
    void releaseDsp(bool pauseFirst);

    SpiBus m_bus;
    unsigned m_eraseRetryPauseMs;
};

} // namespace priven
