/*
 * Recovers the DSP in two blocking steps built on the hardware layer. Re-flashing picks an image
 * from the firmware directory, erases, writes and checks the flash, and then runs the same reset
 * that can also be called alone. Results go to the log only, as neither step returns a value.
 */
#include "meltra/dsprecovery.h"

#include "hal/nivra/hwabstractionlayer.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace meltra {

const QString DspRecovery::FIRMWARE_DIR = QStringLiteral("/usr/share/priven");

void DspRecovery::reflash(int resetPulseUsec, int rebootWaitMsec)
{
    const QDir directory(nivra::sysPath(FIRMWARE_DIR));
    // The listing is unsorted and leaves out symbolic links, so with several images the one used
    // is whichever the file system lists first.
    const QFileInfoList images = directory.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    if (images.isEmpty()) {
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "No DSP firmware image found in \""
                                                       << QFileInfo(FIRMWARE_DIR).fileName()
                                                       << "\". Can not re-flash DSP firmware to recover !!!");
        return;
    }
    if (images.size() > 1)
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER,
                   "More than one DSP firmware binary found - " << images.size() << " files");
    const QString image = images.first().absoluteFilePath();
    NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Flashing DSP firmware from file " << image);
    hal::HwAbstractionLayer* hardware = hal::HwAbstractionLayer::getInstance();
    // A failed erase does not end the recovery, because the write below reports its own result.
    if (!hardware->erasePriven())
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "Can not erase DSP firmware !!! Continuing without erase.");
    // A failed write returns before the reset, so the DSP is not rebooted after it.
    if (!hardware->updatePriven(image)) {
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "Could not flash DSP firmware !!! Oh, my poor.");
        return;
    }
    if (!hardware->checkPriven(image))
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "DSP firmware flash check failed !!!");
    reset(resetPulseUsec, rebootWaitMsec);
}

void DspRecovery::reset(int resetPulseUsec, int rebootWaitMsec)
{
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Reseting DSP firmware.");
    hal::HwAbstractionLayer* hardware = hal::HwAbstractionLayer::getInstance();
    // The line stays at 0 for the pulse length and then returns to 1, after which the DSP boots.
    hardware->setDspResetLine(0);
    ::usleep(useconds_t(resetPulseUsec));
    hardware->setDspResetLine(1);
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Waiting for DSP firmware reboot.");
    // The event loop waits with us: nothing may talk to a booting DSP.
    QThread::msleep(ulong(rebootWaitMsec));
}

} // namespace meltra
