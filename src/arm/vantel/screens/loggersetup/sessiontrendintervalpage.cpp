/*
 * Lets the user pick the averaging interval of a session and shows what each choice does to memory
 * use and duration. The list's current row is the only record of the choice; getTrendInterval()
 * reads it, and the estimates are worked out from it together with the timing and demand interval
 * given to setTiming(). Moving through the list redraws the estimate, and Enter runs
 * acceptTrendInterval(), which may ask for confirmation before it emits trendIntervalAccepted().
 * Showing the page refills the list, so the selection has to be carried across.
 */
#include "screens/loggersetup/sessiontrendintervalpage.h"

#include "formatting/durationformatting.h"
#include "screens/loggersetup/sessionoptionitems.h"
#include "views/infomessageids.h"
#include "views/viewhost.h"
#include "widgets/formwidgets.h"
#include "widgets/memorygauge.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// In seconds, in the order of the list rows. The first entry is also the one selected when a
// requested interval is not in the table.
constexpr int INTERVALS[] = {1, 5, 10, 30, 60, 300, 600, 900, 1800};
// Stands in while no row is current, as between fillList() and selectInterval(). It is itself one
// of INTERVALS, so estimates made at that moment use an interval the list offers.
constexpr int UNSELECTED_INTERVAL = 60;

// The selectors with a hash match object names set in setupUi() and addSessionEstimate(); renaming
// a widget there drops its rule here. Equal minimum and maximum widths fix the list at 235 pixels
// and leave the rest to the estimate.
const char* const PAGE_STYLE_SHEET = "* {\n    background-color: #dadee0;\n}\n\n"
                                     "QLabel {\n    font-size: 14px;\n    font-weight: normal;\n}\n\n"
                                     "#frameIntervalList {\n    min-width: 235px;\n    max-width: 235px;\n}\n\n"
                                     "#labelMemoryUsedTitle {\n    font-size: 12px;\n    font-weight: bold;\n}\n\n"
                                     "#labelMemoryAvailableValue {\n    font-size: 12px;\n}\n\n"
                                     "#labelDurationValue {\n    font-weight: bold;\n}\n\n"
                                     "#widgetMemoryGauge {\n    min-height: 37px;\n}\n";

QString formText(const char* text)
{
    // The context is spelled out, so translations of these texts must be filed under exactly this
    // name.
    return QCoreApplication::translate("SessionTrendIntervalPage", text);
}

} // namespace

// Only points to the widgets, which belong to the page's widget tree; setupUi() must run before
// any of them is used.
struct SessionTrendIntervalPage::Form
{
    QLabel* labelIntervalTitle = nullptr;
    SelectionList* listIntervals = nullptr;
    QLabel* labelMemoryUsedTitle = nullptr;
    MemoryGauge* widgetMemoryGauge = nullptr;
    QLabel* labelMemoryAvailableValue = nullptr;
    QLabel* labelDurationTitle = nullptr;
    QLabel* labelDurationValue = nullptr;

    void setupUi(QWidget* page)
    {
        QHBoxLayout* layout =
            setUpPageForm(page, QStringLiteral("SessionTrendIntervalPage"), QSize(480, 213), PAGE_STYLE_SHEET);

        QFrame* listFrame =
            titledListFrame(page, QStringLiteral("frameIntervalList"), labelIntervalTitle,
                            QStringLiteral("labelIntervalTitle"), listIntervals, QStringLiteral("listIntervals"));

        QFrame* infoFrame = namedFrame(page, QStringLiteral("frameIntervalInfo"));
        infoFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* info = new QVBoxLayout(infoFrame);
        const SessionEstimateParts estimate = addSessionEstimate(infoFrame, info, QStringLiteral("labelDurationTitle"),
                                                                 QStringLiteral("labelDurationValue"));
        labelMemoryUsedTitle = estimate.memoryUsedTitle;
        widgetMemoryGauge = estimate.gauge;
        labelMemoryAvailableValue = estimate.memoryAvailable;
        labelDurationTitle = estimate.title;
        labelDurationValue = estimate.value;

        layout->addWidget(listFrame);
        layout->addWidget(infoFrame);
    }
};

