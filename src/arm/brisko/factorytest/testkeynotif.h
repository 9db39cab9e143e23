#pragma once

#include "shared/initsingleton.h"

#include <QObject>

#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace brisko {

class QWSLinuxInputKeyboardHandler;
class TestKeyNotif;
typedef shared::InitSingletonT<TestKeyNotif> BASE_InitSingleton_OF_TestKeyNotif;

// The key test's reader of the front panel's input device: keeps one bit
// per front-panel key that is held down.
class TestKeyNotif : public QObject, public BASE_InitSingleton_OF_TestKeyNotif
{
    Q_OBJECT
public:
    static constexpr const char* INPUT_DEVICE = "/dev/input/event1";

    // Key mask bits; the power button's bit is filled in by the caller.
    static constexpr int POWER_BUTTON_BIT = 0x0080;

    TestKeyNotif();
    ~TestKeyNotif() override;

    int keyMask() const { return m_keyMask; }
    void setKeyPressed(uint16_t code);
    void setKeyReleased(uint16_t code);

    // The mask bit of a Linux key code, 0 for keys the test does not know.
    static int bitOfKey(uint16_t code);

public slots:
    void readKeycode();

private:
    std::unique_ptr<QWSLinuxInputKeyboardHandler> m_handler;
    int m_device;
    int m_keyMask;
    QSocketNotifier* m_notifier;
};

} // namespace brisko
