#include "vantel/frontpanelmanager.h"

#include "vantel/eventloopwatchdog.h"

#include <QLabel>
#include <QTimer>

namespace nivra_ui {

FrontPanelManager::FrontPanelManager()
    : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_label(new QLabel(this))
    , m_statusTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("FrontPanelManager"));
    setFixedSize(SCREEN_WIDTH, SCREEN_HEIGHT);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setPixmap(QPixmap(QStringLiteral(":/images/loading.png")));
    m_label->setStyleSheet(QStringLiteral("background: white;"));
    setCentralWidget(m_label);
}

FrontPanelManager::~FrontPanelManager() = default;

void FrontPanelManager::initialize()
{
    connect(m_statusTimer, &QTimer::timeout, this, &FrontPanelManager::onStatusTimer);
    m_statusTimer->start(STATUS_PERIOD_MS);
}

void FrontPanelManager::onStatusTimer()
{
    // The regular beat that tells the watchdog the event loop runs.
    thread::LockGuard guard(EventLoopWatchdog::getClassLock());
    if (EventLoopWatchdog* watchdog = EventLoopWatchdog::getInstance())
        watchdog->toggle();
}

void FrontPanelManager::start()
{
}

} // namespace nivra_ui
