/*
 * Shows that the device is locked, or how far a file copy has come. Both open methods stop a
 * pending close, set the page and ask the host for the lock mode; closeDelayed() lets the timer
 * close the screen unless one of them comes first. A cancel is only a flag, read through
 * isCancelled().
 */
#include "vantel/uilockscreen.h"

#include <QLabel>
#include <QPushButton>

namespace nivra_ui {

UiLockScreen::UiLockScreen(ViewHost& host)
    : BaseView(host)
    , m_text(nullptr)
    , m_page(PAGE_LOCKED)
    , m_cancelled(false)
    , m_files(0)
    , m_percent(0)
    , m_remainingSeconds(0)
    , m_finishing(false)
{
    m_form.setupUi(this, QStringLiteral("UiLockScreen"));
    m_form.labelTitle->setText(tr("Device locked"));
    m_text = m_form.addMainText();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(CLOSE_DELAY_MS);
    connect(&m_closeTimer, &QTimer::timeout, this, &UiLockScreen::closeScreen);
    showPageText();
}

UiLockScreen::~UiLockScreen() = default;

void UiLockScreen::openLocked()
{
    m_closeTimer.stop();
    m_page = PAGE_LOCKED;
    setSoftKey(Qt::Key_F1, m_form.buttonF1, QString(), nullptr, nullptr);
    showPageText();
    host().requestInstrumentMode(ViewHost::MODE_UI_LOCK);
}

void UiLockScreen::closeDelayed()
{
    // Starting again while a close is pending begins the full delay anew.
    m_closeTimer.start();
}

int UiLockScreen::progressPercent(quint32 first, quint32 current, quint32 last)
{
    if (last == first)
        return 0;
    // Doubles keep the differences from wrapping and the product with 100 from overflowing 32
    // bits. The cast drops the fraction: 0, 199 and 200 give 99.5 and so 99.
    const double done = static_cast<double>(current) - static_cast<double>(first);
    const double total = static_cast<double>(last) - static_cast<double>(first);
    return static_cast<int>(done * 100.0 / total);
}

void UiLockScreen::openWithFileCopyProgress(int files, const QString& source, const QString& destination, quint32 first,
                                            quint32 current, quint32 last, int remainingSeconds, bool finishing)
{
    // Only a copy that brings the screen up clears the cancel; later reports must keep it. The
    // check has to come before the mode request below.
    if (host().getMode() != ViewHost::MODE_UI_LOCK)
        m_cancelled = false;
    m_closeTimer.stop();
    m_page = PAGE_FILE_COPY;
    m_files = files;
    m_source = source;
    m_destination = destination;
    m_percent = progressPercent(first, current, last);
    m_remainingSeconds = remainingSeconds;
    m_finishing = finishing;
    setSoftKey(Qt::Key_F1, m_form.buttonF1, tr("Cancel"), this, SLOT(cancelCopy()));
    showPageText();
    host().requestInstrumentMode(ViewHost::MODE_UI_LOCK);
}

void UiLockScreen::cancelCopy()
{
    m_cancelled = true;
    showPageText();
}

void UiLockScreen::closeScreen()
{
    m_closeTimer.stop();
    m_cancelled = false;
    host().closeUiLockScreen();
}

void UiLockScreen::showPageText()
{
    if (m_page == PAGE_LOCKED) {
        m_text->setText(tr("The device is locked by another program."));
        return;
    }
    QString text =
        tr("Copying %1 file(s)\nfrom %2\nto %3\n%4 %").arg(m_files).arg(m_source, m_destination).arg(m_percent);
    // Finishing wins over a cancel: once it is reported, the cancel text no longer shows.
    if (m_finishing)
        text += tr("\nFinishing...");
    else if (m_cancelled)
        text += tr("\nCancelling...");
    m_text->setText(text);
}

} // namespace nivra_ui
