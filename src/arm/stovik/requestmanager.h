#pragma once

#include "ipc/clientrequestqueue.h"
#include "ipc/copystatus.h"
#include "ipc/fwinfo.h"
#include "ipc/ipcmessage.h"
#include "shared/initsingleton.h"
#include "stovik/filesystemtrigger.h"
#include "stovik/usbstorageoperation.h"

#include <QObject>
#include <QRecursiveMutex>

#include <string>

namespace stovik {

// Takes the requests of the GUI and of brisko's remote side strictly one at
// a time: starts the firmware job (through the update manager) or the copy
// job of a request and answers it when the job reports back; the next
// request starts after that answer; each client has a bounded share of the
// waiting requests (ClientRequestQueue). Lives in the event-loop thread.
class RequestManager : public QObject, public shared::InitSingletonT<RequestManager>
{
    Q_OBJECT

public:
    // Connects itself to the IPC server's requests (the server must exist).
    RequestManager();
    ~RequestManager() override;

    UsbStorageOperation& storage() { return storageOperation; }
    int queueLength();

signals:
    void newRequestInTheQeue();
    void getFwInfo();
    void installFw(std::string version);

public slots:
    void queueRequestFromIpc(ipc::IpcMessage message);
    void processRequest();
    void getFwInfoRespond(ipc::FW_INFO info);
    void installFwRespond(ipc::FW_STATUS status);
    void copySessionsRespond(ipc::COPY_STATUS status);
    void copyScreenshotsRespond(ipc::COPY_STATUS status);
    void copyEverythingRespond(ipc::COPY_STATUS status);
    void copyInternalDataRespond(ipc::COPY_STATUS status);

private:
    void commonStatusResponseFor(ipc::IPC_MSG message, uint16_t status);
    void requestDone();

    int requestInProgress;
    QRecursiveMutex mutex;
    ipc::IpcMessage* currentRequest;
    ipc::ClientRequestQueue requestQueue;
    // One "Postponing" line per wait, not one per request behind it.
    bool postponeLogged;
    UsbStorageOperation storageOperation;
};

} // namespace stovik

Q_DECLARE_METATYPE(ipc::FW_INFO)
Q_DECLARE_METATYPE(ipc::FW_STATUS)
