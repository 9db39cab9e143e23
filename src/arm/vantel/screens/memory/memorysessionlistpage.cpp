/*
 * Lists the stored logging sessions, shows the times, description and size of the current one, and
 * starts its preview, removal or copy to USB. The session name ties the steps together: the list
 * keeps it under Qt::UserRole, currentSessionName() reads it back and StoredSession loads the
 * records by it. Removal is only requested here; while meltra works on it the list and the stored
 * records are left alone. The shared LoggingSessionBuffer triggers list updates through its signal
 * and also carries a previewed session to the logger view.
 */
#include "screens/memory/memorysessionlistpage.h"

#include "formatting/datetimeformatting.h"
#include "formatting/durationformatting.h"
#include "kova/kovastructures.h"
#include "nivra/logging.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "session/sessionconfig.h"
#include "session/sessionstructures.h"
#include "system/instrumentconfig.h"
#include "thread/lockguard.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "views/stovikrequests.h"
#include "views/viewhost.h"
#include "widgets/formwidgets.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QSize>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The rules by object name outrank those by type, so the title gets its 14px and the duration its
// grey band although the general rules match them too.
const char* const PAGE_STYLE_SHEET = "* { font-family: \"Tahoma\"; background-color: white; }\n"
                                     "QFrame { border: none; }\n"
                                     "QLabel { font-size: 12px; font-weight: bold; }\n"
                                     "#labelSessionListTitle { font-size: 14px; }\n"
                                     "#labelDurationInWords { padding: 2px; color: white; background-color: grey; }\n";

QString formText(const char* text)
{
    return QCoreApplication::translate("MemorySessionListPage", text);
}

// Whether the acquisition service's session is waiting to start or runs;
// its name as well, for the callers that spare it.
bool activeSession(QString* name = nullptr)
{
    // The tests below run on this private copy, so state and name belong to the same moment.
    session::LoggingSession active;
    copyActiveSession(active);
    // Filled even when the session is neither waiting nor running, so the name means something
    // only together with a true result.
    if (name)
        *name = active.getName();
    return active.isPendingOrActive() || active.isPending();
}

// A stored session's records read back for showing or previewing.
struct StoredSession
{
    // The defaults only give the records a defined start. Both callers use the fields only after
    // load() has returned true.
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dspConfig = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probeConfig = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrumentConfig = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    session::META_SESSION_DATA sessionMeta{};
    session::META_TREND_ENERGY trendMeta{};
    session::META_DEMAND_ENERGY demandMeta{};

    // With the energy metas only where a preview needs them.
    bool load(const QString& name, bool withEnergy)
    {
        // The list may be older than the storage, so a name that has since disappeared is turned
        // away before anything is opened.
        if (!session::FileDataStorage::sessionExists(name))
            return false;
        session::FileDataStorage storage;
        if (!storage.reopen(name, config, dspConfig, probeConfig, instrumentConfig))
            return false;
        bool ok = storage.read(sessionMeta);
        // Without withEnergy the two energy records stay zeroed, and trouble reading them can't
        // spoil the plain details.
        if (ok && withEnergy)
            ok = storage.read(trendMeta) && storage.read(demandMeta);
        // Reached after a failed read as well, so a storage that was reopened is closed on each
        // path.
        storage.close();
        return ok;
    }
};

} // namespace

// These pointers don't own the widgets, which go with their Qt parents. They are null until
// setupUi() has run.
struct MemorySessionListPage::Form
{
    QLabel* labelSessionListTitle = nullptr;
    SelectionList* listSessions = nullptr;
    QLabel* labelDurationInWords = nullptr;
    QLabel* labelStartTitle = nullptr;
    QLabel* labelStartDate = nullptr;
    QLabel* labelStartTime = nullptr;
    QLabel* labelEndTitle = nullptr;
    QLabel* labelEndDate = nullptr;
    QLabel* labelEndTime = nullptr;
    QLabel* labelDescription = nullptr;
    QLabel* labelSessionSize = nullptr;

