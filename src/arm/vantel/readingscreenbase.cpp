/*
 * Builds the common layout of a reading screen and shows its title with the current view index as
 * main text. The index last given to the base showMeterView is kept, so showInitialPage can return
 * to that view.
 */
#include "vantel/readingscreenbase.h"

#include "vantel/frontpanelmanager.h"

#include <QLabel>

namespace nivra_ui {

ReadingScreenBase::ReadingScreenBase(const QString& objectName, const QString& title)
    : BaseView(FrontPanelManager::getInstance()), m_text(nullptr), m_name(title), m_meterViewIndex(0), m_chartResets(0)
{
    m_form.setupUi(this, objectName);
    m_form.labelTitle->setText(title);
    m_text = m_form.addMainText();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    connect(FrontPanelManager::getInstance(), &FrontPanelManager::resetLiveCharts, this,
            &ReadingScreenBase::onResetCharts);
    // This runs the base version even for a derived screen, whose part does not exist yet, and it
    // needs m_text to be set.
    showMeterView(0);
}

ReadingScreenBase::~ReadingScreenBase() = default;

void ReadingScreenBase::showInitialPage()
{
    showMeterView(m_meterViewIndex);
}

void ReadingScreenBase::showMeterView(int index)
{
    m_meterViewIndex = index;
    m_text->setText(QStringLiteral("%1\nview %2").arg(m_name).arg(index));
}

void ReadingScreenBase::onResetCharts()
{
    ++m_chartResets;
}

} // namespace nivra_ui
