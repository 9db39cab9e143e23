#pragma once

class QLabel;
class QString;
class QWidget;

namespace nivra_ui {

// The status bar at the top of every view and of the main window: date and
// time, logging state, WLAN state and battery state, kept up to date on the
// four labels of the owner's form.
class BaseUiLayout
{
public:
    // Icon indexes of the WLAN label.
    enum WirelessIcon { WIRELESS_DISCONNECTED = 0, WIRELESS_METER = 1, WIRELESS_ACTIVE = 2 };

    explicit BaseUiLayout(QWidget* owner);
    virtual ~BaseUiLayout();

    void setStatusBarLabels(QLabel* logger, QLabel* date, QLabel* wireless, QLabel* battery);
    void initStatusBar();
    virtual void updateStatusBar();
    bool isDateOutdated() const;

    // The icon that follows `current` on a report of `statusCode` (and the
    // report's clients-remain flag) from the communication service.
    static int nextWirelessIcon(int current, int statusCode, bool clientsConnected);
    static QString wirelessIconName(int icon);
    // The logging-state icon that the logging-session buffer calls for.
    static QString loggerIconName();
    // The battery icon of a record; empty when the buffer does not exist.
    static QString batteryIconName(bool onExternalPower, bool present, int capacityPercent);
    // The process-wide WLAN icon; tests start it afresh.
    static int currentWirelessIcon();
    static void resetProcessState();

private:
    QLabel* findLabel(QLabel*& label, const char* name);
    void updateIcons();

    QWidget* m_owner;
    QLabel* m_labelLoggerStatus;
    QLabel* m_labelDate;
    QLabel* m_labelWirelessStatus;
    QLabel* m_labelBatteryStatus;
};

} // namespace nivra_ui