    void setupUi(QWidget* page)
    {
        setUpPage(page, QStringLiteral("MemorySessionListPage"), QSize(506, 213), PAGE_STYLE_SHEET);

        auto* layout = new QHBoxLayout(page);
        layout->setObjectName(QStringLiteral("horizontalLayout"));
        layout->setSpacing(10);
        layout->setContentsMargins(10, 5, 10, 5);

        QFrame* frameSessions =
            storedItemsListFrame(page, QStringLiteral("frameSessions"), labelSessionListTitle,
                                 QStringLiteral("labelSessionListTitle"), listSessions, QStringLiteral("listSessions"));
        frameSessions->setFixedWidth(225);
        layout->addWidget(frameSessions);

        QFrame* details = namedFrame(page, QStringLiteral("frameSelectedSessionDetails"));
        auto* detailsLayout = new QVBoxLayout(details);
        detailsLayout->setSpacing(5);
        detailsLayout->setContentsMargins(0, 0, 0, 0);
        labelDurationInWords = namedLabel(details, QStringLiteral("labelDurationInWords"));
        labelDurationInWords->setAlignment(Qt::AlignCenter);

        QFrame* startEnd = namedFrame(details, QStringLiteral("frameStartEnd"));
        auto* startEndLayout = new QHBoxLayout(startEnd);
        startEndLayout->setSpacing(0);
        startEndLayout->setContentsMargins(0, 0, 0, 0);
        QFrame* frameStart =
            dateColumn(startEnd, QStringLiteral("Start"), labelStartTitle, labelStartDate, labelStartTime);
        QFrame* frameEnd = dateColumn(startEnd, QStringLiteral("End"), labelEndTitle, labelEndDate, labelEndTime);
        startEndLayout->addWidget(frameStart);
        // The stretch between the two columns pushes Start to the left edge and End to the right.
        startEndLayout->addStretch();
        startEndLayout->addWidget(frameEnd);

        labelDescription = namedLabel(details, QStringLiteral("labelDescription"));
        labelDescription->setWordWrap(true);
        labelSessionSize = namedLabel(details, QStringLiteral("labelSessionSize"));
        detailsLayout->addSpacing(5);
        detailsLayout->addWidget(labelDurationInWords);
        detailsLayout->addWidget(startEnd);
        detailsLayout->addWidget(labelDescription);
        // Takes the spare height, so the size label stays at the bottom however long the
        // description is.
        detailsLayout->addStretch(1);
        detailsLayout->addWidget(labelSessionSize);
        layout->addWidget(details, 1);
    }

    // The labels come back through references to the caller's pointers. With `which` as "Start"
    // the names are frameStart, labelStartTitle, labelStartDate and labelStartTime; a style rule
    // or lookup by name depends on this pattern.
    static QFrame* dateColumn(QWidget* parent, const QString& which, QLabel*& title, QLabel*& date, QLabel*& time)
    {
        QFrame* frame = namedFrame(parent, QStringLiteral("frame") + which);
        frame->setMinimumWidth(85);
        auto* column = new QVBoxLayout(frame);
        column->setSpacing(3);
        column->setContentsMargins(0, 0, 0, 0);
        title = namedLabel(frame, QStringLiteral("label%1Title").arg(which));
        date = namedLabel(frame, QStringLiteral("label%1Date").arg(which));
        time = namedLabel(frame, QStringLiteral("label%1Time").arg(which));
        column->addWidget(title);
        column->addWidget(date);
        column->addWidget(time);
        return frame;
    }

    // Only labels that show a session's values belong here, as clearDetails() empties them all.
    // The titles are left out because their texts must survive that. A new value label has to be
    // added, or it would keep the previous session's value.
    QList<QLabel*> details() const
    {
        return {labelDurationInWords, labelStartDate,   labelStartTime,  labelEndDate,
                labelEndTime,         labelDescription, labelSessionSize};
    }

    void retranslateUi()
    {
        labelSessionListTitle->setText(formText("Logging Sessions"));
        labelStartTitle->setText(formText("Start:"));
        labelEndTitle->setText(formText("End:"));
    }
};

