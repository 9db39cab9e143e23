#pragma once

#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"

#include <QCoreApplication>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <cstdint>

namespace stovik {

class UsbUpdateManager;

// stovik's application object: brings up the service's messaging server
// and its client of meltra, follows meltra's device information for the
// instrument's serial number (the stick's copy paths contain it), and makes
// the request manager and the update manager.
class StovikApp : public QCoreApplication
{
    Q_OBJECT

public:
    // Exactly one argument "-a" sets the automatic installation mode.
    StovikApp(int& argc, char** argv);
    ~StovikApp() override;

    // Messaging server (bound, with the response endpoints of vantel and
    // brisko's remote side), the release of a stick mount a killed stovik
    // left behind, client of meltra with its subscriptions, the
    // request manager, the update manager, then the first
    // device-information request. Throws
    // zmq::error_t when an endpoint cannot be bound or connected.
    void initialize();
    // Ends the stick jobs and releases the service objects, each saying
    // what it stopped; the destructor does it too when main did not.
    void stopServices();

    // Nine decimal digits; "000000000" until meltra has answered. Safe from
    // any thread.
    QString getSerialNumber() const;

public slots:
    // One response or event from meltra.
    void processIpcMessage(const ipc::IpcMessage& message);

private:
    typedef void (StovikApp::*IpcHandler)(const ipc::IpcMessage&);
    struct IpcHandlerEntry
    {
        ipc::IPC_MSG message;
        IpcHandler handler;
    };
    // One slot per identifier below IPC_MSG_GUARD.
    static constexpr int HANDLER_COUNT = 70;

    void handleResponseGetDeviceInfo(const ipc::IpcMessage& message);
    void handleEventDeviceInfoChanged(const ipc::IpcMessage& message);
    void handleEventInstrumentConfigChanged(const ipc::IpcMessage& message);

    QRecursiveMutex mutex;
    UsbUpdateManager* updateManager;
    bool autoInstallMode;
    ipc::IpcClient ipcClient;
    // Written by the main thread only; the copy and update threads read it.
    std::atomic<int32_t> serialNumber;
    IpcHandlerEntry ipcHandlers[HANDLER_COUNT];
};

} // namespace stovik
