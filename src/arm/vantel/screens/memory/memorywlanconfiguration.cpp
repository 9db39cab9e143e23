/*
 * Shows how to join the instrument's access point, reading the values away from the GUI thread.
 * The constructor fills the form with placeholders, moves the manager to a thread of its own and
 * queues its initialisation there. Each update queues a read on that thread; the result travels
 * back as a copy in a second queued call, and showAccessPoint writes it to the widgets in the GUI
 * thread. After the move the manager is reached through queued calls, and the destructor ends its
 * thread before the members go.
 */
#include "screens/memory/memorywlanconfiguration.h"

#include "nivra/common.h"
#include "nivra/logging.h"
#include "system/instrumentmodel.h"
#include "system/unixsignalhandler.h"
#include "widgets/formwidgets.h"
#include "wlan/wifimanager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QSpacerItem>

#include <cstdlib>

namespace nivra_ui {

namespace {

const char* const PAGE_STYLE_SHEET = "* { font-family: \"Tahoma\"; }\n"
                                     "QFrame { border: none; }\n"
                                     "QLabel { font-weight: bold; font-size: 10px; }\n";

// Set on the main frame, below the page's own sheet. The nearer sheet wins, so labels here are
// 14px and normal although the page's sheet asks for 10px and bold.
const char* const MAIN_FRAME_STYLE_SHEET = "QLabel {\n\tfont-size: 14px;\n\tfont-weight: normal;\n}\n\n"
                                           "#frameWlanConfiguration QPushButton {\n"
                                           "    font-weight: bold;\n"
                                           "    font-size: 14px;\n"
                                           "    color: black;\n"
                                           "    background: solid white;\n"
                                           "\tborder-radius: 0px;\n"
                                           "    padding-top: 3px;\n"
                                           "    padding-bottom: 3px;\n"
                                           "    padding-left: 5px;\n"
                                           "    padding-right: 5px;\n"
                                           "    text-align: left;\n"
                                           "}\n\n"
                                           "#frameWlanConfiguration QLabel {\n"
                                           "    padding-right: 5px;\n"
                                           "}\n\n"
                                           "#frameWlanConfiguration QPushButton:focus {\n"
                                           "    background: solid #ffc20f;\n"
                                           "    outline: none;\n"
                                           "\tcolor: black;\n"
                                           "\timage: url(:/images/vertical-arrows-black-on-orange.png);\n"
                                           "    image-position: right;\n"
                                           "}";

// The network name shown until the access point answers, and when none does.
QString fallbackNetworkName()
{
    return QString::fromLatin1(nivra_system::InstrumentModelTarvo4719::getInstance()->modelName);
}

QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryWlanConfiguration", text);
}

} // namespace

// The widgets belong to their Qt parents; the form holds plain pointers to them, null until
// setupUi has run.
struct MemoryWlanConfiguration::Form
{
    QLabel* labelMode = nullptr;
    QLabel* labelNameSSID = nullptr;
    QLabel* labelEncryption = nullptr;
    QLabel* labelPassPhrase = nullptr;
    QLabel* labelIpAddress = nullptr;
    QPushButton* valueButtonMode = nullptr;
    QPushButton* valueButtonName = nullptr;
    QPushButton* valueButtonEncryption = nullptr;
    QPushButton* valueButtonPassPhrase = nullptr;
    QPushButton* valueButtonIpAddress = nullptr;

