// priven: reads the DSP's flash memory into a file, programs a file into it
// or checks it against a file. One command per run; the flash access and its
// log lines are the hardware layer's.
//
//   priven read|write|check FILENAME

#include "hal/nivra/hwabstractionlayer.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "priven/priven.h"
#include "system/programstartup.h"
#include "thread/sleepmicroseconds.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstring>
#include <iostream>

namespace {

const char* const USAGE = " priven read|write|check FILENAME ";
// The hardware layer lets the DSP go at the end of each operation; it needs
// this long to boot before anyone talks to it again.
const unsigned DSP_START_MICROSECONDS = 5000000;

int waitForDspStart()
{
    std::cout << "Waiting till DSP is started..." << std::endl;
    thread::sleepMicroseconds(DSP_START_MICROSECONDS);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    nivra_system::refuseHostRoot();
    if (argc != 3) {
        std::cout << "Usage for platform \"" << "\" : " << USAGE << std::endl;
        return 1;
    }
    const char* const mode = argv[1];
    const bool read = std::strcmp(mode, "read") == 0;
    const bool write = std::strcmp(mode, "write") == 0;
    const bool check = std::strcmp(mode, "check") == 0;
    if (!read && !write && !check) {
        std::cerr << "Option is NOT correct:   " << USAGE << std::endl;
        return 1;
    }
    // The name goes back to the file system as the same bytes.
    const QString fileName = QFile::decodeName(argv[2]);

    if (read) {
        if (!hal::HwAbstractionLayer::getInstance()->readPriven(fileName))
            return 1;
        return waitForDspStart();
    }

    // Update scripts may rely on 0 here: no image means nothing to do.
    if (!QFile::exists(fileName)) {
        std::cout << "File:    " << argv[2] << "      Does NOT exists! " << std::endl;
        return 0;
    }
    if (write) {
        // Erasing first and then refusing the image (or writing nothing)
        // would leave the DSP without any firmware.
        const qint64 size = QFileInfo(fileName).size();
        if (size == 0) {
            NLOG_ERROR(nivra::loggers::SPI, "DSP FW image is empty: the flash memory is left as it is");
            return 1;
        }
        if (size > qint64(priven::Priven::FLASH_SIZE)) {
            NLOG_ERROR(nivra::loggers::SPI, "DSP FW image of " << size << " bytes does not fit the "
                                                        << priven::Priven::FLASH_SIZE
                                                        << " bytes of the flash memory");
            return 1;
        }
    }
    hal::HwAbstractionLayer* const hardware = hal::HwAbstractionLayer::getInstance();
    if (write) {
        if (!hardware->erasePriven())
            return 1;
        if (!hardware->updatePriven(fileName))
            return 1;
    } else if (!hardware->checkPriven(fileName)) {
        return 1;
    }
    return waitForDspStart();
}
