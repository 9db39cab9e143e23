#pragma once

#include <QObject>

namespace stovik {

class FileSystemTrigger;

// Runs the stick service's update jobs. So far it owns the stick detection:
// it starts the detection thread when it is made and stops it when it is
// destroyed. Lives in the main thread.
class UsbUpdateManager : public QObject
{
    Q_OBJECT

public:
    UsbUpdateManager();
    ~UsbUpdateManager() override;

    // From the command line; no job depends on it.
    void setAutoInstallMode(bool mode) { autoInstallMode = mode; }

private:
    FileSystemTrigger* trigger;
    bool autoInstallMode;
};

} // namespace stovik
