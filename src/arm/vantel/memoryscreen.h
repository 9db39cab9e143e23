#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

class QLabel;

namespace nivra_ui {

class MemoryScreen;
class TouchScreenCalibrationPage;
typedef shared::InitSingletonT<MemoryScreen> BASE_InitSingletonT_OF_MemoryScreen;

// The memory and settings screen: stored sessions, screenshots and the
// instrument settings; made by the main window on first use. Two flags
// choose the page it starts on: the settings sequence (page 6) and, once,
// the touch-screen calibration page (page 16).
class MemoryScreen : public BaseView, public BASE_InitSingletonT_OF_MemoryScreen
{
    Q_OBJECT

public:
    static constexpr int SETTINGS_PAGE = 6;
    static constexpr int TOUCH_CALIBRATION_PAGE = 16;

    explicit MemoryScreen(ViewHost& host);
    ~MemoryScreen() override;

    void showInitialPage() override;
    void showPage(int page);
    int getPage() const { return m_page; }

    void setSettingsSequence(bool on) { m_settingsSequence = on; }
    bool isSettingsSequence() const { return m_settingsSequence; }
    void setTouchCalibrationPage(bool on) { m_touchCalibrationPage = on; }
    bool isTouchCalibrationPage() const { return m_touchCalibrationPage; }

public slots:
    void updateFirmware();

private:
    void showText();

    ViewForm m_form;
    QLabel* m_text;
    TouchScreenCalibrationPage* m_calibrationPage;
    int m_page;
    bool m_settingsSequence;
    bool m_touchCalibrationPage;
};

} // namespace nivra_ui
