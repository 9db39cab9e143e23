/*
 * Runs the setup of a logging session as a stack of pages. m_session is the working copy; the edit
 * page holds a second copy with changes not yet accepted, and the option pages start from that
 * one. Soft keys and page signals lead to doScreenFlowAction(), which prepares the target page,
 * sets title and keys and switches the stack. Accepted options go back through the edit page and
 * acceptEdits() into m_session and out as a request. Pages other than the info page are made on
 * first use, so m_pageChildren may still hold plain widgets.
 */
#include "screens/loggersetup/loggersetupscreen.h"

#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "nivra/logging.h"
#include "page-widgets/sessioninfopage.h"
#include "screens/loggersetup/sessioncustomdurationpage.h"
#include "screens/loggersetup/sessiondatetimepage.h"
#include "screens/loggersetup/sessiondemandintervalpage.h"
#include "screens/loggersetup/sessiondurationpage.h"
#include "screens/loggersetup/sessioneditpage.h"
#include "screens/loggersetup/sessiontrendintervalpage.h"
#include "session/filedatastorage.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "views/pagenames.h"
#include "widgets/formwidgets.h"
#include "widgets/pageonfirstuse.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// A new setup of a session that ended takes the same intervals; one whose
// active session had none gets these.
constexpr int FALLBACK_TREND_INTERVAL = 60;
constexpr int FALLBACK_DEMAND_INTERVAL = 300;

// Ties each page number to the object names of its holder in the stack and of the child inside it.
// A page added to the enum needs a row here, or the static_assert below stops the build.
constexpr PageName PAGE_NAMES[] = {
    {LoggerSetupScreen::PAGE_SESSION_INFO, "pageSessionInfo", "widgetSessionInfo"},
    {LoggerSetupScreen::PAGE_SESSION_EDITOR, "pageSessionEditor", "widgetSessionEditor"},
    {LoggerSetupScreen::PAGE_DURATION, "pageDuration", "widgetDuration"},
    {LoggerSetupScreen::PAGE_CUSTOM_DURATION, "pageCustomDuration", "widgetCustomDuration"},
    {LoggerSetupScreen::PAGE_TREND_INTERVAL, "pageTrendInterval", "widgetTrendInterval"},
    {LoggerSetupScreen::PAGE_DEMAND_INTERVAL, "pageDemandInterval", "widgetDemandInterval"},
    {LoggerSetupScreen::PAGE_DATE_TIME_INTERVAL, "pageDateTimeInterval", "widgetDateTimeInterval"},
};
static_assert(namesEveryPageOnce(PAGE_NAMES, LoggerSetupScreen::PAGE_COUNT), "a page without its names");

const char* const SCREEN_STYLE_SHEET = "#labelTitle, #labelMidTitle { min-width: 140px; max-width: 140px; "
                                       "font-size: 14px; font-weight: bold; }\n"
                                       "#frameMain { background-color: white; }\n"
                                       "#frameBottom QPushButton { min-width: 100px; min-height: 35px; }\n";

// The names the instrument gives new sessions, as opposed to the user's;
// one given while no study was chosen (as after a factory reset) has no
// study's prefix.
bool isGeneratedName(const QString& name)
{
    // Matches ES or LS, one more character and exactly three digits, such as ES.012, or just a dot
    // and three digits, such as .012. A name like ES.12 or Pump house counts as the user's own.
    // Being static, the expression is built only once.
    static const QRegularExpression generated(QStringLiteral("^([EL]S.|\\.)\\d{3}$"));
    return generated.match(name).hasMatch();
}

// Returns a copy, so a caller can overwrite single fields, as createFromSession() does with the
// intervals, without touching the shared configuration.
kova::KOVA_DSP_CONFIG liveDspConfig()
{
    return model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
}

} // namespace

