/*
 * Shows a modal screen that locks the device during PC communication or a file copy, with one page
 * for each. openLocked() and openWithFileCopyProgress() fill and choose the page, then ask the
 * host for the lock mode; closeDelayed() starts a timer whose end gives the screen back to the
 * host. Page changes go through showPage(), which stops that timer and brings title and soft keys
 * into line. A press on Cancel is only kept as a flag while the progress records go on arriving.
 */
#include "screens/uilock/uilockscreen.h"

#include "formatting/durationformatting.h"
#include "widgets/formwidgets.h"
#include "widgets/memorygauge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The selectors are the object names given to the widgets in the build methods. A name changed in
// one place only compiles, but the widget loses its font without notice.
const char* const SCREEN_STYLE_SHEET = "#frameMain, #frameMain QWidget { background-color: white; }\n"
                                       "#labelPcCommLockTitle, #labelProgressTitle { font: bold 16px \"Tahoma\"; }\n"
                                       "#labelPcCommLockText { font: 16px \"Tahoma\"; }\n"
                                       "#labelProgressText, #labelRemainingTime { font: 14px \"Tahoma\"; }\n"
                                       "#frameBottom QPushButton { min-width: 100px; min-height: 35px; }\n";

const char* const CAUTION_ICON = ":/images/info-icons/info-icon-caution.png";

// The page's fixed texts are translated as the form's, under the form's
// name; the progress texts under the class's own.
QString formText(const char* source)
{
    return QCoreApplication::translate("UiLockScreen", source);
}

} // namespace

UiLockScreen::UiLockScreen(ViewHost& host)
    : BaseView(host)
    , m_lockTitle(nullptr)
    , m_lockText(nullptr)
    , m_progressTitle(nullptr)
    , m_progressText(nullptr)
    , m_gauge(nullptr)
    , m_remainingTime(nullptr)
    , m_closeTimer(this)
    , m_cancelRequested(false)
    , m_percent(0)
    , m_gaugeUsed(0)
{
    // The form comes first, since both build methods add their page to its stack. showPage() comes
    // last, because it uses the stack, the title and the soft key buttons.
    ViewFormLayout layout;
    layout.stackedPages = true;
    m_form.setupUi(this, QStringLiteral("UiLockScreen"), QString::fromLatin1(SCREEN_STYLE_SHEET), layout);
    buildLockedPage();
    buildProgressPage();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    setModal(true);
    // Nothing else may take the screen while another program holds the device.
    disableModeKeys();
    connect(&m_closeTimer, &QTimer::timeout, this, &UiLockScreen::closeScreen);
    showPage(PAGE_LOCKED);
}

UiLockScreen::~UiLockScreen() = default;

