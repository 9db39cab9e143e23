/*
 * Turns the GUI's buffered service data into the status bar's date text and icon style sheets. A
 * refresh writes the date first and goes on to the icons only while the owner is visible. Each
 * buffer is read under its class lock and reduced to a picture name, and a label is touched only
 * when its content changes. The WLAN icon and the first-refresh flag belong to the process, so all
 * status bars share them.
 */
#include "views/baseuilayout.h"

#include "formatting/datetimeformatting.h"
#include "views/guibuffers.h"

#include <QDateTime>
#include <QLabel>
#include <QWidget>

namespace nivra_ui {

namespace {

// Kept across views because some reports leave the icon as it was, so the next one has to be
// worked out from the last.
int s_wirelessIcon = BaseUiLayout::WIRELESS_DISCONNECTED;
bool s_firstRefresh = true;

// Shared by the refresh and isDateOutdated(), so both compare the label with text formatted in the
// same way.
QString currentDateText()
{
    return formatting::formatDateTimeShort(QDateTime::currentDateTimeUtc());
}

} // namespace

BaseUiLayout::BaseUiLayout(QWidget* owner)
    : m_owner(owner)
    , m_labelLoggerStatus(nullptr)
    , m_labelDate(nullptr)
    , m_labelWirelessStatus(nullptr)
    , m_labelBatteryStatus(nullptr)
{ }

BaseUiLayout::~BaseUiLayout() = default;

void BaseUiLayout::setStatusBarLabels(QLabel* logger, QLabel* date, QLabel* wireless, QLabel* battery)
{
    m_labelLoggerStatus = logger;
    m_labelDate = date;
    m_labelWirelessStatus = wireless;
    m_labelBatteryStatus = battery;
}

void BaseUiLayout::initStatusBar()
{
    updateStatusBar();
}

// `label` is a reference to the member, so a label found by its object name is remembered and the
// search is not repeated. If none is found the member stays null and the next call searches again.
QLabel* BaseUiLayout::findLabel(QLabel*& label, const char* name)
{
    if (!label && m_owner)
        label = m_owner->findChild<QLabel*>(QString::fromLatin1(name));
    return label;
}

// False while no date label is known, since this const check does not search for one.
bool BaseUiLayout::isDateOutdated() const
{
    return m_labelDate && m_labelDate->text() != currentDateText();
}

void BaseUiLayout::updateStatusBar()
{
    if (QLabel* date = findLabel(m_labelDate, "labelDate")) {
        const QString text = currentDateText();
        if (date->text() != text)
            date->setText(text);
    }
    // The date above is set even on a hidden owner; the icons wait for a refresh that finds it
    // visible.
    if (!m_owner || !m_owner->isVisible())
        return;
    if (s_firstRefresh) {
        // Cleared first: showing the owner again polishes a view, whose
        // refresh must not come back here.
        s_firstRefresh = false;
        // The icons are set while the owner is hidden. The attribute must be off again before
        // show(), or the window would stay off the screen. For a BaseView, the hide also queues
        // releaseWindowIfHidden(), which finds the view shown again and keeps its window.
        m_owner->setAttribute(Qt::WA_DontShowOnScreen, true);
        m_owner->hide();
        updateIcons();
        m_owner->setAttribute(Qt::WA_DontShowOnScreen, false);
        m_owner->show();
        return;
    }
    updateIcons();
}

namespace {

// A new style sheet makes Qt parse it, load its picture and polish the
// label again: at each refresh of the status bar that churned the heap, so
// the sheet is set only when the icon changes.
void setIconSheet(QLabel* label, const QString& sheet)
{
    if (label && label->styleSheet() != sheet)
        label->setStyleSheet(sheet);
}

} // namespace

void BaseUiLayout::updateIcons()
{
    setIconSheet(findLabel(m_labelLoggerStatus, "labelLoggerStatus"),
                 QStringLiteral("QLabel {image: url(:/images/header-icons/%1);}").arg(loggerIconName()));

    {
        // The status is a reference into the buffer, so it is used only inside this block, under
        // the lock. Reading the same report again at a later refresh is harmless: it gives the
        // same icon.
        thread::LockGuard guard(NetworkInterfaceBuffer::getClassLock());
        if (const NetworkInterfaceBuffer* buffer = NetworkInterfaceBuffer::getInstance()) {
            const ipc::NetworkInterfaceStatus& status = buffer->getData();
            s_wirelessIcon = nextWirelessIcon(s_wirelessIcon, status.eventType, status.clientsConnected);
        }
    }
    setIconSheet(m_labelWirelessStatus, QStringLiteral("#labelWirelessStatus {image: url(:/images/header-icons/%1);}")
                                            .arg(wirelessIconName(s_wirelessIcon)));

    QString battery;
    {
        thread::LockGuard guard(BatteryStatusBuffer::getClassLock());
        if (const BatteryStatusBuffer* buffer = BatteryStatusBuffer::getInstance()) {
            const nivra_system::BATTERY_STATUS& record = buffer->getData();
            battery = batteryIconName(record.onExternalPower != 0, record.present != 0, record.capacityPercent);
        }
    }
    // Without a battery buffer the name stays empty and the label keeps the icon it had.
    if (!battery.isEmpty())
        setIconSheet(findLabel(m_labelBatteryStatus, "labelBatteryStatus"),
                     QStringLiteral("#labelBatteryStatus {image: url(:/images/header-icons/%1);}").arg(battery));
}

// The guard lasts until return because `session` refers into the buffer. The order of the tests
// decides: a pending session gets the postponed icon before the wider pending-or-active test can
// claim it.
QString BaseUiLayout::loggerIconName()
{
    thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
    const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance();
    if (!buffer)
        return QStringLiteral("logger_not_active_icon_16px_x_20px.png");
    const session::LoggingSession& session = buffer->getData();
    if (session.isPending())
        return QStringLiteral("logger_postponed_icon_16px_x_20px.png");
    if (session.isPendingOrActive())
        return QStringLiteral("logger_active_icon_16px_x_20px.png");
    // Stopped here, not yet confirmed by the service.
    if (session.isNotIdle() && buffer->localChange &&
        buffer->localChangeMessage == ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED)
        return QStringLiteral("logger_active_icon_16px_x_20px.png");
    return QStringLiteral("logger_not_active_icon_16px_x_20px.png");
}

// With current 2 (active), a client's leaving gives 2 while others remain and 1 (meter) after the
// last one. Unlisted codes change nothing.
int BaseUiLayout::nextWirelessIcon(int current, int statusCode, bool clientsConnected)
{
    switch (statusCode) {
    case ipc::NetworkInterfaceStatus::INTERFACE_REMOVED:
    case ipc::NetworkInterfaceStatus::INTERFACE_UNAVAILABLE:
        return WIRELESS_DISCONNECTED;
    case ipc::NetworkInterfaceStatus::INTERFACE_ADDED:
    case ipc::NetworkInterfaceStatus::INTERFACE_AVAILABLE:
        return WIRELESS_METER;
    case ipc::NetworkInterfaceStatus::CLIENT_CONNECTED:
        return WIRELESS_ACTIVE;
    case ipc::NetworkInterfaceStatus::CLIENT_DISCONNECTED:
        // Other clients remain: still active.
        return clientsConnected ? current : WIRELESS_METER;
    default:
        return current;
    }
}

QString BaseUiLayout::wirelessIconName(int icon)
{
    switch (icon) {
    case WIRELESS_METER:
        return QStringLiteral("wireless_meter_icon_22px_x_20px.png");
    case WIRELESS_ACTIVE:
        return QStringLiteral("wireless_active_icon_22px_x_20px.png");
    default:
        return QStringLiteral("wireless_disconnected_icon_22px_x_20px.png");
    }
}

// External power outranks a missing battery, and both outrank the charge. The bounds belong to the
// lower step: 80 shows three quarters, 60 half, 40 a quarter and 15 empty, so a quarter stands for
// 16 to 40.
QString BaseUiLayout::batteryIconName(bool onExternalPower, bool present, int capacityPercent)
{
    if (onExternalPower)
        return QStringLiteral("plug_icon_21px_x_20px.png");
    if (!present)
        return QStringLiteral("battery_icon_none_24px_x_20px.png");
    if (capacityPercent > 80)
        return QStringLiteral("battery_icon_full_24px_x_20px.png");
    if (capacityPercent > 60)
        return QStringLiteral("battery_icon_three_quater_full_24px_x_20px.png");
    if (capacityPercent > 40)
        return QStringLiteral("battery_icon_half_full_24px_x_20px.png");
    if (capacityPercent <= 15)
        return QStringLiteral("battery_icon_empty_24px_x_20px.png");
    return QStringLiteral("battery_icon_quarter_full_24px_x_20px.png");
}

int BaseUiLayout::currentWirelessIcon()
{
    return s_wirelessIcon;
}

// The next refresh of a visible owner goes through the hide and show again.
void BaseUiLayout::resetProcessState()
{
    s_wirelessIcon = WIRELESS_DISCONNECTED;
    s_firstRefresh = true;
}

} // namespace nivra_ui
