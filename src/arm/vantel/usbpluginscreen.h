#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

#include <QTimer>

class QLabel;

namespace ipc {
struct USB_AVAILABLE_ACTIONS;
}

namespace nivra_ui {

class UsbPluginScreen;
typedef shared::InitSingletonT<UsbPluginScreen> BASE_InitSingletonT_OF_UsbPluginScreen;

// What can be done with an inserted USB stick: copies to it and a firmware
// update from it. It first shows that the stick is being analysed, then
// the actions the stick service offers.
class UsbPluginScreen : public BaseView, public BASE_InitSingletonT_OF_UsbPluginScreen
{
    Q_OBJECT

public:
    static constexpr int ANALYZING_TIMEOUT_MS = 120000;

    explicit UsbPluginScreen(ViewHost& host);
    ~UsbPluginScreen() override;

    void showAnalyzing();
    bool isAnalyzing() const { return m_analyzing; }
    // Shows the action buttons the stick service offers.
    void setAvailableActions(const ipc::USB_AVAILABLE_ACTIONS& actions);
    bool offersCopy() const { return m_copyAvailable; }
    bool offersFirmwareUpdate() const { return m_firmwareAvailable; }
    // The installed and the new firmware version of the stick's package.
    void setFirmwarePackage(const QString& installedVersion, const QString& newVersion);
    const QString& getInstalledVersion() const { return m_installedVersion; }
    const QString& getNewVersion() const { return m_newVersion; }

public slots:
    void goToPreviousScreen();
    void updateFirmware();

private:
    ViewForm m_form;
    QLabel* m_text;
    QTimer m_analyzingTimer;
    bool m_analyzing;
    bool m_copyAvailable;
    bool m_firmwareAvailable;
    QString m_installedVersion;
    QString m_newVersion;
};

} // namespace nivra_ui
