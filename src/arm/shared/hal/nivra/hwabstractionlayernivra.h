#pragma once

#include "hal/gpio.h"
#include "hal/nivra/hwabstractionlayer.h"
#include "melody/melody.h"
#include "priven/priven.h"

#include <memory>

namespace hal {

// The instrument's hardware layer: each operation goes to one member. The
// SPI device and the buzzer are prepared at construction; each GPIO line is
// exported and configured on its own first use.
class HwAbstractionLayerNivra : public HwAbstractionLayer
{
public:
    static constexpr int GPIO_POWER_BUTTON = 2;
    static constexpr int GPIO_DSP_RESET = 48;
    static constexpr int GPIO_CALIBRATION_WRITE_ENABLE = 51;
    static constexpr int GPIO_LED_A = 49;
    static constexpr int GPIO_LED_B = 143;

    HwAbstractionLayerNivra();
    ~HwAbstractionLayerNivra() override;

    bool updatePriven(QString fileName) override;
    bool checkPriven(QString fileName) override;
    bool readPriven(QString fileName) override;
    bool erasePriven() override;
    void playLongBeep() override;
    void playShortBeep() override;
    void playDoubleBeep() override;
    bool waitForPowerButton(int timeoutSeconds, int stopDescriptor) override;
    int getPowerButtonValue() override;
    void setDspResetLine(int level) override;
    int getDspResetLine() override;
    void setCalibrationWriteEnable(int level) override;
    int getCalibrationWriteEnable() override;
    void setLedA(int level) override;
    int getLedA() override;
    void toggleLedA() override;
    void setLedB(int level) override;
    int getLedB() override;
    void toggleLedB() override;

private:
    priven::Priven m_priven;
    melody::Melody m_melody;
    std::unique_ptr<Gpio> m_powerButton;
    std::unique_ptr<Gpio> m_dspReset;
    std::unique_ptr<Gpio> m_calibrationWriteEnable;
    std::unique_ptr<Gpio> m_ledA;
    std::unique_ptr<Gpio> m_ledB;
};

} // namespace hal
