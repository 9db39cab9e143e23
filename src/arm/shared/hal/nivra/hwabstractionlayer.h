#pragma once

#include <QString>

namespace hal {

// The programs' one way to the instrument's GPIO lines (power button, DSP
// reset, calibration write enable, two power LEDs), the DSP's flash memory
// and the buzzer. Reached only through getInstance(); the object lives until
// the process ends, one for each root (NIVRA_ROOT) the process ran below.
// The operations take no lock: callers keep the use of one line, the buzzer
// or the flash access to one thread at a time.
class HwAbstractionLayer
{
public:
    // Creates the instrument's layer on the first call below the current
    // root (thread-safe).
    static HwAbstractionLayer* getInstance();
    // Ends every layer built so far, the current root's and those left
    // behind, with the files they hold open; the next getInstance() builds a
    // new one. Only where nothing uses them any more: a test at its end,
    // whose program would otherwise keep a layer and its open files for each
    // test's root.
    static void releaseInstances();

    virtual ~HwAbstractionLayer() {}

    virtual bool updatePriven(QString fileName) = 0;
    virtual bool checkPriven(QString fileName) = 0;
    virtual bool readPriven(QString fileName) = 0;
    virtual bool erasePriven() = 0;
    virtual void playLongBeep() = 0;
    virtual void playShortBeep() = 0;
    virtual void playDoubleBeep() = 0;
    // True only when the power button's falling edge arrived in time; false
    // too as soon as `stopDescriptor` is readable (-1: none).
    virtual bool waitForPowerButton(int timeoutSeconds, int stopDescriptor) = 0;
    virtual int getPowerButtonValue() = 0;
    virtual void setDspResetLine(int level) = 0;
    virtual int getDspResetLine() = 0;
    virtual void setCalibrationWriteEnable(int level) = 0;
    virtual int getCalibrationWriteEnable() = 0;
    virtual void setLedA(int level) = 0;
    virtual int getLedA() = 0;
    virtual void toggleLedA() = 0;
    virtual void setLedB(int level) = 0;
    virtual int getLedB() = 0;
    virtual void toggleLedB() = 0;
};

} // namespace hal
