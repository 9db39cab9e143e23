/*
 * Shows the number of the chosen setup page as text and counts the requests to initialize the
 * configuration. Page changes go through showPage(), which redraws at once.
 */
#include "vantel/measurementsetupscreen.h"

#include "vantel/frontpanelmanager.h"

#include <QLabel>

namespace nivra_ui {

MeasurementSetupScreen::MeasurementSetupScreen(ViewHost& host)
    : BaseView(host), m_text(nullptr), m_page(0), m_initializations(0)
{
    m_form.setupUi(this, QStringLiteral("MeasurementSetupScreen"));
    m_form.labelTitle->setText(QStringLiteral("Measurement Setup"));
    m_text = m_form.addMainText();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    showText();
}

MeasurementSetupScreen::~MeasurementSetupScreen() = default;

void MeasurementSetupScreen::activateView()
{
    BaseView::activateView();
}

void MeasurementSetupScreen::showInitialPage()
{
    showPage(0);
}

void MeasurementSetupScreen::showPage(int page)
{
    // The number is taken as given, without a range check.
    m_page = page;
    showText();
}

void MeasurementSetupScreen::initializeConfiguration()
{
    // Counts only; page and text stay as they are.
    ++m_initializations;
}

void MeasurementSetupScreen::showText()
{
    m_text->setText(QStringLiteral("Measurement setup\npage %1").arg(m_page));
}

} // namespace nivra_ui
