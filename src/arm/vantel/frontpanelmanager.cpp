#include "vantel/frontpanelmanager.h"

#include "images/imageresources.h"
#include "vantel/eventloopwatchdog.h"
#include "vantel/guibuffers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

const char* const STYLE_SHEET =
    "#frameTop { background-color: #333333; min-height: 20px; max-height: 20px; }"
    "#frameTop QLabel { color: white; }"
    "#labelLoggerStatus { min-width: 16px; max-width: 16px; }"
    "#labelTitle, #labelMidTitle { min-width: 140px; max-width: 140px; font: bold 14px \"Tahoma\"; }"
    "#labelDate { font: bold 10px \"Tahoma\"; }"
    "#labelWirelessStatus { min-width: 24px; max-width: 24px;"
    " image: url(:/images/header-icons/wireless_disconnected_icon_22px_x_20px.png); }"
    "#labelBatteryStatus { min-width: 24px; max-width: 24px;"
    " image: url(:/images/header-icons/battery_icon_none_24px_x_20px.png); }"
    "#frameMain { background-color: white; }"
    "#label { font: bold 16px \"Tahoma\"; }"
    "#frameBottom { min-height: 35px; max-height: 35px; }"
    "#frameBottom QPushButton { font: bold 14px; color: white; background-color: #7093b3; border: none;"
    " min-width: 100px; min-height: 35px; }";

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

FrontPanelManager::FrontPanelManager()
    : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , BaseUiLayout(this)
    , m_statusTimer(new QTimer(this))
    , m_modalResultPending(false)
{
    ensureImageResources();
    buildForm();
    setStatusBarLabels(m_labelLoggerStatus, m_labelDate, m_labelWirelessStatus, m_labelBatteryStatus);
}

FrontPanelManager::~FrontPanelManager() = default;

void FrontPanelManager::buildForm()
{
    setObjectName(QStringLiteral("FrontPanelManager"));
    setFixedSize(SCREEN_WIDTH, SCREEN_HEIGHT);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    setFont(font);
    setStyleSheet(QString::fromLatin1(STYLE_SHEET));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_frameTop = new QFrame(central);
    m_frameTop->setObjectName(QStringLiteral("frameTop"));
    auto* top = new QHBoxLayout(m_frameTop);
    top->setContentsMargins(2, 0, 2, 0);
    top->setSpacing(2);
    m_labelLoggerStatus = makeLabel(m_frameTop, "labelLoggerStatus");
    m_labelTitle = makeLabel(m_frameTop, "labelTitle");
    m_labelMidTitle = makeLabel(m_frameTop, "labelMidTitle");
    m_labelDate = makeLabel(m_frameTop, "labelDate");
    m_labelWirelessStatus = makeLabel(m_frameTop, "labelWirelessStatus");
    m_labelBatteryStatus = makeLabel(m_frameTop, "labelBatteryStatus");
    top->addWidget(m_labelLoggerStatus);
    top->addWidget(m_labelTitle);
    top->addStretch();
    top->addWidget(m_labelMidTitle);
    top->addStretch();
    top->addWidget(m_labelDate);
    top->addWidget(m_labelWirelessStatus);
    top->addWidget(m_labelBatteryStatus);
    column->addWidget(m_frameTop);

    m_frameMain = new QFrame(central);
    m_frameMain->setObjectName(QStringLiteral("frameMain"));
    auto* main = new QVBoxLayout(m_frameMain);
    main->setContentsMargins(0, 0, 0, 0);
    m_label = makeLabel(m_frameMain, "label");
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setPixmap(QPixmap(QStringLiteral(":/images/loading.png")));
    main->addWidget(m_label);
    column->addWidget(m_frameMain, 1);

    m_frameBottom = new QFrame(central);
    m_frameBottom->setObjectName(QStringLiteral("frameBottom"));
    auto* bottom = new QHBoxLayout(m_frameBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(20);
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(m_frameBottom);
        m_buttons[i]->setObjectName(QStringLiteral("buttonF%1").arg(i + 1));
        m_buttons[i]->setFocusPolicy(Qt::NoFocus);
        bottom->addWidget(m_buttons[i]);
    }
    column->addWidget(m_frameBottom);
    setCentralWidget(central);
}

void FrontPanelManager::initialize()
{
    connect(m_statusTimer, &QTimer::timeout, this, &FrontPanelManager::onStatusTimer);
    m_statusTimer->start(STATUS_PERIOD_MS);
    if (BatteryStatusBuffer* battery = BatteryStatusBuffer::getInstance())
        connect(battery, &model::ModelBufferBase::updated, this, &FrontPanelManager::onBatteryStatusChange);
    if (NetworkInterfaceBuffer* network = NetworkInterfaceBuffer::getInstance())
        connect(network, &model::ModelBufferBase::updated, this, &FrontPanelManager::updateStatusBarAsSlot);
    if (LoggingSessionBuffer* session = LoggingSessionBuffer::getInstance())
        connect(session, &model::ModelBufferBase::updated, this, &FrontPanelManager::updateStatusBarAsSlot);
}

void FrontPanelManager::start()
{
    updateStatusBar();
}

void FrontPanelManager::handleKeyPressEvent(QKeyEvent*)
{
    // The front-panel keys of the modes come with the screens.
}

void FrontPanelManager::handleKeyReleaseEvent(QKeyEvent*)
{
}

void FrontPanelManager::showPendingMessage()
{
    // Messages wait in a queue that the message boxes bring.
}

void FrontPanelManager::updateStatusBarAsSlot()
{
    updateStatusBar();
    emit statusBarUpdated();
}

void FrontPanelManager::onBatteryStatusChange()
{
    updateStatusBarAsSlot();
}

void FrontPanelManager::focusInEvent(QFocusEvent*)
{
    updateStatusBar();
}

void FrontPanelManager::onStatusTimer()
{
    if (isDateOutdated()) {
        updateStatusBar();
        emit statusBarDateTimeUpdated();
    }
    // The regular beat that tells the watchdog the event loop runs.
    thread::LockGuard guard(EventLoopWatchdog::getClassLock());
    if (EventLoopWatchdog* watchdog = EventLoopWatchdog::getInstance())
        watchdog->toggle();
}

} // namespace nivra_ui
