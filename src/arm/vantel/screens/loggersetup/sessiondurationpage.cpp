/*
 * Offers the durations of a logging session and shows, for the highlighted one, the memory it
 * takes and, if the start is fixed, when it starts and ends. The stored timing holds the session
 * as it was handed in, while the list holds the choice; getTiming joins the two. setTiming,
 * setCustomDuration and setStartAndEnd each change the timing and then make the list follow it.
 * Enter runs acceptDuration, which emits durationAccepted if the session fits the memory or the
 * user agrees to another trend interval.
 */
#include "screens/loggersetup/sessiondurationpage.h"

#include "formatting/datetimeformatting.h"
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
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The selectors are the object names passed along in setupUi, so both have to change together.
const char* const PAGE_STYLE_SHEET = "* {\n    background-color: #dadee0;\n}\n\n"
                                     "QLabel {\n    font-size: 14px;\n    font-weight: normal;\n}\n\n"
                                     "#frameDurationList {\n    min-width: 235px;\n    max-width: 235px;\n}\n\n"
                                     "#labelMemoryUsedTitle, #labelStartTitle, #labelEndTitle {\n"
                                     "    font-size: 12px;\n    font-weight: bold;\n}\n\n"
                                     "#labelStartTitle, #labelEndTitle {\n    max-width: 60px;\n}\n\n"
                                     "#labelMemoryAvailableValue {\n    font-size: 12px;\n}\n\n"
                                     "#labelCalculateAverageValue {\n    font-weight: bold;\n}\n\n"
                                     "#widgetMemoryGauge {\n    min-height: 37px;\n}\n";

// The list leaves out four weeks: 30 days stands in its place.
const int LISTED_OPTIONS[] = {
    session::DURATION_OPTION_NO_END,     session::DURATION_OPTION_CUSTOM,  session::DURATION_OPTION_10_MINUTES,
    session::DURATION_OPTION_30_MINUTES, session::DURATION_OPTION_1_HOUR,  session::DURATION_OPTION_1_DAY,
    session::DURATION_OPTION_1_WEEK,     session::DURATION_OPTION_30_DAYS, session::DURATION_OPTION_12_WEEKS,
};

QString formText(const char* text)
{
    return QCoreApplication::translate("SessionDurationPage", text);
}

QVBoxLayout* columnOf(QWidget* frame, int spacing)
{
    auto* column = new QVBoxLayout(frame);
    column->setSpacing(spacing);
    return column;
}

// Builds one line of title and value and hands both labels back through the reference parameters.
// The caller still has to put the frame into a layout. The value keeps its placeholder text until
// updateDurationDetails writes it.
QFrame* rowFrame(QWidget* parent, const char* name, QLabel*& title, const char* titleName, QLabel*& value,
                 const char* valueName)
{
    QFrame* frame = namedFrame(parent, QString::fromLatin1(name), FrameLook::RAISED_PANEL);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    title = namedLabel(frame, QString::fromLatin1(titleName));
    value = namedLabel(frame, QString::fromLatin1(valueName), QStringLiteral("TextLabel"));
    row->addWidget(title);
    row->addWidget(value);
    return frame;
}

} // namespace

// Only points at the widgets, which belong to their Qt parents. The pointers are null until
// setupUi has run.
struct SessionDurationPage::Form
{
    QLabel* labelDurationTitle = nullptr;
    SelectionList* listDurations = nullptr;
    QLabel* labelMemoryUsedTitle = nullptr;
    MemoryGauge* widgetMemoryGauge = nullptr;
    QLabel* labelMemoryAvailableValue = nullptr;
    QLabel* labelCalculateAverageTitle = nullptr;
    QLabel* labelCalculateAverageValue = nullptr;
    QLabel* labelStartTitle = nullptr;
    QLabel* labelStartValue = nullptr;
    QLabel* labelEndTitle = nullptr;
    QLabel* labelEndValue = nullptr;

    void setupUi(QWidget* page)
    {
        QHBoxLayout* layout =
            setUpPageForm(page, QStringLiteral("SessionDurationPage"), QSize(480, 229), PAGE_STYLE_SHEET);

        QFrame* listFrame =
            titledListFrame(page, QStringLiteral("frameDurationList"), labelDurationTitle,
                            QStringLiteral("labelDurationTitle"), listDurations, QStringLiteral("listDurations"));
        listFrame->layout()->setObjectName(QStringLiteral("verticalLayout_2"));

        QFrame* infoFrame = namedFrame(page, QStringLiteral("frameDurationInfo"));
        infoFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* info = columnOf(infoFrame, 6);
        info->setObjectName(QStringLiteral("verticalLayout"));
        // The helper creates the gauge and its labels and returns the pointers, which are copied
        // into the Form because the rest of the page reaches its widgets only there.
        const SessionEstimateParts estimate =
            addSessionEstimate(infoFrame, info, QStringLiteral("labelCalculateAverageTitle"),
                               QStringLiteral("labelCalculateAverageValue"));
        labelMemoryUsedTitle = estimate.memoryUsedTitle;
        widgetMemoryGauge = estimate.gauge;
        labelMemoryAvailableValue = estimate.memoryAvailable;
        labelCalculateAverageTitle = estimate.title;
        labelCalculateAverageValue = estimate.value;
        QFrame* start = rowFrame(infoFrame, "frameDurationStart", labelStartTitle, "labelStartTitle", labelStartValue,
                                 "labelStartValue");
        QFrame* end =
            rowFrame(infoFrame, "frameDurationEnd", labelEndTitle, "labelEndTitle", labelEndValue, "labelEndValue");
        info->addWidget(start);
        info->addWidget(end);
        // Takes up the spare height, so that the lines above stay together at the top.
        info->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        layout->addWidget(listFrame);
        layout->addWidget(infoFrame);
    }
};