    void setupUi(QWidget* page)
    {
        QFrame* frameMain = setUpMainFramePage(page, QStringLiteral("MemoryWlanConfiguration"), QSize(480, 213),
                                               QFont(QStringLiteral("Tahoma")), PAGE_STYLE_SHEET);
        frameMain->setStyleSheet(QString::fromLatin1(MAIN_FRAME_STYLE_SHEET));
        auto* mainLayout = new QHBoxLayout(frameMain);
        mainLayout->setObjectName(QStringLiteral("horizontalLayout"));
        mainLayout->setSpacing(6);

        QFrame* frame = namedFrame(frameMain, QStringLiteral("frameWlanConfiguration"), FrameLook::RAISED_PANEL);
        auto* grid = new QGridLayout(frame);
        grid->setObjectName(QStringLiteral("gridLayout"));
        grid->setSpacing(0);
        // This spacer and the next shape the columns: the first keeps the label column at least
        // 140 pixels wide, the second lets the value column take the remaining width.
        grid->addItem(new QSpacerItem(140, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
        grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
        // Makes one label and value pair in the given grid row. The last two parameters are
        // references to pointers, so the call fills the form's own members.
        const auto row = [frame, grid](int number, const char* labelName, const char* buttonName, QLabel*& label,
                                       QPushButton*& button) {
            label = namedLabel(frame, QString::fromLatin1(labelName));
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            button = new QPushButton(frame);
            button->setObjectName(QString::fromLatin1(buttonName));
            // Keeps the Enter key in a surrounding dialog from pressing one of these buttons.
            button->setAutoDefault(false);
            grid->addWidget(label, number, 0);
            grid->addWidget(button, number, 1);
        };
        row(1, "labelMode", "valueButtonMode", labelMode, valueButtonMode);
        row(3, "labelNameSSID", "valueButtonName", labelNameSSID, valueButtonName);
        row(4, "labelEncryption", "valueButtonEncryption", labelEncryption, valueButtonEncryption);
        row(5, "labelPassPhrase", "valueButtonPassPhrase", labelPassPhrase, valueButtonPassPhrase);
        row(6, "labelIpAddress", "valueButtonIpAddress", labelIpAddress, valueButtonIpAddress);
        grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 1);
        valueButtonIpAddress->setFocusPolicy(Qt::StrongFocus);

        // Placeholders for the time before the first answer. The encryption text is more than
        // that: neither showAccessPoint nor retranslateUi sets it, so it stays for the life of the
        // page.
        valueButtonName->setText(fallbackNetworkName());
        valueButtonEncryption->setText(QStringLiteral("WPA2"));
        // A sample that looks like a key would pass for the real one before
        // the access point answers.
        valueButtonPassPhrase->setText(QStringLiteral("-"));
        // Remains on show until a read succeeds, since a failed one does not touch the address.
        valueButtonIpAddress->setText(QStringLiteral("10.10.10.1"));

        mainLayout->addWidget(frame);
    }
};

// The manager is made without a parent on purpose: Qt refuses to move an object that has one to
// another thread. It is therefore deleted through the thread's finished signal and not by the
// page.
MemoryWlanConfiguration::MemoryWlanConfiguration(QWidget* parent)
    : QWidget(parent)
    , m_form(new Form)
    , m_wifiManager(new wlan::WiFiManager(nivra::Common::NETWORK_INTERFACE_NAME_WLAN))
{
    m_form->setupUi(this);
    retranslateUi();

    // A request under way holds the program's end: it gives up once the
    // program is asked to stop.
    m_wifiManager->setStopDescriptor(nivra_system::UnixSignalHandler::stopDescriptor());
    m_thread.setObjectName(QStringLiteral("wlanConfiguration"));
    // The stop descriptor is set before this move, while no other thread can be using the manager.
    // From here on its work belongs in m_thread.
    m_wifiManager->moveToThread(&m_thread);
    // The manager ends in its own thread, after that thread's last request.
    connect(&m_thread, &QThread::finished, m_wifiManager, &QObject::deleteLater);
    // Started after the finished signal is connected, so that the manager's deletion is already
    // arranged whenever the thread ends.
    m_thread.start();
    wlan::WiFiManager* manager = m_wifiManager;
    // Queued on the manager, so it runs in m_thread and the constructor does not wait for it.
    // Calls queued for one object run in the order they were posted, so this initialisation comes
    // before the first update's read.
    QMetaObject::invokeMethod(
        manager,
        [manager] {
            if (!manager->initialize())
                NLOG_ERROR(nivra::loggers::NIVRA_UI, "Failed to initialize WiFi Manager instance.");
            // No connection to the daemon is kept between updates.
            manager->disable();
        },
        Qt::QueuedConnection);

    // The buttons serve as value fields; disabled, they take neither clicks nor focus.
    for (QPushButton* button : {m_form->valueButtonMode, m_form->valueButtonName, m_form->valueButtonEncryption,
                                m_form->valueButtonPassPhrase, m_form->valueButtonIpAddress})
        button->setEnabled(false);
}

// The thread has to be over before m_thread is destroyed, because Qt ends the program when a
// running QThread is destroyed. The wait also keeps the page alive while a request still uses its
// pointer.
MemoryWlanConfiguration::~MemoryWlanConfiguration()
{
    try {
        // Requests not yet begun are dropped; one under way is waited for.
        m_thread.quit();
        m_thread.wait();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        // Going on would destroy a thread that may still be running, so the program stops here
        // after the log entry.
        std::abort();
    }
}

// Returns at once. Each call queues a read of its own, so several calls in a row give several
// answers, shown in the order they were asked for.
void MemoryWlanConfiguration::updateWlanConfiguration(const QString& serialNumber)
{
    Q_UNUSED(serialNumber);
    wlan::WiFiManager* manager = m_wifiManager;
    QMetaObject::invokeMethod(
        manager,
        [this, manager] {
            // The connection is opened for this one read and closed straight after it, whether or
            // not the read succeeded.
            manager->enable();
            // Local to the request; the inner lambda captures it by value, because it is gone by
            // the time the GUI thread shows it.
            wlan::WiFiRuntimeData data;
            const bool found = manager->retrieveRuntimeData(data);
            manager->disable();
            // Dropped with the page when the page has gone meanwhile.
            QMetaObject::invokeMethod(
                this, [this, found, data] { showAccessPoint(found, data); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Runs in the GUI thread, as the widgets require. The data is used only when found is true.
void MemoryWlanConfiguration::showAccessPoint(bool found, const wlan::WiFiRuntimeData& data)
{
    if (found) {
        // The pass phrase is shown, never logged.
        NLOG_INFO(nivra::loggers::NIVRA_UI, " Loaded wifi : " << data.ssid);
        m_form->valueButtonName->setText(data.ssid);
        m_form->valueButtonPassPhrase->setText(data.passphrase);
        m_form->valueButtonIpAddress->setText(data.ipAddress);
    } else {
        // The address keeps what was last shown.
        NLOG_INFO(nivra::loggers::NIVRA_UI, "No Wi-Fi detected!");
        // Name and pass phrase go back to their placeholders, so that those of an earlier
        // successful read do not stay on show.
        m_form->valueButtonName->setText(fallbackNetworkName());
        m_form->valueButtonPassPhrase->setText(QStringLiteral("-"));
    }
}

void MemoryWlanConfiguration::retranslateUi()
{
    m_form->labelMode->setText(formText("Mode:"));
    // The mode is a translated text, so it is set here with the labels. The other values are not
    // translated and must survive a language change.
    m_form->valueButtonMode->setText(formText("Direct connection"));
    m_form->labelNameSSID->setText(formText("Name (SSID):"));
    m_form->labelEncryption->setText(formText("Encryption:"));
    m_form->labelPassPhrase->setText(formText("Passphrase:"));
    m_form->labelIpAddress->setText(formText("IP Address:"));
}

void MemoryWlanConfiguration::changeEvent(QEvent* event)
{
    // A language change is dealt with here and not passed on to the base class.
    if (event && event->type() == QEvent::LanguageChange) {
        retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