// Makes only the info page; the other pages start as plain widgets that hold their place until a
// getter makes the real one. The holders are added in page order, so a page's number is also its
// stack index. The first flow action comes last because it uses the labels, keys and info page set
// up before it.
LoggerSetupScreen::LoggerSetupScreen(ViewHost& host) : BaseView(host), m_infoPage(nullptr), m_pageChildren{}
{
    ViewFormLayout layout;
    layout.stackedPages = true;
    m_form.setupUi(this, QStringLiteral("LoggerSetupScreen"), QString::fromLatin1(SCREEN_STYLE_SHEET), layout);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_form.labelMidTitle->setAlignment(Qt::AlignCenter);
    for (int page = 0; page < PAGE_COUNT; ++page) {
        QWidget* holder = namedWidget(m_form.pages, QString::fromLatin1(pageName(PAGE_NAMES, page).holder));
        QWidget* child = nullptr;
        if (page == PAGE_SESSION_INFO) {
            m_infoPage = new SessionInfoPage(host, holder);
            // A session's measurement configuration is a page of the logger
            // view; this screen has none to show.
            m_infoPage->setConfigurationOffered(false);
            child = m_infoPage;
        } else {
            child = new QWidget(holder);
        }
        m_pageChildren[page] = holdPage(holder, child, QString::fromLatin1(pageName(PAGE_NAMES, page).child));
        m_form.pages->addWidget(holder);
    }
    initStatusBar();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);

    // Queued, so the action runs from the event loop once the key's own handling has returned, not
    // in the middle of it.
    connect(this, &BaseView::softKeyActionChosen, this, &LoggerSetupScreen::doScreenFlowAction, Qt::QueuedConnection);
    if (LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &LoggerSetupScreen::onSessionBufferUpdated,
                Qt::QueuedConnection);
    if (DspConfigBuffer* buffer = DspConfigBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &LoggerSetupScreen::onUpdatedDspConfiguration);
    connect(m_infoPage, &SessionInfoPage::sessionStartRequested, this, &LoggerSetupScreen::startNewSession,
            Qt::QueuedConnection);
    connect(m_infoPage, &SessionInfoPage::sessionStopRequested, this, &LoggerSetupScreen::stopActualSession,
            Qt::QueuedConnection);
    doScreenFlowAction(PAGE_SESSION_INFO);
}

LoggerSetupScreen::~LoggerSetupScreen() = default;

void LoggerSetupScreen::showInitialPage()
{
    doScreenFlowAction(PAGE_SESSION_INFO);
}

void LoggerSetupScreen::editSession()
{
    // The working copy may predate the session the user came from, or be
    // none at all when this screen is made for the edit (the logger view
    // of a session recording since before the GUI started).
    reloadFromActiveSession();
    doScreenFlowAction(PAGE_SESSION_EDITOR);
}

int LoggerSetupScreen::currentPageIndex() const
{
    const int index = m_form.pages->currentIndex();
    return index >= 0 && index < PAGE_COUNT ? index : PAGE_SESSION_INFO;
}

// Like the other page getters, makes its page when called for the first time. Code that only wants
// to refresh a page that already exists, such as updatePages(), therefore casts the entry of
// m_pageChildren instead of calling the getter.
SessionEditPage* LoggerSetupScreen::sessionEditPage()
{
    return wiredPageOnFirstUse<SessionEditPage>(
        m_pageChildren[PAGE_SESSION_EDITOR],
        [this](SessionEditPage* page) {
            // A page made now shows the working session at once.
            page->setSession(m_session);
        },
        host(), static_cast<SessionSetupHost&>(*this));
}

SessionDurationPage* LoggerSetupScreen::durationPage()
{
    return wiredPageOnFirstUse<SessionDurationPage>(
        m_pageChildren[PAGE_DURATION],
        [this](SessionDurationPage* page) {
            // Queued because acceptDuration() refills and leaves the very page that sends the
            // signal; the page's own handler has returned by then.
            connect(page, &SessionDurationPage::durationAccepted, this, &LoggerSetupScreen::acceptDuration,
                    Qt::QueuedConnection);
            connect(page, &SessionDurationPage::durationOptionModified, this,
                    &LoggerSetupScreen::onUpdatedDurationOption, Qt::QueuedConnection);
        },
        host());
}

