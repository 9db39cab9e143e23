#pragma once

#include "screens/memory/memoryscreentable.h"

#include <cstdint>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace nivra_ui {

// The two pages the memory screen builds itself: the instrument settings,
// a row per setting with the button that opens its page, and the tools'
// buttons. Each page remembers the button focused last, so that Up, Down
// and Enter find one when it shows again.
class MemorySettingsForm
{
public:
    enum TOOL {
        TOOL_INFORMATION,
        TOOL_TOUCH_CALIBRATION,
        TOOL_WLAN,
        TOOL_COPY_INTERNAL_DATA,
        TOOL_RESET,
        TOOL_FIRMWARE_UPDATE,
        TOOL_COUNT
    };

    // The settings' rows into `page`, their content returned; a row's
    // button hands its page code to `open`.
    QFrame* buildSettings(QWidget* page, const std::function<void(int)>& open);
    void buildTools(QWidget* page);
    void retranslate();
    QPushButton* tool(TOOL tool) const { return m_tools[tool]; }

    // The instrument's settings as the buttons' texts.
    void showValues();
    void refreshDateTime(bool onlyWhenVisible);

    // The focus while the settings show: the row focused last, else the
    // language's.
    void focusSetting();
    void keepSettingFocus(QWidget* now);
    void keepToolFocus();
    void focusTool();
    // The Wi-Fi button shows while the interface is there (an
    // ipc::NetworkInterfaceStatus event).
    void showWlanTool(int32_t eventType);

private:
    void showPhaseLabelsIcon(bool focused);

    QFrame* m_settings = nullptr;
    QLabel* m_labels[MemoryScreenTable::SETTING_COUNT] = {};
    QPushButton* m_buttons[MemoryScreenTable::SETTING_COUNT] = {};
    QLabel* m_toolsTitle = nullptr;
    QFrame* m_toolsFrame = nullptr;
    QPushButton* m_tools[TOOL_COUNT] = {};
    QWidget* m_settingFocus = nullptr;
    QWidget* m_toolFocus = nullptr;
    // A Wi-Fi button hidden while it held the remembered focus gets it back
    // when the interface returns, once.
    bool m_wlanHiddenWithFocus = false;
};

} // namespace nivra_ui
