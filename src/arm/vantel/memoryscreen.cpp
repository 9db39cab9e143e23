/*
 * Switches one frame between a text page and the touch calibration page. Flags set beforehand pick
 * the page that showInitialPage() opens.
 */
#include "vantel/memoryscreen.h"
#include "views/stovikrequests.h"

#include "vantel/touchscreencalibrationpage.h"

#include <QLabel>
#include <QLayout>

namespace nivra_ui {

MemoryScreen::MemoryScreen(ViewHost& host)
    : BaseView(host)
    , m_text(nullptr)
    , m_calibrationPage(nullptr)
    , m_page(0)
    , m_settingsSequence(false)
    , m_touchCalibrationPage(false)
{
    m_form.setupUi(this, QStringLiteral("MemoryScreen"));
    m_form.labelTitle->setText(QStringLiteral("Memory"));
    m_text = m_form.addMainText();
    // Given the frame as parent, so Qt deletes it with the frame.
    m_calibrationPage = new TouchScreenCalibrationPage(m_form.frameMain);
    m_form.frameMain->layout()->addWidget(m_calibrationPage);
    m_calibrationPage->hide();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    showText();
}

MemoryScreen::~MemoryScreen() = default;

void MemoryScreen::showInitialPage()
{
    // The settings sequence wins and stays on. A calibration request set at the same time is kept
    // for a later call without the sequence.
    if (m_settingsSequence) {
        showPage(SETTINGS_PAGE);
    } else if (m_touchCalibrationPage) {
        // Cleared before showing, so the next call opens page 0.
        m_touchCalibrationPage = false;
        showPage(TOUCH_CALIBRATION_PAGE);
    } else {
        showPage(0);
    }
}

void MemoryScreen::showPage(int page)
{
    m_page = page;
    const bool calibration = page == TOUCH_CALIBRATION_PAGE;
    m_calibrationPage->setVisible(calibration);
    m_text->setVisible(!calibration);
    // Calibration starts afresh each time its page is shown, after it was made visible.
    if (calibration)
        m_calibrationPage->startCalibration();
    showText();
}

void MemoryScreen::updateFirmware()
{
    // The host may offer no such requests; then nothing happens.
    if (StovikRequests* stovik = host().stovikRequests())
        stovik->invokeFirmwareUpdate();
}

void MemoryScreen::showText()
{
    m_text->setText(m_page == SETTINGS_PAGE ? QStringLiteral("Memory\nsettings (page %1)").arg(m_page)
                                            : QStringLiteral("Memory\npage %1").arg(m_page));
}

} // namespace nivra_ui