SessionCustomDurationPage* LoggerSetupScreen::customDurationPage()
{
    return wiredPageOnFirstUse<SessionCustomDurationPage>(
        m_pageChildren[PAGE_CUSTOM_DURATION], [this](SessionCustomDurationPage* page) {
            connect(page, &SessionCustomDurationPage::customDurationAccepted, this,
                    &LoggerSetupScreen::acceptCustomDuration, Qt::QueuedConnection);
        });
}

SessionTrendIntervalPage* LoggerSetupScreen::trendIntervalPage()
{
    return wiredPageOnFirstUse<SessionTrendIntervalPage>(
        m_pageChildren[PAGE_TREND_INTERVAL],
        [this](SessionTrendIntervalPage* page) {
            connect(page, &SessionTrendIntervalPage::trendIntervalAccepted, this,
                    &LoggerSetupScreen::acceptTrendInterval, Qt::QueuedConnection);
        },
        host());
}

SessionDemandIntervalPage* LoggerSetupScreen::demandIntervalPage()
{
    return wiredPageOnFirstUse<SessionDemandIntervalPage>(
        m_pageChildren[PAGE_DEMAND_INTERVAL], [this](SessionDemandIntervalPage* page) {
            connect(page, &SessionDemandIntervalPage::demandIntervalAccepted, this,
                    &LoggerSetupScreen::acceptDemandInterval, Qt::QueuedConnection);
        });
}

SessionDateTimePage* LoggerSetupScreen::dateTimePage()
{
    return wiredPageOnFirstUse<SessionDateTimePage>(
        m_pageChildren[PAGE_DATE_TIME_INTERVAL],
        [this](SessionDateTimePage* page) {
            connect(page, &SessionDateTimePage::setStartEndAccepted, this, &LoggerSetupScreen::acceptStartEndDateTime,
                    Qt::QueuedConnection);
            connect(this, &BaseView::enterKeyPressed, page, &SessionDateTimePage::acceptDateTime);
            // A free start follows the clock as the status bar does.
            host().onStatusBarClockTick(page, [page] { page->refreshDateTimeEditor(); });
        },
        host(), static_cast<SessionSetupHost&>(*this));
}

// Makes the target page if the flow action has not done so already. The edit page, for one, has no
// case of its own in doScreenFlowAction(). The info page falls to the default, as the constructor
// made it.
void LoggerSetupScreen::ensurePage(int page)
{
    switch (page) {
    case PAGE_SESSION_EDITOR:
        sessionEditPage();
        break;
    case PAGE_DURATION:
        durationPage();
        break;
    case PAGE_CUSTOM_DURATION:
        customDurationPage();
        break;
    case PAGE_TREND_INTERVAL:
        trendIntervalPage();
        break;
    case PAGE_DEMAND_INTERVAL:
        demandIntervalPage();
        break;
    case PAGE_DATE_TIME_INTERVAL:
        dateTimePage();
        break;
    default:
        break;
    }
}

