#pragma once

#include <QObject>
#include <QString>

namespace ipc {
class IpcClient;
}

namespace nivra_ui {

// The dialogue of a firmware update from a memory stick: no logging
// session running, the versions asked about, enough battery or mains, the
// data the update deletes, then the install request to the stick service.
// Lives for one call.
class FirmwareUpdate : public QObject
{
    Q_OBJECT

public:
    // At or below this charge the instrument must be on mains.
    static constexpr int BATTERY_THRESHOLD_PERCENT = 55;
    static constexpr int PREPARING_MESSAGE_TIMEOUT_MS = 30000;
    static constexpr int INSTALL_PAYLOAD_SIZE = 64;

    FirmwareUpdate();
    ~FirmwareUpdate() override;

    bool invokeUpdate(ipc::IpcClient& client);
    bool doFirmwareUpdate(const QString& installedVersion, const QString& newVersion, ipc::IpcClient& client);

    // Tests shorten the time the preparing message stays.
    static void setPreparingMessageTimeout(int timeoutMs);

public slots:
    void closePreparingMessageBox();
    void checkPowerCordConnection();

private:
    bool isSessionRunning() const;
    bool hasSessions() const;
    bool hasScreenshots() const;

    QString screenshotDir;
};

} // namespace nivra_ui
