#pragma once

#include "shared/initsingleton.h"

#include <QMainWindow>

class QLabel;
class QTimer;

namespace nivra_ui {

class FrontPanelManager;
typedef shared::InitSingletonT<FrontPanelManager> BASE_InitSingleton_OF_FrontPanelManager;

// The GUI's one main window: the inner screen of 480 x 272 pixels. For now
// it shows the loading picture; the screens, status bar and soft keys hang
// off initialize() and start().
class FrontPanelManager : public QMainWindow, public BASE_InitSingleton_OF_FrontPanelManager
{
    Q_OBJECT

public:
    static constexpr int SCREEN_WIDTH = 480;
    static constexpr int SCREEN_HEIGHT = 272;

    FrontPanelManager();
    ~FrontPanelManager() override;

    // Connects the main window to the buffers and clients; called once the
    // buffers exist.
    void initialize();
    // Picks the first screen.
    void start();

    static constexpr int STATUS_PERIOD_MS = 2000;

private slots:
    void onStatusTimer();

private:
    QLabel* m_label;
    QTimer* m_statusTimer;
};

} // namespace nivra_ui