// Takes either a page number or an action. The switch fills or checks the pages concerned and
// turns an action into the page to show; the common end then sets title, keys and stack. A page
// number without a case, such as PAGE_SESSION_EDITOR, passes through as its own target. Calls can
// nest, as when a custom duration is accepted.
void LoggerSetupScreen::doScreenFlowAction(int action)
{
    int target = action;
    // The option pages start from the edit page's copy, which holds the
    // changes not yet sent.
    const auto edited = [this]() -> const session::LoggingSession& { return sessionEditPage()->session(); };
    const auto trend = [&edited]() { return int(edited().getDspConfig().trendInterval); };
    const auto demand = [&edited]() { return int(edited().getDspConfig().demandInterval); };
    switch (action) {
    // Refills the page from the edit page's timing, so choices made there but not accepted are
    // overwritten. ACTION_BACK_TO_DURATION shows the same page without refilling it, which is why
    // the custom duration and date pages return by that action.
    case PAGE_DURATION:
        if (SessionDurationPage* page = durationPage())
            page->setTiming(edited().getTiming(), trend(), demand());
        break;
    case PAGE_CUSTOM_DURATION:
        if (SessionCustomDurationPage* page = customDurationPage())
            page->setDuration(durationPage() ? durationPage()->getCustomDuration() : 0, trend(), demand());
        break;
    case PAGE_TREND_INTERVAL:
        if (SessionTrendIntervalPage* page = trendIntervalPage())
            page->setTiming(trend(), edited().getTiming(), demand());
        break;
    case PAGE_DEMAND_INTERVAL:
        if (SessionDemandIntervalPage* page = demandIntervalPage())
            page->selectDemandInterval(demand());
        break;
    case ACTION_ACCEPT_CUSTOM_DURATION: {
        SessionCustomDurationPage* page = customDurationPage();
        // Input that cannot be accepted ends the action before title, keys or page change, so the
        // user stays where the entry can be corrected.
        if (!page || !page->hasAcceptableInput())
            return;
        // This call already goes back to the duration page and then hands the value over. Setting
        // the target as well makes the common end run again after the hand-over, so the keys fit
        // the option the duration page has by then.
        acceptCustomDuration();
        target = PAGE_DURATION;
        break;
    }
    case ACTION_SET_START_END:
        if (SessionDateTimePage* page = dateTimePage()) {
            // The duration page comes first because its timing may hold choices that the edit page
            // has not received yet.
            const session::SessionTiming timing = durationPage() ? durationPage()->getTiming() : edited().getTiming();
            page->setPlannedTimes(timing.getPlannedDuration(), timing.isStartTimeSet(), timing.getPlannedStartTime(),
                                  timing.isEndTimeSet(), timing.getPlannedEndTime());
            page->setEditingStart(true);
            page->showStartEditor();
        }
        target = PAGE_DATE_TIME_INTERVAL;
        break;
    case ACTION_EDIT_START:
        if (SessionDateTimePage* page = dateTimePage()) {
            page->setEditingStart(true);
            page->showStartEditor();
        }
        target = PAGE_DATE_TIME_INTERVAL;
        break;
    case ACTION_EDIT_END:
        if (SessionDateTimePage* page = dateTimePage()) {
            page->setEditingStart(false);
            page->showEndEditor();
        }
        target = PAGE_DATE_TIME_INTERVAL;
        break;
    case ACTION_HOME:
        if (isExistingSession())
            host().requestInstrumentMode(ViewHost::MODE_LOGGER_VIEW);
        break;
    case ACTION_DETAILS:
        if (isExistingSession())
            host().requestInstrumentMode(ViewHost::MODE_LOGGER_VIEW_DETAILS);
        break;
    case ACTION_BACK_TO_DURATION:
        target = PAGE_DURATION;
        break;
    case NO_SOFT_KEY_ACTION:
        return;
    default:
        break;
    }
    updateTitle();
    // The keys are set from the target and not from currentPageIndex(), since the stack still
    // shows the old page at this point.
    setSoftKeysForPage(target);
    ensurePage(target);
    if (target >= 0 && target < PAGE_COUNT)
        m_form.pages->setCurrentIndex(target);
    update();
}

void LoggerSetupScreen::openOptionPage(OptionPage page)
{
    switch (page) {
    case OPTION_DURATION:
        doScreenFlowAction(PAGE_DURATION);
        break;
    case OPTION_TREND_INTERVAL:
        doScreenFlowAction(PAGE_TREND_INTERVAL);
        break;
    case OPTION_DEMAND_INTERVAL:
        doScreenFlowAction(PAGE_DEMAND_INTERVAL);
        break;
    }
}

void LoggerSetupScreen::refreshSoftKeys()
{
    setSoftKeysForPage(currentPageIndex());
}