void UiLockScreen::buildLockedPage()
{
    QWidget* page = namedWidget(m_form.pages, QStringLiteral("pagePcCommunication"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(9);

    QFrame* iconFrame = namedFrame(page, QStringLiteral("framePcCommLockIcon"));
    auto* iconColumn = new QVBoxLayout(iconFrame);
    iconColumn->setContentsMargins(0, 0, 0, 0);
    QLabel* icon = namedLabel(iconFrame, QStringLiteral("labelPcCommLockIcon"));
    icon->setFixedSize(32, 48);
    icon->setPixmap(QPixmap(QString::fromLatin1(CAUTION_ICON)));
    icon->setScaledContents(true);
    iconColumn->addWidget(icon);
    iconColumn->addStretch();
    row->addWidget(iconFrame);

    QFrame* info = namedFrame(page, QStringLiteral("frameInfo"));
    auto* column = new QVBoxLayout(info);
    column->setContentsMargins(0, 0, 0, 0);
    m_lockTitle = namedLabel(info, QStringLiteral("labelPcCommLockTitle"));
    m_lockTitle->setMinimumHeight(48);
    m_lockTitle->setWordWrap(true);
    m_lockText = namedLabel(info, QStringLiteral("labelPcCommLockText"));
    m_lockText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lockText->setWordWrap(true);
    column->addWidget(m_lockTitle);
    column->addWidget(m_lockText, 1);
    row->addWidget(info, 1);

    // Set through a method of their own, so that changeEvent() can set them again in a new
    // language.
    setLockedPageTexts();
    m_form.pages->addWidget(page);
}

void UiLockScreen::buildProgressPage()
{
    QWidget* page = namedWidget(m_form.pages, QStringLiteral("pageFileCopyProgress"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(9, 9, 9, 9);
    m_progressTitle = namedLabel(page, QStringLiteral("labelProgressTitle"));
    m_progressTitle->setWordWrap(true);
    m_progressText = namedLabel(page, QStringLiteral("labelProgressText"));
    m_gauge = new MemoryGauge(page);
    m_gauge->setObjectName(QStringLiteral("widgetProgressGauge"));
    m_remainingTime = namedLabel(page, QStringLiteral("labelRemainingTime"));
    m_remainingTime->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_remainingTime->setWordWrap(true);
    column->addWidget(m_progressTitle);
    // Pushes the progress text, the gauge and the remaining time to the bottom of the page.
    column->addStretch();
    column->addWidget(m_progressText);
    column->addWidget(m_gauge);
    column->addWidget(m_remainingTime);
    m_form.pages->addWidget(page);
}

void UiLockScreen::setLockedPageTexts()
{
    m_lockTitle->setText(formText("PC Communication Active"));
    m_lockText->setText(formText("Logger is locked during data transfer with PC application software.\n\nThis windows "
                                 "closes automatically when the data transfer is complete."));
}

// Any index other than the file copy page's counts as the locked page, also the -1 of an empty
// stack.
UiLockScreen::Page UiLockScreen::getPage() const
{
    return m_form.pages->currentIndex() == PAGE_FILE_COPY ? PAGE_FILE_COPY : PAGE_LOCKED;
}

// The page is chosen before the mode is requested, so the screen comes up with the right one. A
// delayed close still pending is stopped by showPage().
void UiLockScreen::openLocked()
{
    showPage(PAGE_LOCKED);
    host().requestInstrumentMode(ViewHost::MODE_UI_LOCK);
}

// The screen stays until the delay has run out. Another call starts the delay afresh, and opening
// either page in the meantime cancels the close.
void UiLockScreen::closeDelayed()
{
    timeoutCloseScreen();
}

int UiLockScreen::progressPercent(quint32 first, quint32 current, quint32 last)
{
    // An empty range would divide by zero, so it counts as no progress.
    if (last == first)
        return 0;
    // Converted before subtracting, because unsigned numbers would wrap when current lies below
    // first. With first 100, current 150 and last 300 the result is 50 * 100 / 200 = 25; with
    // current 90 it is -5. Fractions are cut off, so one of three gives 33.
    const double done = static_cast<double>(current) - static_cast<double>(first);
    const double total = static_cast<double>(last) - static_cast<double>(first);
    return static_cast<int>(done * 100.0 / total);
}

void UiLockScreen::openWithFileCopyProgress(int files, const QString& source, const QString& destination, quint32 first,
                                            quint32 current, quint32 last, int remainingSeconds, bool finalizing)
{
    m_source = source;
    m_percent = progressPercent(first, current, last);
    setFileCopyProgress(files, source, destination, m_percent, remainingSeconds, finalizing);
    // This method runs for each progress record, so the flag is cleared only when the lock mode is
    // not yet on; clearing it every time would lose a press on Cancel. The test must come before
    // the mode request below.
    if (host().getMode() != ViewHost::MODE_UI_LOCK)
        m_cancelRequested = false;
    host().requestInstrumentMode(ViewHost::MODE_UI_LOCK);
}

void UiLockScreen::setFileCopyProgress(int files, const QString& source, const QString& destination, int percent,
                                       int remainingSeconds, bool finalizing)
{
    m_form.labelTitle->setText(tr("USB Transfer"));
    m_progressTitle->setText(tr("Copying %1 file(s) to USB flash drive").arg(files));
    // Both names go into one arg() call, which replaces in a single pass, so a source name that
    // contains %2 is not taken for a placeholder.
    m_progressText->setText(finalizing ? tr("Finalizing...") : tr("%1\nto %2").arg(source, destination));
    // The gauge takes 1 to 100 as it is and anything else as 0, so the -5 of a position before the
    // start shows an empty gauge. The value is kept because showEvent() needs it again.
    m_gaugeUsed = percent >= 1 && percent <= 100 ? percent : 0;
    if (finalizing)
        m_remainingTime->clear();
    else if (remainingSeconds < 0)
        m_remainingTime->setText(tr("uknown time remaining"));
    else
        m_remainingTime->setText(tr("about %1 remaining...").arg(formatting::formatDuration(remainingSeconds)));
    showPage(PAGE_FILE_COPY);
    // After the page shows: a gauge that comes into view starts empty.
    showGaugeUsage();
}

void UiLockScreen::showGaugeUsage()
{
    // The two parts add up to 100: at 25 percent they are 25 and 75.
    m_gauge->setUsage(m_gaugeUsed, 100 - m_gaugeUsed);
}

// The gauge may have been filled while the screen was still hidden, so its value is set again once
// the base class has handled the event.
void UiLockScreen::showEvent(QShowEvent* event)
{
    BaseView::showEvent(event);
    showGaugeUsage();
}

void UiLockScreen::showPage(int page)
{
    // Each opening and each progress record passes here, so a close that is still waiting cannot
    // shut a screen that is in use again.
    m_closeTimer.stop();
    // The page value is used directly as the stack index, so the pages must stand in the stack at
    // the indexes of their enum values. An unknown value keeps the current page.
    if (page == PAGE_LOCKED || page == PAGE_FILE_COPY)
        m_form.pages->setCurrentIndex(page);
    updateTitle();
    updateSoftKeys();
}

void UiLockScreen::updateTitle()
{
    m_form.labelTitle->setText(getPage() == PAGE_FILE_COPY ? tr("USB Transfer") : tr("Communication"));
}

void UiLockScreen::updateSoftKeys()
{
    const bool copying = getPage() == PAGE_FILE_COPY;
    // SLOT() turns the method into a string, so the compiler does not notice when the slot is
    // renamed. On the locked page the key gets no text and no receiver.
    setSoftKey(Qt::Key_F1, m_form.buttonF1, copying ? tr("Cancel") : QString(), copying ? this : nullptr,
               copying ? SLOT(cancelFileCopyInProgress()) : nullptr);
    setSoftKey(Qt::Key_F2, m_form.buttonF2, QString(), nullptr, nullptr);
    setSoftKey(Qt::Key_F3, m_form.buttonF3, QString(), nullptr, nullptr);
    setSoftKey(Qt::Key_F4, m_form.buttonF4, QString(), nullptr, nullptr);
}

// Neither stops the copy nor closes the screen: it only raises the flag, which stays up until
// closeScreen() or the next opening from another mode.
void UiLockScreen::cancelFileCopyInProgress()
{
    m_cancelRequested = true;
}

void UiLockScreen::timeoutCloseScreen()
{
    m_closeTimer.start(CLOSE_DELAY_MS);
}

void UiLockScreen::closeScreen()
{
    m_cancelRequested = false;
    // A QTimer repeats unless it is made single shot, so without the stop the host could be asked
    // to close again and again.
    m_closeTimer.stop();
    host().closeUiLockScreen();
}

void UiLockScreen::changeEvent(QEvent* event)
{
    if (event->type() != QEvent::LanguageChange) {
        QWidget::changeEvent(event);
        return;
    }
    // Only texts that need no record can be set again here. The number of files, the destination
    // and the remaining time are not kept, so the labels built from them are emptied below.
    setLockedPageTexts();
    updateTitle();
    // The progress texts come back with the next record.
    m_form.labelLoggerStatus->clear();
    m_progressTitle->clear();
    m_progressText->clear();
    m_remainingTime->clear();
}

} // namespace nivra_ui