MemorySessionListPage::MemorySessionListPage(ViewHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_form(new Form)
{
    // The form has to be built before its texts are set and its list is connected.
    m_form->setupUi(this);
    m_form->retranslateUi();
    connect(m_form->listSessions, &SelectionList::itemWasAcceptedByEnter, this,
            &MemorySessionListPage::previewSelectedSession);
    connect(m_form->listSessions, &QListWidget::currentItemChanged, this,
            &MemorySessionListPage::updateSessionListSelectionInfo);
    // Without a buffer the list is refreshed only by showEvent() and direct calls. The cast picks
    // the overload without a parameter, so the message that the signal carries is dropped.
    if (LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this,
                static_cast<void (MemorySessionListPage::*)()>(&MemorySessionListPage::updateSessionList));
}

// Defined here because deleting Form needs its full definition.
MemorySessionListPage::~MemorySessionListPage() = default;

bool MemorySessionListPage::hasSessions() const
{
    return m_form->listSessions->count() > 0;
}

QString MemorySessionListPage::currentSessionName(const QString& defaultName) const
{
    // With no current entry the default is returned; the methods below take an empty name to mean
    // that nothing is selected.
    const QListWidgetItem* item = m_form->listSessions->currentItem();
    return item ? item->data(Qt::UserRole).toString() : defaultName;
}

void MemorySessionListPage::updateSessionList()
{
    updateSessionList(false);
}

void MemorySessionListPage::updateSessionList(bool updateWhenNotVisible)
{
    SelectionList* list = m_form->listSessions;
    // Signals that arrive while the list is hidden are skipped without loss, because showEvent()
    // forces an update.
    if (!updateWhenNotVisible && !list->isVisible())
        return;
    // Half removed, the list would offer sessions that are going; it is
    // filled again once meltra reports the removal done.
    if (isRemovingSessions(m_host.meltraRequests()))
        return;
    // The name and the state are both taken before clear(), which removes the entries they come
    // from.
    const QString current = currentSessionName();
    const bool had = hasSessions();
    QList<QString> names;
    {
        session::FileDataStorage storage;
        storage.getSessionNames(names);
    }
    list->clear();
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, list);
        item->setData(Qt::UserRole, name);
    }
    reselectAndFocus(list, current);
    // The keys depend on whether there is any entry, not on how many: going from 3 sessions to 2
    // emits nothing, from 1 to 0 does.
    if (hasSessions() != had)
        emit softKeysChanged();
}

void MemorySessionListPage::clearDetails()
{
    for (QLabel* label : m_form->details())
        label->clear();
}

void MemorySessionListPage::updateSessionListSelectionInfo()
{
    const QString name = currentSessionName();
    StoredSession stored;
    // The order matters: storage is opened only for a real name and only while no removal runs. In
    // each of the three cases the labels are emptied, so values of the session shown before don't
    // remain.
    if (name.isEmpty() || isRemovingSessions(m_host.meltraRequests()) || !stored.load(name, false)) {
        clearDetails();
        return;
    }
    const session::META_SESSION_DATA& meta = stored.sessionMeta;
    m_form->labelDurationInWords->setText(formatting::formatDurationBetween(meta.start, meta.end));
    m_form->labelStartDate->setText(formatting::formatDate(meta.start));
    m_form->labelStartTime->setText(formatting::formatTime(meta.start));
    m_form->labelEndDate->setText(formatting::formatDate(meta.end));
    m_form->labelEndTime->setText(formatting::formatTime(meta.end));
    m_form->labelDescription->setText(stored.config.description);
    // This context includes the namespace, unlike the one in formText(), and a lookup under the
    // wrong one would leave the text untranslated. The division drops the remainder: 2047 bytes
    // are shown as 1kB.
    m_form->labelSessionSize->setText(QCoreApplication::translate("nivra_ui::MemorySessionListPage", "File size: %1kB")
                                          .arg(meta.storedByteCount / 1024u));
}