// Starts from an empty row and sets only the keys the page needs; index 0 to 3 stands for F1 to
// F4. Pages are looked up by cast, so choosing the keys does not create one. The ampersand in the
// texts is doubled because a button takes a single one as the mark of a shortcut.
void LoggerSetupScreen::setSoftKeysForPage(int page)
{
    SoftKeyRow row;
    const auto key = [&row](int index, const QString& text, int action) { row.set(index, text, action); };
    const bool existing = isExistingSession();
    switch (page) {
    case PAGE_SESSION_INFO:
        if (existing)
            key(2, tr("Home", "LoggerSetupScreen"), ACTION_HOME);
        break;
    case PAGE_SESSION_EDITOR:
        key(3, tr("Done", "LoggerSetupScreen"), existing ? int(ACTION_DETAILS) : int(PAGE_SESSION_INFO));
        break;
    case PAGE_DURATION:
        key(0, tr("Cancel", "LoggerSetupScreen"), PAGE_SESSION_EDITOR);
        key(2, tr("Set Start\nDate && Time", "LoggerSetupScreen"), ACTION_SET_START_END);
        if (auto* duration = qobject_cast<SessionDurationPage*>(m_pageChildren[PAGE_DURATION]);
            duration && duration->isCustomDurationSelected())
            key(3, tr("Edit Custom\nDuration", "LoggerSetupScreen"), PAGE_CUSTOM_DURATION);
        break;
    case PAGE_CUSTOM_DURATION:
        key(0, tr("Cancel", "LoggerSetupScreen"), ACTION_BACK_TO_DURATION);
        key(3, tr("Done", "LoggerSetupScreen"), ACTION_ACCEPT_CUSTOM_DURATION);
        break;
    case PAGE_TREND_INTERVAL:
    case PAGE_DEMAND_INTERVAL:
        key(0, tr("Cancel", "LoggerSetupScreen"), PAGE_SESSION_EDITOR);
        break;
    case PAGE_DATE_TIME_INTERVAL: {
        key(0, tr("Cancel", "LoggerSetupScreen"), ACTION_BACK_TO_DURATION);
        auto* dates = qobject_cast<SessionDateTimePage*>(m_pageChildren[PAGE_DATE_TIME_INTERVAL]);
        // The third key moves between the two editors: with the start shown it offers the end, but
        // only once a start is set, and with the end shown it leads back to the start.
        if (dates && qobject_cast<SessionEditPage*>(m_pageChildren[PAGE_SESSION_EDITOR])) {
            if (!dates->isEditingStart())
                key(2, tr("Back", "LoggerSetupScreen"), ACTION_EDIT_START);
            else if (dates->isStartSet())
                key(2, tr("Set End\nDate && Time", "LoggerSetupScreen"), ACTION_EDIT_END);
        }
        break;
    }
    default:
        break;
    }
    showSoftKeys(row, {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3, m_form.buttonF4});
}

// True for a session that waits or runs, and also for one whose name is found in storage. The
// answer decides title and keys, and whether acceptEdits() modifies a session or sends a setup.
// Storage is asked last, so it is not consulted when the state already gives the answer.
bool LoggerSetupScreen::isExistingSession() const
{
    return m_session.isPending() || m_session.isPendingOrActive() ||
           session::FileDataStorage::sessionExists(m_session.getName());
}

void LoggerSetupScreen::updateTitle()
{
    const bool existing = isExistingSession();
    m_form.labelTitle->setText(
        QStringLiteral("%1: %2").arg(QStringLiteral("Logger"), existing ? tr("Details") : tr("Setup")));
    // A setup shows the topology the instrument is set to now. An existing session shows its own,
    // read from the active session.
    kova::KOVA_DSP_CONFIG config = liveDspConfig();
    if (existing) {
        session::LoggingSession active;
        copyActiveSession(active);
        config = active.getDspConfig();
    }
    setTextWhenDifferent(m_form.labelMidTitle, nivra_system::topologyText(config.topology));
}

// Passes m_session to the info page and to those other pages that are already made. This includes
// the edit page, whose copy is replaced, so changes worth keeping have to be in m_session
// beforehand, as acceptEdits() sees to.
void LoggerSetupScreen::updatePages()
{
    m_infoPage->setSession(m_session);
    const int trend = int(m_session.getDspConfig().trendInterval);
    const int demand = int(m_session.getDspConfig().demandInterval);
    if (auto* duration = qobject_cast<SessionDurationPage*>(m_pageChildren[PAGE_DURATION]))
        duration->setTiming(m_session.getTiming(), trend, demand);
    if (auto* intervals = qobject_cast<SessionTrendIntervalPage*>(m_pageChildren[PAGE_TREND_INTERVAL]))
        intervals->setTiming(trend, m_session.getTiming(), demand);
    if (auto* demands = qobject_cast<SessionDemandIntervalPage*>(m_pageChildren[PAGE_DEMAND_INTERVAL]))
        demands->selectDemandInterval(demand);
    if (auto* edit = qobject_cast<SessionEditPage*>(m_pageChildren[PAGE_SESSION_EDITOR]))
        edit->setSession(m_session);
}