SessionTrendIntervalPage::SessionTrendIntervalPage(ViewHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_form(std::make_unique<Form>()), m_demandInterval(300)
{
    registerSessionOptionTypes();
    m_form->setupUi(this);
    retranslate();
    // Filled before the signals are connected, so building the list does not trigger an estimate.
    fillList();
    connect(m_form->listIntervals, &QListWidget::currentItemChanged, this,
            &SessionTrendIntervalPage::updateMemoryEstimation);
    connect(m_form->listIntervals, &SelectionList::itemWasAcceptedByEnter, this,
            &SessionTrendIntervalPage::acceptTrendInterval);
}

SessionTrendIntervalPage::~SessionTrendIntervalPage() = default;

void SessionTrendIntervalPage::retranslate()
{
    m_form->labelIntervalTitle->setText(formText("Calculate Average every:"));
    m_form->labelMemoryUsedTitle->setText(formText("Memory Used"));
    m_form->labelDurationTitle->setText(formText("Duration:"));
    m_form->labelMemoryAvailableValue->clear();
    m_form->labelDurationValue->clear();
}

void SessionTrendIntervalPage::fillList()
{
    // A session that runs as long as memory lasts has no duration to
    // recommend an interval for.
    const bool marked = m_timing.getDurationOption() != session::DURATION_OPTION_NO_END;
    // The recommendation depends on the planned duration alone. It only adds a suffix to the text;
    // the item's stored value stays the plain number of seconds.
    const int recommended = session::getRecommendedTrendInterval(m_timing.getPlannedDuration());
    // Clearing also drops the current row, and adding items does not bring one back, so a caller
    // that needs the selection must restore it.
    m_form->listIntervals->clear();
    for (const int seconds : INTERVALS) {
        QString text = formatting::formatDuration(seconds);
        if (marked && seconds == recommended)
            text += QStringLiteral(" (%1)").arg(tr("recommended"));
        m_form->listIntervals->addItem(newOptionItem<session::TREND_OPTION>(text, seconds));
    }
}

// Also gives the list the focus. An interval that is not listed, such as 120, selects the first
// row and then reads back as 1.
void SessionTrendIntervalPage::selectInterval(int seconds)
{
    selectOptionItem<session::TREND_OPTION>(m_form->listIntervals, seconds);
}

int SessionTrendIntervalPage::getTrendInterval() const
{
    return currentOption<session::TREND_OPTION>(m_form->listIntervals, UNSELECTED_INTERVAL);
}

// Uses the interval passed in and m_demandInterval, not the intervals held in m_timing, so a
// choice can be tried out before it is accepted.
qint64 SessionTrendIntervalPage::plannedSeconds(int interval) const
{
    return session::durationOptionSeconds(m_timing.getDurationOption(), interval, m_demandInterval,
                                          m_timing.getPlannedDuration());
}

// The interval counts twice: it goes into the length of the session and into the space needed for
// that length.
size_t SessionTrendIntervalPage::requiredBytes(int interval) const
{
    return sessionSpaceRequired(plannedSeconds(interval), interval, m_demandInterval);
}

QString SessionTrendIntervalPage::durationText(int interval) const
{
    return formatting::formatSessionDuration(unsigned(m_timing.getDurationOption()), interval, m_demandInterval,
                                             m_timing.getPlannedDuration());
}

void SessionTrendIntervalPage::setTiming(int trendInterval, const session::SessionTiming& timing, int demandInterval)
{
    // Changing the row runs updateMemoryEstimation() while the earlier timing is still in place,
    // which is why the duration is written again at the end. The gauge and the recommended mark
    // follow in showEvent().
    selectInterval(trendInterval);
    m_timing = timing;
    m_demandInterval = demandInterval;
    m_form->labelDurationValue->setText(durationText(getTrendInterval()));
}

void SessionTrendIntervalPage::updateMemoryEstimation()
{
    const int interval = getTrendInterval();
    // The warn flag depends on the duration option alone, not on whether the session fits: one
    // without an end is meant to run until memory is used up.
    showSessionEstimate(m_form->widgetMemoryGauge, m_form->labelMemoryAvailableValue, requiredBytes(interval),
                        m_timing.getDurationOption() != session::DURATION_OPTION_NO_END, tr("available"));
    m_form->labelDurationValue->setText(durationText(interval));
}

void SessionTrendIntervalPage::acceptTrendInterval()
{
    const size_t available = sessionSpaceAvailable();
    const int interval = getTrendInterval();
    // An exact fit asks as well: with 1000 bytes available, 999 pass and 1000 bring up the
    // message. Unreadable storage reports 0 and so always asks, while a session without an end
    // skips the test.
    if (m_timing.getDurationOption() != session::DURATION_OPTION_NO_END && requiredBytes(interval) >= available) {
        // The order matters, as the message receives these by position: planned duration, chosen
        // interval, then the duration that would fit with it.
        const QStringList arguments = {
            durationText(interval),
            formatting::formatInterval(interval, false),
            formatting::formatDuration(m_timing.getDurationThatFits(interval, m_demandInterval)),
        };
        // Declining leaves the page as it was and emits nothing, so another interval can be
        // picked.
        if (!m_host.execMessage(InfoMessageIds::MESSAGE_SESSION_CONFIG_SELECTED_AVERAGE_INTERVAL_TOO_SHORT, arguments))
            return;
    }
    emit trendIntervalAccepted();
}

void SessionTrendIntervalPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Saved before the refill, after which no row is current; a selected 300 would otherwise read
    // back as 60.
    const int interval = getTrendInterval();
    updateMemoryEstimation();
    // Refilled so that the recommended mark follows the current timing.
    const QSignalBlocker quiet(m_form->listIntervals);
    // With the list's signals blocked, neither the refill nor the reselection runs the estimate
    // again; it was already drawn above for the same interval.
    fillList();
    selectInterval(interval);
    update();
}

void SessionTrendIntervalPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        fillList();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