// The intervals and the custom duration (172800 s, or 2 days) need values from the start, because
// fillList already builds the item texts from them. setTiming later brings in the session's own.
SessionDurationPage::SessionDurationPage(ViewHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_form(std::make_unique<Form>())
    , m_trendInterval(60)
    , m_demandInterval(300)
    , m_customDuration(172800)
{
    registerSessionOptionTypes();
    m_form->setupUi(this);
    retranslate();
    fillList();
    // Queued, so that the details are worked out once the running code is done. setTiming, for
    // one, selects the option before it stores the new intervals, and an immediate update would
    // still use the old ones.
    connect(m_form->listDurations, &QListWidget::currentItemChanged, this, &SessionDurationPage::updateDurationDetails,
            Qt::QueuedConnection);
    connect(m_form->listDurations, &SelectionList::itemWasAcceptedByEnter, this, &SessionDurationPage::acceptDuration);
    // Not queued like the update above: the signal goes out during the change itself, also when
    // the code and not the user moves the selection.
    connect(m_form->listDurations, &QListWidget::currentItemChanged, this,
            &SessionDurationPage::durationOptionModified);
}

SessionDurationPage::~SessionDurationPage() = default;

void SessionDurationPage::retranslate()
{
    m_form->labelDurationTitle->setText(formText("Duration:"));
    m_form->labelMemoryUsedTitle->setText(formText("Memory Used"));
    m_form->labelMemoryAvailableValue->clear();
    m_form->labelCalculateAverageTitle->setText(formText("Calculate average:"));
    m_form->labelCalculateAverageValue->clear();
    m_form->labelStartTitle->setText(formText("Start:"));
    m_form->labelEndTitle->setText(formText("End:"));
}

// Builds the texts from the current intervals and custom duration, so those must be stored first.
// The option is kept in the item, and the other methods find entries by it and not by row or text.
void SessionDurationPage::fillList()
{
    m_form->listDurations->clear();
    for (const int option : LISTED_OPTIONS) {
        m_form->listDurations->addItem(newOptionItem<session::DURATION_OPTION>(
            formatting::formatSessionDuration(unsigned(option), m_trendInterval, m_demandInterval, m_customDuration),
            option));
    }
}

void SessionDurationPage::selectOption(int option)
{
    selectOptionItem<session::DURATION_OPTION>(m_form->listDurations, option);
}

// One week is the answer when no item is current.
int SessionDurationPage::selectedOption() const
{
    return currentOption<session::DURATION_OPTION>(m_form->listDurations, int(session::DURATION_OPTION_1_WEEK));
}

// Asks the item directly, so a list without a current item counts as not custom.
bool SessionDurationPage::isCustomDurationSelected() const
{
    const QListWidgetItem* item = m_form->listDurations->currentItem();
    return item && optionOfItem<session::DURATION_OPTION>(item) == session::DURATION_OPTION_CUSTOM;
}

// Changes the text in place, since a refill with fillList would lose the current item. An option
// that the list leaves out, such as four weeks, changes nothing.
void SessionDurationPage::updateItemText(int option)
{
    for (int index = 0; index < m_form->listDurations->count(); ++index) {
        QListWidgetItem* item = m_form->listDurations->item(index);
        if (optionOfItem<session::DURATION_OPTION>(item) == option) {
            item->setData(Qt::DisplayRole, formatting::formatSessionDuration(unsigned(option), m_trendInterval,
                                                                             m_demandInterval, m_customDuration));
            return;
        }
    }
}

// Applies the highlighted option to a copy, so asking does not alter the stored timing, and moving
// through the list has no effect on it.
session::SessionTiming SessionDurationPage::getTiming() const
{
    session::SessionTiming timing(m_timing);
    timing.changeDuration(selectedOption(), m_customDuration);
    return timing;
}

void SessionDurationPage::setTiming(const session::SessionTiming& timing, int trendInterval, int demandInterval)
{
    m_timing = timing;
    selectOption(timing.getDurationOption());
    // With another option the former custom duration stays, so the custom entry goes on offering
    // it.
    if (timing.getDurationOption() == session::DURATION_OPTION_CUSTOM)
        m_customDuration = timing.getPlannedDuration();
    m_trendInterval = trendInterval;
    m_demandInterval = demandInterval;
    // These texts are built from the members, so they are renewed only after the intervals and the
    // custom duration are stored. The other entries keep the text that fillList gave them.
    updateItemText(session::DURATION_OPTION_CUSTOM);
    updateItemText(session::DURATION_OPTION_NO_END);
    m_form->labelCalculateAverageValue->setText(formatting::formatInterval(m_trendInterval, false));
}

// The timing takes the duration first, and the option it then reports is the one selected in the
// list.
void SessionDurationPage::setCustomDuration(int seconds)
{
    m_timing.setCustomDuration(seconds);
    selectOption(m_timing.getDurationOption());
    m_customDuration = seconds;
    updateItemText(session::DURATION_OPTION_CUSTOM);
    // Called directly because a new length does not change the current item when the custom entry
    // is already highlighted, and then no signal would bring the update.
    updateDurationDetails();
}

// Takes pairs of a flag and a time, as the date and time page returns them, and converts the times
// to UTC for the timing. The timing decides which option results, so the selection and the custom
// duration are read back from it.
void SessionDurationPage::setStartAndEnd(QPair<bool, QDateTime> start, QPair<bool, QDateTime> end)
{
    session::OptionalTime fixedStart;
    fixedStart.given = start.first;
    fixedStart.time = start.second.toUTC();
    session::OptionalTime fixedEnd;
    fixedEnd.given = end.first;
    fixedEnd.time = end.second.toUTC();
    m_timing.applyStartAndEnd(fixedStart, fixedEnd);
    selectOption(m_timing.getDurationOption());
    if (m_timing.getDurationOption() == session::DURATION_OPTION_CUSTOM)
        m_customDuration = m_timing.getPlannedDuration();
    updateItemText(session::DURATION_OPTION_CUSTOM);
    // A new start can leave the option as it was, so the start and end lines cannot wait for a
    // change of selection.
    updateDurationDetails();
}

// Works from the highlighted option and not from the duration in the stored timing, so the user
// sees what an entry would mean before accepting it.
void SessionDurationPage::updateDurationDetails()
{
    const int option = selectedOption();
    const qint64 seconds = session::durationOptionSeconds(option, m_trendInterval, m_demandInterval, m_customDuration);
    showSessionEstimate(m_form->widgetMemoryGauge, m_form->labelMemoryAvailableValue,
                        sessionSpaceRequired(seconds, m_trendInterval, m_demandInterval),
                        option != session::DURATION_OPTION_NO_END, tr("available"));

    const bool startSet = m_timing.isStartTimeSet();
    for (QLabel* label :
         {m_form->labelStartTitle, m_form->labelStartValue, m_form->labelEndTitle, m_form->labelEndValue})
        setVisibleWhenDifferent(label, startSet);
    // The end is the start plus the highlighted duration: a start at 10:00 with one hour (3600 s)
    // shows 11:00. With a free start there is no time to count from, and the lines stay hidden.
    if (startSet) {
        const QDateTime start = m_timing.getPlannedStartTime();
        m_form->labelStartValue->setText(formatting::formatDateTimeShort(start));
        m_form->labelEndValue->setText(formatting::formatDateTimeShort(start.addSecs(seconds)));
    }
    update();
}

void SessionDurationPage::acceptDuration()
{
    const size_t available = sessionSpaceAvailable();
    const session::SessionTiming timing = getTiming();
    const qint64 planned = timing.getPlannedDuration();
    // The need must be below the free space; one that equals it exactly already leads to the
    // message.
    if (sessionSpaceRequired(planned, m_trendInterval, m_demandInterval) < available) {
        emit durationAccepted();
        return;
    }
    // Found from the planned duration and the demand interval, which both stay as chosen; only the
    // trend interval gives way.
    const int proposal = session::getTrendIntervalForDuration(planned, m_demandInterval);
    const QStringList arguments = {
        formatting::formatSessionDuration(unsigned(timing.getDurationOption()), m_trendInterval, m_demandInterval,
                                          int(planned)),
        formatting::formatInterval(m_trendInterval, false),
        formatting::formatInterval(proposal, false),
    };
    // Without consent nothing changes and no signal goes out, so the user can pick another
    // duration.
    if (!m_host.execMessage(InfoMessageIds::MESSAGE_SESSION_CONFIG_SELECTED_DURATION_TOO_LONG, arguments))
        return;
    // Stored before the signal, so that its receivers already find the agreed interval.
    m_trendInterval = proposal;
    emit durationAccepted();
}

void SessionDurationPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // setTiming does not refresh the details itself, and selecting the option that is already
    // current sends no signal, so they are brought up to date when the page appears.
    updateDurationDetails();
}

void SessionDurationPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The entries' texts were made in the former language, so the list is built again.
        fillList();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