void MemorySessionListPage::previewSelectedSession()
{
    const QString name = currentSessionName();
    if (name.isEmpty() || isRemovingSessions(m_host.meltraRequests()))
        return;
    QString activeName;
    const bool busy = activeSession(&activeName);
    StoredSession stored;
    // While a session runs only that one can be seen, as the logger view
    // shows it anyway.
    const bool allowed = !busy || activeName == name;
    // A session that isn't allowed is not loaded at all. The energy records are asked for here
    // because the buffer takes them too.
    if (!allowed || !stored.load(name, true)) {
        m_host.execMessage(InfoMessageIds::MESSAGE_VIEW_ONLY_ACTIVE_LOGGING_SESSION_INFO);
        return;
    }
    LoggingSessionBuffer* buffer = nullptr;
    {
        // The lock covers both getting the buffer and filling it, so others that take the same
        // lock don't see the new name with old records.
        thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
        buffer = LoggingSessionBuffer::getInstance();
        if (buffer) {
            buffer->getData().setData(name, stored.config, stored.sessionMeta, stored.dspConfig, stored.probeConfig,
                                      stored.instrumentConfig, stored.trendMeta, stored.demandMeta);
            buffer->localChange = true;
            buffer->localChangeMessage = ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS;
        }
    }
    // Emitted after the guard is gone, since directly connected slots run inside this call and may
    // want the lock themselves. This page's own updateSessionList() is among the receivers.
    if (buffer)
        emit buffer->updated(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS);
    // Comes last, so the records are in place before the logger view is asked for.
    m_host.requestInstrumentMode(ViewHost::MODE_LOGGER_VIEW);
}

void MemorySessionListPage::deleteSelectedSession()
{
    const QString name = currentSessionName();
    QString activeName;
    // Only the waiting or running session itself is refused; others can be deleted meanwhile.
    if (activeSession(&activeName) && name == activeName) {
        m_host.execMessage(InfoMessageIds::MESSAGE_DELETE_ACTIVE_SESSION);
        return;
    }
    if (name.isEmpty())
        return;
    if (!m_host.execMessage(InfoMessageIds::MESSAGE_DELETE_LOGGING_SESSION))
        return;
    // A true answer means only that the removal was accepted. The entry is not taken out here: the
    // list is read again by a later update, once the removal is over.
    MeltraRequests* meltra = m_host.meltraRequests();
    if (!meltra || !meltra->removeSessions(QStringList{name}))
        NLOG_ERROR(nivra::loggers::MEMORY_SCREEN, "Failed to initiate selected session removal.");
}

void MemorySessionListPage::deleteAllSessions()
{
    QString keep;
    const bool active = activeSession(&keep);
    // activeSession() fills in a name even when nothing is active, and that one must not be
    // spared.
    if (!active)
        keep.clear();
    if (!m_host.execMessage(active ? InfoMessageIds::MESSAGE_DELETE_ALL_BUT_ACTIVE_LOGGING_SESSIONS
                                   : InfoMessageIds::MESSAGE_DELETE_ALL_LOGGING_SESSIONS))
        return;
    // The names are read after the question, so sessions stored while it was open are included,
    // whereas the one to spare was fixed before it.
    QList<QString> names;
    session::FileDataStorage storage;
    if (!storage.getSessionNames(names)) {
        NLOG_ERROR(nivra::loggers::MEMORY_SCREEN, "Failed to retrieve list of all sessions.");
        return;
    }
    // Exactly one name must go: with A, B and C stored and B active, A and C are left to remove.
    // Any other count means that the active session wasn't found as expected, and nothing is
    // removed at all.
    if (active && names.removeAll(keep) != 1) {
        NLOG_ERROR(nivra::loggers::MEMORY_SCREEN,
                   "Failed to remove " << keep << " from list of all sessions to be deleted.");
        return;
    }
    MeltraRequests* meltra = m_host.meltraRequests();
    if (!meltra || !meltra->removeSessions(QStringList(names)))
        NLOG_ERROR(nivra::loggers::MEMORY_SCREEN, "Failed to initiate removal fo all sessions.");
}

void MemorySessionListPage::copySelectedSessionToUsb()
{
    // The entry's text serves as the name here; updateSessionList() sets the text and the stored
    // data from the same string.
    const QListWidgetItem* item = m_form->listSessions->currentItem();
    if (!item)
        return;
    if (StovikRequests* stovik = m_host.stovikRequests())
        stovik->copySelectedSessions(QStringList{item->text()});
}

void MemorySessionListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Forced, to catch up with whatever changed while the page was hidden.
    updateSessionList(true);
}

void MemorySessionListPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        // The details were formatted for the previous language. They are emptied, not formatted
        // again, and return with the next call of updateSessionListSelectionInfo().
        clearDetails();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
