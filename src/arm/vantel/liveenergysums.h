#pragma once

#include <QRecursiveMutex>

#include <memory>

namespace model {
class EnergyReadings;
}

namespace nivra_ui {

// The energy accumulated from the live readings since the last reset, with
// the ranges of the present set-up and probes. Screens read and change the
// sums under mutex(); the live buffer's updates come on the GUI thread.
class LiveEnergySums
{
public:
    LiveEnergySums();
    ~LiveEnergySums();

    model::EnergyReadings& readings() { return *m_readings; }
    QRecursiveMutex& mutex() { return m_mutex; }

    // Adds the live buffer's latest record.
    void update();
    // Takes the ranges of the DSP and probe set-up in the buffers.
    void updateRanges();
    void reset();

private:
    std::unique_ptr<model::EnergyReadings> m_readings;
    QRecursiveMutex m_mutex;
};

} // namespace nivra_ui
