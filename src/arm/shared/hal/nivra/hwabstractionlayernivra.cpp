#include "hal/nivra/hwabstractionlayernivra.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace hal {

namespace {

// The layer of the root the process runs below now, and those of the roots
// it ran below before.
struct Current
{
    std::mutex mutex;
    HwAbstractionLayer* layer = nullptr;
    QString root;
    std::vector<HwAbstractionLayer*> leftBehind;
};

Current& current()
{
    // Never destroyed: a thread may still ask while the process ends.
    static Current* const current = new Current;
    return *current;
}

} // namespace

HwAbstractionLayer* HwAbstractionLayer::getInstance()
{
    // Built once per root, even when several threads ask at the same
    // moment; a constructor that throws leaves the next call to try again.
    // A program's root never changes, so a program builds it once. A test
    // program moves to a fresh root for each test: its lines, flash and
    // buzzer must be that root's, not the first test's. A layer left behind
    // stays, as whoever took it may still use it.
    Current& now = current();
    const QString root = nivra::sysRoot();
    std::lock_guard<std::mutex> lock(now.mutex);
    if (!now.layer || root != now.root) {
        if (now.layer)
            now.leftBehind.push_back(now.layer);
        now.layer = new HwAbstractionLayerNivra();
        now.root = root;
    }
    return now.layer;
}

void HwAbstractionLayer::releaseInstances()
{
    Current& now = current();
    std::lock_guard<std::mutex> lock(now.mutex);
    for (HwAbstractionLayer* layer : now.leftBehind)
        delete layer;
    now.leftBehind.clear();
    delete now.layer;
    now.layer = nullptr;
}

HwAbstractionLayerNivra::HwAbstractionLayerNivra()
    : m_powerButton(new Gpio(GPIO_POWER_BUTTON, 0, 1))
    , m_dspReset(new Gpio(GPIO_DSP_RESET, 1, 0))
    , m_calibrationWriteEnable(new Gpio(GPIO_CALIBRATION_WRITE_ENABLE, 1, 0))
    , m_ledA(new Gpio(GPIO_LED_A, 1, 0))
    , m_ledB(new Gpio(GPIO_LED_B, 1, 0))
{
}

HwAbstractionLayerNivra::~HwAbstractionLayerNivra()
{
    for (std::unique_ptr<Gpio>* line : {&m_powerButton, &m_dspReset, &m_calibrationWriteEnable, &m_ledA, &m_ledB}) {
        try {
            line->reset();
        } catch (...) {
            NLOG_UNEXPECTED_EXCEPTION();
            std::abort();
        }
    }
}

bool HwAbstractionLayerNivra::updatePriven(QString fileName)
{
    return m_priven.updatePriven(fileName);
}

bool HwAbstractionLayerNivra::checkPriven(QString fileName)
{
    return m_priven.checkPriven(fileName);
}

bool HwAbstractionLayerNivra::readPriven(QString fileName)
{
    return m_priven.readPriven(fileName);
}

bool HwAbstractionLayerNivra::erasePriven()
{
    return m_priven.erasePriven();
}

void HwAbstractionLayerNivra::playLongBeep()
{
    m_melody.playLongBeep();
}

void HwAbstractionLayerNivra::playShortBeep()
{
    m_melody.playShortBeep();
}

void HwAbstractionLayerNivra::playDoubleBeep()
{
    m_melody.playDoubleBeep();
}

bool HwAbstractionLayerNivra::waitForPowerButton(int timeoutSeconds, int stopDescriptor)
{
    return m_powerButton->waitForEdge(Gpio::EDGE_FALLING, timeoutSeconds, stopDescriptor) == Gpio::WAIT_EDGE;
}

int HwAbstractionLayerNivra::getPowerButtonValue()
{
    return m_powerButton->getValue();
}

void HwAbstractionLayerNivra::setDspResetLine(int level)
{
    m_dspReset->setValue(level);
}

int HwAbstractionLayerNivra::getDspResetLine()
{
    return m_dspReset->getValue();
}

void HwAbstractionLayerNivra::setCalibrationWriteEnable(int level)
{
    m_calibrationWriteEnable->setValue(level);
}

int HwAbstractionLayerNivra::getCalibrationWriteEnable()
{
    return m_calibrationWriteEnable->getValue();
}

void HwAbstractionLayerNivra::setLedA(int level)
{
    m_ledA->setValue(level);
}

int HwAbstractionLayerNivra::getLedA()
{
    return m_ledA->getValue();
}

void HwAbstractionLayerNivra::toggleLedA()
{
    m_ledA->toggle();
}

void HwAbstractionLayerNivra::setLedB(int level)
{
    m_ledB->setValue(level);
}

int HwAbstractionLayerNivra::getLedB()
{
    return m_ledB->getValue();
}

void HwAbstractionLayerNivra::toggleLedB()
{
    m_ledB->toggle();
}

} // namespace hal
