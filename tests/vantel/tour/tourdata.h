#pragma once

#include "ipc/ipcclient.h"
#include "model/fundamentalpowerreadings.h"
#include "model/powerreadings.h"

#include <QString>

namespace nivra_test {
class InstrumentRig;
}

namespace nivra_tour {

// What the tour's pictures show: the live power readings of the DSP board
// simulator, through meltra, in the model buffers a GUI reads.
class TourData
{
public:
    // `rig` runs the simulator and meltra the pictures show.
    explicit TourData(nivra_test::InstrumentRig& rig);
    ~TourData();

    // Connects to meltra, binds the buffers and waits until a live record
    // with a real active power has arrived; false on time-out.
    bool bind(int timeoutMs);
    // Takes the buffered records into the reading containers.
    void refresh();

    model::PowerReadings& power() { return m_power; }
    model::FundamentalPowerReadings& fundamental() { return m_fundamental; }
    // One command of the simulator's control FIFO, carried out.
    bool controlSimulator(const QString& line);
    // For the buffers a picture binds itself.
    ipc::IpcClient& client() { return m_client; }

private:
    nivra_test::InstrumentRig& m_rig;
    ipc::IpcClient m_client;
    model::PowerReadings m_power;
    model::FundamentalPowerReadings m_fundamental;
};

} // namespace nivra_tour
