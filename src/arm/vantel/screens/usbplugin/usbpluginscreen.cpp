/*
 * Offers what can be done with an inserted USB stick and passes the choice on. showAnalyzing()
 * hides the actions and starts a timer; then either setAvailableActions() stops it and shows the
 * buttons the flags allow, or it runs out and the screen closes. Copying everything and the
 * firmware update go to the host's StovikRequests, while sessions and screenshots lead to the
 * memory screen. m_focusButton carries the button to focus over to showEvent(), for when the
 * screen comes up after the answer.
 */
#include "screens/usbplugin/usbpluginscreen.h"

#include "ipc/usbavailableactions.h"
#include "screens/memory/memoryscreen.h"
#include "views/stovikrequests.h"
#include "widgets/formwidgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The rules find their widgets by object name, so a name changed in the constructor or the form
// loses its style without any error.
const char* const SCREEN_STYLE_SHEET =
    "#frameMain { background-color: #dadee0; }\n"
    "#frameMain QLabel, #frameMain QPushButton { font: 16px \"Tahoma\"; }\n"
    "#labelToolsTitle { font-weight: bold; }\n"
    "#frameActions { background-color: white; border: 1px solid black; }\n"
    "#frameActions QPushButton { font-weight: bold; color: black; background-color: white; border: none; "
    "text-align: left; padding: 2px 8px 2px 8px; }\n"
    "#frameActions QPushButton:focus { background-color: #ffc20f; "
    "background-image: url(:/images/vertical-arrows-black-on-orange.png); "
    "background-position: right center; background-repeat: no-repeat; }\n"
    "#frameBottom QPushButton { min-width: 100px; min-height: 35px; max-height: 35px; }\n";

// The form's texts are translated under the form's name.
QString formText(const char* source)
{
    // The context is the bare form name; tr() would look under the class's own context, which
    // includes the namespace.
    return QCoreApplication::translate("UsbPluginScreen", source);
}

// Indexed by Action, so the names must stay in the order of that enum.
const char* const BUTTON_NAMES[UsbPluginScreen::ACTION_COUNT] = {"buttonCopyEverything", "buttonCopyMeasurements",
                                                                 "buttonCopyScreenshots", "buttonUpdateFirmware"};

} // namespace

UsbPluginScreen::UsbPluginScreen(ViewHost& host)
    : BaseView(host)
    , m_toolsTitle(nullptr)
    , m_actions{}
    , m_configurations(nullptr)
    , m_focusButton(nullptr)
    , m_analyzeTimer(this)
    , m_analyzingTimeoutMs(ANALYZING_TIMEOUT_MS)
{
    // The form comes first: the widgets below are placed in its frameMain, and its labels and keys
    // are used further down.
    m_form.setupUi(this, QStringLiteral("UsbPluginScreen"), QString::fromLatin1(SCREEN_STYLE_SHEET));
    auto* column = new QVBoxLayout(m_form.frameMain);
    column->setContentsMargins(9, 6, 9, 6);
    m_toolsTitle = namedLabel(m_form.frameMain, QStringLiteral("labelToolsTitle"));
    column->addWidget(m_toolsTitle);
    QFrame* actions = namedFrame(m_form.frameMain, QStringLiteral("frameActions"));
    auto* list = new QVBoxLayout(actions);
    list->setContentsMargins(1, 1, 1, 1);
    list->setSpacing(0);
    for (int action = 0; action < ACTION_COUNT; ++action) {
        m_actions[action] = new QPushButton(actions);
        m_actions[action]->setObjectName(QString::fromLatin1(BUTTON_NAMES[action]));
    }
    m_configurations = new QPushButton(actions);
    m_configurations->setObjectName(QStringLiteral("buttonCopyConfigurations"));
    // The order on screen is set here and not by the enum: the configurations button sits between
    // screenshots and firmware and has no Action value.
    for (QPushButton* button :
         {m_actions[ACTION_COPY_EVERYTHING], m_actions[ACTION_COPY_SESSIONS], m_actions[ACTION_COPY_SCREENSHOTS],
          m_configurations, m_actions[ACTION_UPDATE_FIRMWARE]})
        list->addWidget(button);
    list->addStretch();
    column->addWidget(actions, 1);

    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    disableModeKeys();
    connect(m_actions[ACTION_COPY_EVERYTHING], &QPushButton::clicked, this, &UsbPluginScreen::copyEverything);
    connect(m_actions[ACTION_COPY_SESSIONS], &QPushButton::clicked, this, &UsbPluginScreen::copyMeasurements);
    connect(m_actions[ACTION_COPY_SCREENSHOTS], &QPushButton::clicked, this, &UsbPluginScreen::copyScreenshots);
    connect(m_configurations, &QPushButton::clicked, this, &UsbPluginScreen::copyConfigurations);
    connect(m_actions[ACTION_UPDATE_FIRMWARE], &QPushButton::clicked, this, &UsbPluginScreen::updateFirmware);
    setTexts();
    setSoftKey(Qt::Key_F4, m_form.buttonF4, formText("Back"), this, SLOT(goToPreviousScreen()));
    m_analyzeTimer.setSingleShot(true);
    connect(&m_analyzeTimer, &QTimer::timeout, this, &UsbPluginScreen::goToPreviousScreen);
    // Neither showAnalyzing() nor setAvailableActions() touches this button, so it stays hidden
    // through both.
    m_configurations->hide();
}

