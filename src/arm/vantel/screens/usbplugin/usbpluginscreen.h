#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

#include <QTimer>

class QLabel;
class QPushButton;

namespace ipc {
struct USB_AVAILABLE_ACTIONS;
}

namespace nivra_ui {

class UsbPluginScreen;
typedef shared::InitSingletonT<UsbPluginScreen> BASE_InitSingletonT_OF_UsbPluginScreen;

// What can be done with an inserted USB stick: copies to it and a firmware
// update from it. It first shows that the stick is being analysed, then
// the actions the stick service allows.
class UsbPluginScreen : public BaseView, public BASE_InitSingletonT_OF_UsbPluginScreen
{
    Q_OBJECT

public:
    static constexpr int ANALYZING_TIMEOUT_MS = 120000;
    // The action buttons in the order of the stick service's flags.
    enum Action { ACTION_COPY_EVERYTHING, ACTION_COPY_SESSIONS, ACTION_COPY_SCREENSHOTS, ACTION_UPDATE_FIRMWARE };
    static constexpr int ACTION_COUNT = 4;

    explicit UsbPluginScreen(ViewHost& host);
    ~UsbPluginScreen() override;

    void showAnalyzing();
    void setAvailableActions(const ipc::USB_AVAILABLE_ACTIONS& actions);
    // The version and the file of the stick's firmware package.
    void setFirmwarePackage(const QString& version, const QString& package);
    const QString& getFirmwareVersion() const { return m_firmwareVersion; }
    const QString& getFirmwarePackage() const { return m_firmwarePackage; }

    QPushButton* actionButton(Action action) const { return m_actions[action]; }
    // The button that takes the focus when the screen shows: the first
    // shown one, none while analysing.
    QPushButton* focusButton() const { return m_focusButton; }
    bool isAnalyzing() const { return m_analyzeTimer.isActive(); }
    // Tests wait less than two minutes for a stick that never answers.
    void setAnalyzingTimeout(int ms) { m_analyzingTimeoutMs = ms; }

public slots:
    void copyMeasurements();
    void copyScreenshots();
    void copyEverything();
    void copyConfigurations();
    void updateFirmware();
    void goToPreviousScreen();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setTexts();
    void openMemoryOnPage(int page);

    ViewForm m_form;
    QLabel* m_toolsTitle;
    QPushButton* m_actions[ACTION_COUNT];
    QPushButton* m_configurations;
    QPushButton* m_focusButton;
    QString m_firmwareVersion;
    QString m_firmwarePackage;
    QTimer m_analyzeTimer;
    int m_analyzingTimeoutMs;
};

} // namespace nivra_ui
