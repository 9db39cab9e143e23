#include "vantel/frontpanelmanager.h"

#include <QLabel>

namespace nivra_ui {

FrontPanelManager::FrontPanelManager()
    : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_label(new QLabel(this))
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
}

void FrontPanelManager::start()
{
}

} // namespace nivra_ui