UsbPluginScreen::~UsbPluginScreen() = default;

void UsbPluginScreen::setTexts()
{
    m_form.labelTitle->setText(formText("USB-Transfer"));
    m_toolsTitle->setText(formText("Select Action:"));
    m_actions[ACTION_COPY_EVERYTHING]->setText(formText("Copy all data to USB"));
    m_actions[ACTION_COPY_SESSIONS]->setText(formText("Copy logging sessions to USB"));
    m_actions[ACTION_COPY_SCREENSHOTS]->setText(formText("Copy screens to USB"));
    m_configurations->setText(formText("Download Measurement Configurations"));
    m_actions[ACTION_UPDATE_FIRMWARE]->setText(formText("Update firmware"));
}

// Puts the screen into its waiting state. With no focus button showEvent() leaves the focus alone,
// and F4 has neither text nor receiver until the answer comes. A second call starts the timer
// again from the full time.
void UsbPluginScreen::showAnalyzing()
{
    for (QPushButton* button : m_actions)
        button->hide();
    m_focusButton = nullptr;
    m_toolsTitle->setText(tr("Analyzing USB flash disk..."));
    setSoftKey(Qt::Key_F4, m_form.buttonF4, QString(), nullptr, nullptr);
    m_analyzeTimer.start(m_analyzingTimeoutMs);
}

// Ends the wait. Each button follows its flag and the first allowed one gets the focus: with flags
// 0, 1, 1, 0 the sessions and screenshots buttons show and sessions is focused. With all flags 0
// no action shows, but Back works again.
void UsbPluginScreen::setAvailableActions(const ipc::USB_AVAILABLE_ACTIONS& actions)
{
    // The entries must follow the Action enum, since one index picks both flag and button. Any
    // nonzero value counts as set.
    const bool flags[ACTION_COUNT] = {actions.copyAvailable != 0, actions.sessionsAvailable != 0,
                                      actions.screenshotsAvailable != 0, actions.newFirmwareFound != 0};
    m_focusButton = nullptr;
    for (int action = 0; action < ACTION_COUNT; ++action) {
        m_actions[action]->setVisible(flags[action]);
        if (flags[action] && !m_focusButton)
            m_focusButton = m_actions[action];
    }
    // Needed when the screen is already up, as no show event follows then.
    if (m_focusButton)
        m_focusButton->setFocus();
    m_toolsTitle->setText(tr("Select Action:"));
    setSoftKey(Qt::Key_F4, m_form.buttonF4, tr("Back"), this, SLOT(goToPreviousScreen()));
    // Without this the timeout would close the screen while the user is still choosing.
    m_analyzeTimer.stop();
}

void UsbPluginScreen::setFirmwarePackage(const QString& version, const QString& package)
{
    m_firmwareVersion = version;
    m_firmwarePackage = package;
}

void UsbPluginScreen::showEvent(QShowEvent* event)
{
    BaseView::showEvent(event);
    // A hidden button cannot keep the focus it was given.
    if (m_focusButton)
        m_focusButton->setFocus();
}

// Closes this screen before sending the request. Without a StovikRequests object the screen still
// closes and nothing is sent.
void UsbPluginScreen::copyEverything()
{
    goToPreviousScreen();
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->copyEverything();
}

// Sends no copy request, unlike copyEverything(); it only opens the memory screen at its sessions.
void UsbPluginScreen::copyMeasurements()
{
    openMemoryOnPage(MemoryScreen::PAGE_LOGGING_SESSIONS);
}

void UsbPluginScreen::copyScreenshots()
{
    openMemoryOnPage(MemoryScreen::PAGE_SCREENSHOTS);
}

void UsbPluginScreen::openMemoryOnPage(int page)
{
    // The memory screen keeps its page when it comes from this screen, so
    // the user lands on the list to choose from.
    host().openScreenPage(ViewHost::MODE_MEMORY, page);
}

void UsbPluginScreen::copyConfigurations() { }

// Passes on the two texts kept by setFirmwarePackage(), in the same order; they are empty if it
// was never called. The screen is not closed here.
void UsbPluginScreen::updateFirmware()
{
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->doFirmwareUpdate(m_firmwareVersion, m_firmwarePackage);
}

// Shared exit for the Back key, the analysis timeout and copyEverything(). The timer is stopped
// first so that it cannot fire after the screen was left.
void UsbPluginScreen::goToPreviousScreen()
{
    m_analyzeTimer.stop();
    host().closeUsbPluginScreen();
}

// Renews the texts when the language changes. That event ends here; other types go on to QWidget.
void UsbPluginScreen::changeEvent(QEvent* event)
{
    if (event->type() != QEvent::LanguageChange) {
        QWidget::changeEvent(event);
        return;
    }
    setTexts();
    // The keys keep whether they work; only their texts are set again.
    for (QPushButton* key : {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3})
        key->setText(QString());
    m_form.buttonF4->setText(formText("Back"));
    m_form.labelLoggerStatus->clear();
}

} // namespace nivra_ui
