#pragma once

#include <QThread>

namespace power_manager {

// Waits for the power button on its own thread until it is stopped, and
// signals each accepted press. A press is a falling edge of the button line
// that still reads 0 after a short settling time.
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

    // Asks the thread to end: its wait on the line and its pauses end at
    // once. The thread is never cancelled: cancellation would unwind it from
    // wherever it stands, through the logging's and the file streams' own
    // handlers, which abort the process on it.
    void stop();

signals:
    void powerButtonWasPressed();

protected:
    void run() override;

private:
    // Readable once stop() was called.
    int m_stopDescriptor;
};

} // namespace power_manager