// Takes the prefix from the study type, which therefore has to be set before the call. When no
// name is free the old one stays, possibly empty, and hasName() then keeps the session from being
// sent or started.
void LoggerSetupScreen::giveGeneratedName()
{
    QString name;
    const QString prefix = nivra_system::studyTypeShortText(m_session.getStudyType());
    if (session::FileDataStorage::generateSessionName(prefix, name))
        m_session.setName(name);
    else
        NLOG_WARN(nivra::loggers::VANTEL, "No free session name with the prefix " << prefix << ".");
}

void LoggerSetupScreen::sendSessionConfig()
{
    if (!hasName())
        return;
    MeltraRequests* meltra = host().meltraRequests();
    if (!meltra || !meltra->setSessionConfig(m_session))
        NLOG_ERROR(nivra::loggers::VANTEL, "Could not send a request to store the session.");
}

// Models a new setup on the active session and sends it. The working copy is left as it is only if
// its name is the user's own, differs from the active one, is not in storage and the active
// session is not done. Beside an unfinished LS.004, a setup named Pump house that is not in
// storage is kept, while one named LS.005 is made again.
void LoggerSetupScreen::createFromSession()
{
    session::LoggingSession active;
    copyActiveSession(active);
    const QString ownName = m_session.getName();
    // A generated name is made again from the study and the name counter
    // as they are now: either may have changed since, as a factory reset
    // changes both.
    const bool rebuild = ownName.isEmpty() || isGeneratedName(ownName) || ownName == active.getName() ||
                         session::FileDataStorage::sessionExists(ownName) ||
                         active.getState() == session::SESSION_STATE_DONE;
    if (rebuild) {
        const QString activeName = active.getName();
        m_session.reset();

        kova::KOVA_DSP_CONFIG config = liveDspConfig();
        const kova::KOVA_DSP_CONFIG& previous = active.getDspConfig();
        // The trend interval alone decides: at 0 both fallbacks apply, 60 and 300, otherwise both
        // previous values do, so the two intervals come from the same source.
        if (previous.trendInterval == 0) {
            config.trendInterval = FALLBACK_TREND_INTERVAL;
            config.demandInterval = FALLBACK_DEMAND_INTERVAL;
        } else {
            config.trendInterval = previous.trendInterval;
            config.demandInterval = previous.demandInterval;
        }
        m_session.setDspConfig(config);

        // The timing plans with the intervals just chosen, also where the
        // active session had none.
        session::SessionTiming timing(active.getTiming());
        timing.setIntervals(int(config.trendInterval), int(config.demandInterval));
        const bool ended = active.isNotIdle() && !active.isPendingOrActive();
        // A fixed start that still lies ahead is kept, and so is the start of a session that is
        // waiting or running.
        if (timing.isStartTimeSet() && ended && !timing.isStartInFuture()) {
            // The fixed start has passed: the new session starts now and
            // runs as long as the old one was planned to.
            timing.setDurationOption(active.getDurationOption(), active.getPlannedDuration());
        }
        m_session.setTiming(timing);
        m_session.alignStartTime();
        m_session.setStudyType(liveDspConfig().studyType);

        // Only a name the user chose and that is not in storage yet is taken over. A generated one
        // such as LS.004 gives way to a new one, whose prefix follows the study type set just
        // above.
        if (activeName.isEmpty() || session::FileDataStorage::sessionExists(activeName) || isGeneratedName(activeName))
            giveGeneratedName();
        else
            m_session.setName(activeName);
        m_session.setEnergyCost(active.getEnergyCost());
        if (!active.isPendingOrActive())
            m_session.setDescription(active.getDescription());
        sendSessionConfig();
    }
    updatePages();
}

