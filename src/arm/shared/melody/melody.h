#pragma once

#include <QObject>

namespace melody {

// Tones on the buzzer through the buzzer driver's device. The device is
// opened for each melody and closed at its end. Every operation blocks for
// the whole melody, even when the device refuses the requests.
class Melody : public QObject
{
    Q_OBJECT

public:
    static const char* const MELODY_DEVICE_NAME;
    static const unsigned long MELODY_TYPE_REQUEST = 0x40086d00UL;
    static const unsigned long MELODY_START_STOP_REQUEST = 0x40016d01UL;
    static constexpr unsigned BEEP_TONE = 2000;

    Melody();
    ~Melody() override;

    void melodyInit();
    void melodyPlay(unsigned tone, unsigned durationMs);
    void playLongBeep();
    void playShortBeep();
    void playDoubleBeep();

    int descriptor() const { return m_fd; }

private:
    void sendSequence(unsigned tone, unsigned durationMs);

    int m_fd;
};

} // namespace melody
