#pragma once

// meltra's status side in one test process: the application object, the
// messaging server on meltra's endpoints (answering the status manager and
// an observer with the GUI's identity), the status manager, and a DSP that
// is either the board simulator on a pty (behind the DSP bridge and the
// request manager) or a script answering at the messaging level.

#include "ipc/ipcclient.h"
#include "ipc/ipcserver.h"
#include "meltra/meltraapp.h"
#include "meltra/statusmanager.h"
#include "support/hardwarelayerend.h"
#include "support/instrumentrig.h"
#include "support/scopedstate.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace meltra {
class DspBridge;
class RequestManager;
}

namespace meltra_test {

class MeltraHarness
{
public:
    MeltraHarness();
    ~MeltraHarness();

    // The board simulator with these options, reached through the bridge
    // and the request manager (its answer time-out shorter than the status
    // manager's short response time-out).
    bool startSimulator(const QStringList& options);
    // Runs one control command in the simulator and waits until it is done.
    bool control(const QString& line);
    bool waitForSimulator(const QString& text, int timeoutMs = 5000);

    // A scripted DSP: `answer` gives the payload for a request (false: no
    // answer). Every request is kept in `requests`.
    void scriptDsp(std::function<bool(const ipc::IpcMessage&, QByteArray&)> answer);

    meltra::StatusManager* createStatusManager(const meltra::StatusManager::Timings& timings);
    // The status manager with all waits short.
    static meltra::StatusManager::Timings shortTimings();

    // For tests whose subject is not a time-out: waits that a loaded
    // machine cannot outlast by accident, the request manager's answer
    // time-out still the shorter one (set it with bePatient()).
    static constexpr int PATIENT_ANSWER_TIMEOUT_MSEC = 2000;
    static meltra::StatusManager::Timings patientTimings(meltra::StatusManager::Timings timings = shortTimings());
    void bePatient();

    // Waits until the observer receives its subscribed events.
    bool waitForObserver();
    int eventCount(ipc::IPC_MSG id) const;
    int requestCount(ipc::IPC_MSG id) const;

    // A firmware image of `size` bytes below the root, and the emulated
    // flash file that the hardware layer programs.
    QByteArray addFirmwareImage(const QString& name, int size, char seed);
    QByteArray flashContent(int size) const;

    void writeConfiguration(const nivra_system::CONFIGURATION& configuration);
    bool readConfiguration(nivra_system::CONFIGURATION& configuration) const;

    nivra_test::InstrumentRig rig;
    const nivra_test::TempRoot& root = rig.root();
    // The emulated flash below the root, while the harness lives.
    nivra_test::ScopedEnv flashFile{"NIVRA_SPI_FLASH_FILE"};
    // Once the application that resets and flashes the DSP through it is gone.
    const nivra_test::HardwareLayerEnd layerEnd;
    std::unique_ptr<meltra::MeltraApp> app;
    nivra_test::ChildProcess& simulator = rig.simulator();
    meltra::DspBridge* bridge = nullptr;
    meltra::RequestManager* requestManager = nullptr;
    std::unique_ptr<ipc::IpcClient> observer;
    QList<ipc::IpcMessage> requests;
    QList<ipc::IpcMessage> events;
    int initializedSignals = 0;
};

} // namespace meltra_test