void LoggerSetupScreen::onSessionBufferUpdated(ipc::IPC_MSG id)
{
    if (id == ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED || id == ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS)
        reloadFromActiveSession();
}

// Replaces the whole working copy with the active session, including changes not yet sent. When
// that session has no name, a generated one is tried so that the setup can be sent.
void LoggerSetupScreen::reloadFromActiveSession()
{
    copyActiveSession(m_session);
    if (m_session.getName().isEmpty())
        giveGeneratedName();
    updatePages();
}

// Follows the live configuration as long as the session does not exist yet. The two intervals are
// kept, since they are chosen on this screen, and the rest is taken over. A new study also swaps
// the prefix of the name: with the prefixes ES. and LS., ES.007 becomes LS.007.
void LoggerSetupScreen::onUpdatedDspConfiguration()
{
    updateTitle();
    if (isExistingSession())
        return;
    const uint16_t oldStudy = m_session.getStudyType();
    kova::KOVA_DSP_CONFIG config = liveDspConfig();
    config.trendInterval = m_session.getDspConfig().trendInterval;
    config.demandInterval = m_session.getDspConfig().demandInterval;
    m_session.setDspConfig(config);
    const uint16_t newStudy = m_session.getStudyType();
    const QString oldPrefix = nivra_system::studyTypeShortText(oldStudy);
    // An empty old prefix is ruled out because every name starts with it, and the new prefix would
    // then be put in front of the user's own names.
    if (newStudy != oldStudy && !oldPrefix.isEmpty() && m_session.getName().startsWith(oldPrefix, Qt::CaseSensitive))
        m_session.setName(nivra_system::studyTypeShortText(newStudy) + m_session.getName().mid(oldPrefix.size()));
}

// Completes the working session before it goes out. The live configuration comes first, because
// the study type in it decides whether demand is recorded. The duration is fitted after the
// intervals are settled, and the start is aligned after that. Starting a session fits it to the
// free space; accepting an edit does so only when the duration has no end.
void LoggerSetupScreen::copyParametersToSession(bool fitToFreeSpace)
{
    onUpdatedDspConfiguration();
    m_session.setInstrumentConfig(
        model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG));
    if (m_session.isLoadStudy()) {
        // A load study records no demand.
        kova::KOVA_DSP_CONFIG config = m_session.getDspConfig();
        config.demandInterval = 0;
        m_session.setDspConfig(config);
    }
    if (fitToFreeSpace || m_session.getDurationOption() == session::DURATION_OPTION_NO_END)
        m_session.adjustDurationToFreeSpace();
    m_session.alignStartTime();
    m_session.setProbeConfig(model::BufferTable::snapshot<ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG));
}

// Moves the edit page's copy into m_session, if that page exists and was changed, and sends it.
// For an existing session only name, description and energy cost go out; a setup is completed and
// sent whole. isExistingSession() is asked after the copy, so it judges the edited session. The
// pages are refreshed in either case.
void LoggerSetupScreen::acceptEdits()
{
    auto* edit = qobject_cast<SessionEditPage*>(m_pageChildren[PAGE_SESSION_EDITOR]);
    if (edit && edit->isModified()) {
        m_session.copyFrom(edit->session());
        MeltraRequests* meltra = host().meltraRequests();
        if (isExistingSession()) {
            session::SESSION_MODIFICATION_DATA data;
            data.name = m_session.getName();
            data.description = m_session.getDescription();
            data.energyCost = m_session.getEnergyCost();
            if (!meltra || !meltra->modifySessionFields(data))
                NLOG_ERROR(nivra::loggers::VANTEL, "Could not send a request to modify the session.");
        } else {
            copyParametersToSession(false);
            sendSessionConfig();
        }
    }
    updatePages();
}

bool LoggerSetupScreen::hasName() const
{
    // A session without a name has no directory to record into.
    if (!m_session.getName().isEmpty())
        return true;
    NLOG_ERROR(nivra::loggers::VANTEL, "The session has no name; nothing is sent.");
    return false;
}

