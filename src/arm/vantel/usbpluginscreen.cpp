/*
 * Tells in one text what an inserted USB stick offers, with keys to go back or update the
 * firmware. showAnalyzing() starts a timed wait that setAvailableActions() ends; without an answer
 * the timer closes the screen just as Back does.
 */
#include "vantel/usbpluginscreen.h"
#include "views/stovikrequests.h"

#include "ipc/usbavailableactions.h"

#include <QLabel>
#include <QPushButton>

namespace nivra_ui {

UsbPluginScreen::UsbPluginScreen(ViewHost& host) : BaseView(host), m_text(nullptr), m_analyzing(false)
{
    m_form.setupUi(this, QStringLiteral("UsbPluginScreen"));
    m_form.labelTitle->setText(tr("USB Transfer"));
    m_text = m_form.addMainText();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    setSoftKey(Qt::Key_F1, m_form.buttonF1, tr("Back"), this, SLOT(goToPreviousScreen()));
    m_analyzingTimer.setSingleShot(true);
    m_analyzingTimer.setInterval(ANALYZING_TIMEOUT_MS);
    connect(&m_analyzingTimer, &QTimer::timeout, this, &UsbPluginScreen::goToPreviousScreen);
}

UsbPluginScreen::~UsbPluginScreen() = default;

// F4 is emptied so that an offer from an earlier stick cannot be chosen during the wait. Back on
// F1 stays.
void UsbPluginScreen::showAnalyzing()
{
    m_analyzing = true;
    m_text->setText(tr("Analyzing USB flash disk..."));
    setSoftKey(Qt::Key_F4, m_form.buttonF4, QString(), nullptr, nullptr);
    m_analyzingTimer.start();
}

void UsbPluginScreen::setAvailableActions(const ipc::USB_AVAILABLE_ACTIONS& actions)
{
    m_analyzingTimer.stop();
    m_analyzing = false;
    // Three flags become one offer: with only sessionsAvailable set, the text has the copy line
    // alone and F4 stays empty.
    m_copyAvailable = actions.copyAvailable != 0 || actions.sessionsAvailable != 0 || actions.screenshotsAvailable != 0;
    m_firmwareAvailable = actions.newFirmwareFound != 0;
    QStringList offers;
    if (m_copyAvailable)
        offers << tr("Copy data to the USB flash drive");
    if (m_firmwareAvailable)
        offers << tr("Update the firmware");
    m_text->setText(offers.join(QLatin1Char('\n')));
    if (m_firmwareAvailable)
        setSoftKey(Qt::Key_F4, m_form.buttonF4, tr("Update"), this, SLOT(updateFirmware()));
    else
        setSoftKey(Qt::Key_F4, m_form.buttonF4, QString(), nullptr, nullptr);
}

// Needs the versions from setFirmwarePackage(). Without a StovikRequests object the key does
// nothing.
void UsbPluginScreen::updateFirmware()
{
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->doFirmwareUpdate(m_installedVersion, m_newVersion);
}

void UsbPluginScreen::setFirmwarePackage(const QString& installedVersion, const QString& newVersion)
{
    m_installedVersion = installedVersion;
    m_newVersion = newVersion;
}

void UsbPluginScreen::goToPreviousScreen()
{
    // Back may come during the wait, and the timer must not ask for a second close.
    m_analyzingTimer.stop();
    host().closeUsbPluginScreen();
}

} // namespace nivra_ui
