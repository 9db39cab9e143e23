#pragma once

#include <QThread>

namespace power_manager {

// Waits for the power button on its own thread, for ever, and signals each
// accepted press. A press is a falling edge of the button line that still
// reads 0 after a short settling time.
class PowerButtonTrigger : public QThread
{
    Q_OBJECT

public:
    // One wait on the line; the hardware layer takes it in seconds.
    static constexpr int WAIT_TIMEOUT_SECONDS = 10000;
    static constexpr int SETTLE_MS = 50;
    // A wait that fails sooner than this (a line that cannot be opened) is
    // retried only after this pause, so a broken line does not spin.
    static constexpr int FAILED_WAIT_PAUSE_MS = 1000;

    PowerButtonTrigger();
    ~PowerButtonTrigger() override;

signals:
    void powerButtonWasPressed();

protected:
    void run() override;
};

} // namespace power_manager
