/*
 * Builds the service and ties its parts together: the IPC server for incoming requests, the client
 * connection to Meltra, the request manager with its copy jobs, and the update manager.
 * initialize() binds the endpoints first, because the clean-up of a left-over mount and the
 * request manager rely on them. Messages from Meltra reach processIpcMessage(), which picks a
 * handler from a table indexed by message identifier. The handlers keep the serial number and the
 * time zone current.
 */
#include "stovik/stovikapp.h"

#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "kova/kovastructures.h"
#include "nivra/logging.h"
#include "stovik/filesystemmount.h"
#include "stovik/requestmanager.h"
#include "stovik/usbstorageoperation.h"
#include "stovik/usbupdatemanager.h"
#include "system/instrumentmodel.h"
#include "system/programstartup.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace stovik {

// ipcHandlers is indexed by message identifier, so a change in the number of identifiers stops the
// build here until the table has been checked against it.
static_assert(ipc::IPC_MSG_GUARD == 70, "one handler slot per identifier");

StovikApp::StovikApp(int& argc, char** argv)
    : QCoreApplication(argc, argv), updateManager(nullptr), autoInstallMode(false), ipcClient(true), serialNumber(0)
{
    // A zeroed slot means no handler; both the subscription loop and processIpcMessage() test for
    // that.
    std::memset(static_cast<void*>(ipcHandlers), 0, sizeof(ipcHandlers));
    // The option counts only as the sole argument: "stovik -a" gives argc 2, while a further
    // argument beside it leaves the mode off.
    if (argc == 2 && std::strcmp(argv[1], "-a") == 0) {
        autoInstallMode = true;
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Auto install mode is set");
    }
    ipcHandlers[ipc::IPC_MSG_GET_DEVICE_INFO] = {ipc::IPC_MSG_GET_DEVICE_INFO, &StovikApp::handleResponseGetDeviceInfo};
    ipcHandlers[ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED] = {ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED,
                                                           &StovikApp::handleEventDeviceInfoChanged};
    ipcHandlers[ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED] = {ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED,
                                                                 &StovikApp::handleEventInstrumentConfigChanged};
}

StovikApp::~StovikApp()
{
    stopServices();
}

// May run twice, as the callback given to the event loop and again from the destructor;
// updateManager is set to null so that the second delete does nothing.
void StovikApp::stopServices()
{
    // The request manager goes before the server, because it sends its answers through it, and
    // before updateManager, because its storage asks that object through a plain pointer.
    nivra_system::releaseService<RequestManager>();
    nivra_system::releaseService<ipc::IpcServer>();
    try {
        delete updateManager;
        updateManager = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void StovikApp::initialize()
{
    ipc::IpcServer::createInstance()->bindServerEndpoints(ipc::IPC_ORIGIN_SERVER_STOVIK);
    // With the endpoints ours no other stovik runs: a mount on the stick's
    // directory now is one that a killed predecessor could not release, and
    // no stick could be mounted again until it is gone.
    FileSystemMount::releaseLeftOverMount("/update");

    ipcClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_STOVIK, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                              ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STOVIK_TO_MELTRA).c_str(),
                              ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    // Responses and events share one entry point and one table. Both are connected before the
    // first request is posted below, so its response finds a receiver.
    connect(&ipcClient, &ipc::IpcClient::eventPublished, this, &StovikApp::processIpcMessage);
    connect(&ipcClient, &ipc::IpcClient::responseReceived, this, &StovikApp::processIpcMessage);
    // Subscriptions follow the table: a handler entered in the constructor is subscribed here
    // without a further change.
    for (const IpcHandlerEntry& entry : ipcHandlers) {
        if (entry.handler)
            ipcClient.subscribe(entry.message);
    }

    RequestManager* requests = RequestManager::createInstance();
    updateManager = new UsbUpdateManager();
    updateManager->setAutoInstallMode(autoInstallMode);
    // Device jobs and copy jobs mount the stick on the same directory; one
    // job's release would take the other's stick away, so they take turns.
    UsbStorageOperation* storage = &requests->storage();
    // The callback holds a copy of the pointer, so it does not depend on this object's member,
    // which stopServices() sets to null.
    UsbUpdateManager* manager = updateManager;
    updateManager->setCopyInProgress([storage] { return storage->isCopying(); });
    storage->setStickInUse([manager] { return manager->isJobInProgress(); });
    connect(updateManager, &UsbUpdateManager::jobCleanedUp, storage, &UsbStorageOperation::startPending);

    // A failure is logged and start-up goes on; the serial number then stays 0 until a device info
    // event leads to another request.
    if (!ipcClient.postRequest(ipc::IPC_MSG_GET_DEVICE_INFO))
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to post a request for retrieval of device info.");
}

// The number is read atomically, without the mutex that the handlers run under. Before the first
// valid response it is 0.
QString StovikApp::getSerialNumber() const
{
    return nivra_system::formatSerialNumber(serialNumber.load());
}

void StovikApp::processIpcMessage(const ipc::IpcMessage& message)
{
    QMutexLocker locker(&mutex);
    const int id = message.getId();
    // The identifier comes from the message, so its range is checked before it is used as an
    // index; one outside the table is treated like an empty slot.
    const IpcHandler handler = (id >= 0 && id < HANDLER_COUNT) ? ipcHandlers[id].handler : nullptr;
    if (handler)
        (this->*handler)(message);
    else
        NLOG_FATAL(nivra::loggers::USB_UPDATE,
                   "Meltra Event " << ipc::toString(message.getId()) << "not handled here!");
}

void StovikApp::handleResponseGetDeviceInfo(const ipc::IpcMessage& message)
{
    kova::KOVA_RES_GET_DEVICE_INFO info;
    if (!message.readRecord(info)) {
        NLOG_WARN(nivra::loggers::USB_UPDATE, "Device information of "
                                                  << message.getPayload().size() << " bytes instead of " << sizeof(info)
                                                  << " ignored; the serial number stays " << getSerialNumber() << ".");
        return;
    }
    serialNumber.store(static_cast<int32_t>(info.serialNumber));
}

// The event only prompts a new request; the number itself arrives with the response, in
// handleResponseGetDeviceInfo().
void StovikApp::handleEventDeviceInfoChanged(const ipc::IpcMessage&)
{
    if (!ipcClient.postRequest(ipc::IPC_MSG_GET_DEVICE_INFO))
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to post a request for retrieval of device info  in reaction "
                                               "to IPC_MSG_EVENT_DEVICE_INFO_CHANGED.");
}

// The message's content is not read: tzset() takes the zone from the process environment or the
// system's default.
void StovikApp::handleEventInstrumentConfigChanged(const ipc::IpcMessage&)
{
    // Local-time conversions follow a changed time zone.
    tzset();
}

} // namespace stovik
