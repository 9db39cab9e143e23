#pragma once

#include "ipc/fwinfo.h"
#include "ipc/usbavailableactions.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <string>

namespace stovik {

// The work of one update job in the job's own thread: the device job (a
// stick was plugged: tell the GUI what it can do with it), the firmware
// information job and the installation job. Publishes the stick events
// from that thread; answers requests through queued signals.
class WorkerThreads : public QObject
{
    Q_OBJECT

public:
    WorkerThreads();

    // The node path (device job), empty (information job) or the version
    // to install.
    void setJobArgument(const std::string& argument);
    void getJobArgument(std::string& argument);

    static bool hasSessionsToCopy(const QString& mountPoint);
    static bool hasScreenshotsToCopy(const QString& mountPoint);
    static void fillAvailableActions(ipc::USB_AVAILABLE_ACTIONS& actions, bool newFound, const QString& mountPoint);

signals:
    void getFwInfoRespond(ipc::FW_INFO info);
    void installFwRespond(ipc::FW_STATUS status);
    void finished();

public slots:
    void threadUsbDeviceConnected();
    void threadGetFwInfo();
    void threadInstall();

private:
    void handleDeviceInfo(bool deviceConnected);

    std::string jobArgument;
    QString mountPoint;
    QRecursiveMutex lock;
};

} // namespace stovik