// Completes the working session, fitted to the free space, and asks for the start. The logger view
// is opened only when the request went out; otherwise the user stays here with refreshed pages.
void LoggerSetupScreen::startNewSession()
{
    if (!hasName()) {
        updatePages();
        return;
    }
    copyParametersToSession(true);
    MeltraRequests* meltra = host().meltraRequests();
    if (meltra && meltra->startLoggingSession(m_session)) {
        host().requestInstrumentMode(ViewHost::MODE_LOGGER_VIEW);
        return;
    }
    NLOG_ERROR(nivra::loggers::VANTEL, "Could not send a request to start the session.");
    // No answer will refill the info page; its start key must work again.
    updatePages();
}

void LoggerSetupScreen::stopActualSession()
{
    session::LoggingSession active;
    copyActiveSession(active);
    // The state comes from a copy of the active session just taken, not from the working copy. It
    // is tested first, so the user is asked only when there is something to stop.
    if (active.isPendingOrActive() && host().execMessage(InfoMessageIds::MESSAGE_STOPPING_ACTIVE_SESSION)) {
        MeltraRequests* meltra = host().meltraRequests();
        if (meltra && meltra->stopLoggingSession(QStringLiteral("STOP button pressed")))
            return;
        NLOG_ERROR(nivra::loggers::VANTEL, "Could not send a request to stop the session.");
    }
    // Nothing went out, so no answer will refill the info page: a stop the
    // user cancelled must not leave its key dead.
    updatePages();
}

// Sends timing and trend interval through the edit page, so that they join its other changes. Both
// are read before acceptEdits(), which refills the duration page from m_session.
void LoggerSetupScreen::acceptDuration()
{
    SessionDurationPage* duration = durationPage();
    SessionEditPage* edit = sessionEditPage();
    if (!duration || !edit)
        return;
    edit->setTiming(duration->getTiming());
    // A longer averaging interval the user took to make the duration fit.
    edit->setTrendInterval(duration->getTrendInterval());
    acceptEdits();
    doScreenFlowAction(PAGE_SESSION_EDITOR);
}

void LoggerSetupScreen::acceptTrendInterval()
{
    SessionTrendIntervalPage* intervals = trendIntervalPage();
    SessionEditPage* edit = sessionEditPage();
    if (!intervals || !edit)
        return;
    edit->setTrendInterval(intervals->getTrendInterval());
    acceptEdits();
    doScreenFlowAction(PAGE_SESSION_EDITOR);
}

void LoggerSetupScreen::acceptDemandInterval()
{
    SessionDemandIntervalPage* demands = demandIntervalPage();
    SessionEditPage* edit = sessionEditPage();
    if (!demands || !edit)
        return;
    edit->setDemandInterval(demands->getDemandInterval());
    acceptEdits();
    doScreenFlowAction(PAGE_SESSION_EDITOR);
}

// Runs from the page's signal as well as from its soft key. The way back does not refill the
// duration page, and the value handed over afterwards stays there until acceptDuration() takes it.
void LoggerSetupScreen::acceptCustomDuration()
{
    // The duration reaches the session only when its page is accepted.
    doScreenFlowAction(ACTION_BACK_TO_DURATION);
    SessionCustomDurationPage* custom = customDurationPage();
    if (SessionDurationPage* duration = durationPage(); duration && custom)
        duration->setCustomDuration(custom->getDuration());
}

// Start and end also wait on the duration page. Cancel there drops them, because opening
// PAGE_DURATION again refills the page from the edit page.
void LoggerSetupScreen::acceptStartEndDateTime()
{
    doScreenFlowAction(ACTION_BACK_TO_DURATION);
    SessionDateTimePage* dates = dateTimePage();
    if (SessionDurationPage* duration = durationPage(); duration && dates)
        duration->setStartAndEnd(dates->getStart(), dates->getEnd());
}

// The chosen option decides whether F4 offers to edit the custom duration.
void LoggerSetupScreen::onUpdatedDurationOption()
{
    refreshSoftKeys();
}

void LoggerSetupScreen::changeEvent(QEvent* event)
{
    // Title and soft keys come back translated with the next flow action.
    if (event->type() == QEvent::LanguageChange) {
        m_form.labelLoggerStatus->setText(QString());
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
