/*
 * Shows the details of a logging session beside two large buttons and turns a press into a request
 * to the host or a signal. setSession fills the labels and then has updateStartButton set up the
 * upper button for the session's state: it starts logging while idle and opens the configuration
 * afterwards. A press on start runs startChecksPass, which may refuse with messages, before
 * sessionStartRequested goes out. m_requestPending blocks a second start or stop request until
 * updateStartButton runs again.
 */
#include "page-widgets/sessioninfopage.h"

#include "formatting/datetimeformatting.h"
#include "formatting/durationformatting.h"
#include "formatting/valueformatting.h"
#include "model/buffers/buffertable.h"
#include "session/loggingsession.h"
#include "session/sessionclock.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/viewhost.h"
#include "widgets/elidedlabel.h"
#include "widgets/formwidgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// Titles are picked by the end of their object name, so a titleName in ROWS must end in Title to
// match this rule.
const char* const PAGE_STYLE_SHEET = "* {\n    font-family: \"Tahoma\";\n    background-color: white;\n}\n\n"
                                     "QLabel {\n    font-size: 14px;\n}\n\n"
                                     "#frameSessionDetailsLabels QLabel[objectName$=\"Title\"] {\n"
                                     "    font-weight: normal;\n}\n\n"
                                     "#frameBigButtons QPushButton {\n    font-size: 12px;\n    font-weight: bold;\n"
                                     "    color: white;\n    border: none;\n}\n";

// QT_TRANSLATE_NOOP just marks the text for the translation files; updateStartButton translates it
// with tr(). The two leading line breaks push the words into the lower half of the button.
const char* const START_TEXT = QT_TRANSLATE_NOOP("nivra_ui::SessionInfoPage", "\n\nStart\nLogging");
const char* const CONFIGURATION_TEXT = QT_TRANSLATE_NOOP("nivra_ui::SessionInfoPage", "\n\nView\nConfiguration");

const char* const START_STYLE =
    "#buttonStartStopLogging {background-image: url(:/images/large-buttons/start_logging_static_btn_97px_x_97px);}"
    "#buttonStartStopLogging:pressed {background-image: "
    "url(:/images/large-buttons/start_logging_push_btn_97px_x_97px);}";
const char* const CONFIGURATION_STYLE =
    "#buttonStartStopLogging {background-image: url(:/images/large-buttons/change_config_static_btn_97px_x_97px);}"
    "#buttonStartStopLogging:pressed {background-image: "
    "url(:/images/large-buttons/change_config_push_btn_97px_x_97px);}";
const char* const EDIT_STYLE =
    "#buttonEditSetup {background-image: url(:/images/large-buttons/edit_static_btn_97px_x_97px);}"
    "#buttonEditSetup:pressed {background-image: url(:/images/large-buttons/edit_push_btn_97px_x_97px);}";

QString formText(const char* text)
{
    return QCoreApplication::translate("SessionInfoPage", text);
}

} // namespace

// Holds the widgets and builds the detail rows from the ROWS table. A row is known by its index:
// labelName() to labelDescription() and the rows 3 and 4 that setSession shows or hides go by
// position, so a row added or moved needs those numbers changed too.
struct SessionInfoPage::Form
{
    struct Row
    {
        const char* frame;
        const char* titleName;
        const char* title;
        const char* value;
    };
    static constexpr int ROW_COUNT = 6;
    static constexpr Row ROWS[ROW_COUNT] = {
        {"frameSessionName", "labelNameTitle", QT_TRANSLATE_NOOP("SessionInfoPage", "Name:"), "labelName"},
        {"frameSessionDuration", "labelDurationTitle", QT_TRANSLATE_NOOP("SessionInfoPage", "Duration:"),
         "labelDuration"},
        {"frameSessionInterval", "labelIntervalTitle", QT_TRANSLATE_NOOP("SessionInfoPage", "Calculate Average:"),
         "labelInterval"},
        {"frameSessionSync", "labelSyncToDemandTitle", QT_TRANSLATE_NOOP("SessionInfoPage", "Demand Interval:"),
         "labelSyncToDemand"},
        {"frameSessionEnergyCost", "labelEnergyCostTitle", QT_TRANSLATE_NOOP("SessionInfoPage", "Energy Cost:"),
         "labelEnergyCost"},
        {"frameSessionDescription", "labelDescriptionTitle", QT_TRANSLATE_NOOP("SessionInfoPage", "Description:"),
         "labelDescription"},
    };

    QLabel* titles[ROW_COUNT] = {};
    QLabel* values[ROW_COUNT] = {};
    QPushButton* buttonStartStopLogging = nullptr;
    QPushButton* buttonEditSetup = nullptr;

    QLabel* labelName() const { return values[0]; }
    QLabel* labelDuration() const { return values[1]; }
    QLabel* labelInterval() const { return values[2]; }
    QLabel* labelSyncToDemand() const { return values[3]; }
    QLabel* labelEnergyCost() const { return values[4]; }
    QLabel* labelDescription() const { return values[5]; }

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("SessionInfoPage"));
        page->resize(480, 213);
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));
        page->setFont(QFont(QStringLiteral("Tahoma")));

        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        QFrame* details = namedFrame(page, QStringLiteral("frameSessionDetailsLabels"));
        auto* rows = new QVBoxLayout(details);
        rows->setContentsMargins(8, 6, 4, 4);
        rows->setSpacing(2);
        QFont bold(QStringLiteral("Tahoma"));
        bold.setBold(true);
        for (int row = 0; row < ROW_COUNT; ++row) {
            QFrame* frame = namedFrame(details, QString::fromLatin1(ROWS[row].frame));
            auto* rowLayout = new QHBoxLayout(frame);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(6);
            titles[row] = namedLabel(frame, QString::fromLatin1(ROWS[row].titleName));
            titles[row]->setAlignment(Qt::AlignRight | Qt::AlignTop);
            titles[row]->setFixedWidth(130);
            // A name of the full 31 characters is wider than the row: it
            // ends in "…" as in the memory's list, rather than being cut off
            // at the buttons.
            if (row == 0) {
                values[row] = new ElidedLabel(frame);
                values[row]->setObjectName(QString::fromLatin1(ROWS[row].value));
            } else {
                values[row] = namedLabel(frame, QString::fromLatin1(ROWS[row].value));
            }
            values[row]->setFont(bold);
            values[row]->setStyleSheet(QStringLiteral("font-weight: bold;"));
            values[row]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            rowLayout->addWidget(titles[row]);
            rowLayout->addWidget(values[row], 1);
            // The last row alone has a stretch factor, so the description gets the spare height
            // and can wrap over several lines.
            rows->addWidget(frame, row == ROW_COUNT - 1 ? 1 : 0);
        }
        labelDescription()->setWordWrap(true);
        layout->addWidget(details, 1);

        QFrame* buttons = namedFrame(page, QStringLiteral("frameBigButtons"));
        // 97 px of button plus the margin of 5 on both sides. In height two buttons, the gap of 4
        // and the margins take 208 of the page's 213 px.
        buttons->setFixedWidth(107);
        auto* buttonLayout = new QVBoxLayout(buttons);
        buttonLayout->setContentsMargins(5, 5, 5, 5);
        buttonLayout->setSpacing(4);
        buttonStartStopLogging = bigButton(buttons, "buttonStartStopLogging");
        // Where the start button is not offered, the edit button stays put.
        QSizePolicy keepPlace = buttonStartStopLogging->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        buttonStartStopLogging->setSizePolicy(keepPlace);
        buttonStartStopLogging->setStyleSheet(QString::fromLatin1(START_STYLE));
        buttonEditSetup = bigButton(buttons, "buttonEditSetup");
        buttonEditSetup->setStyleSheet(QString::fromLatin1(EDIT_STYLE));
        buttonLayout->addWidget(buttonStartStopLogging);
        buttonLayout->addWidget(buttonEditSetup);
        buttonLayout->addStretch(1);
        layout->addWidget(buttons);
    }

    // The fixed size is the one in the image names, so a picture of that size fills the button
    // exactly. With NoFocus a press leaves the keyboard focus where it was.
    static QPushButton* bigButton(QWidget* parent, const char* name)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(97, 97);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    }

    void retranslateUi()
    {
        for (int row = 0; row < ROW_COUNT; ++row)
            titles[row]->setText(formText(ROWS[row].title));
        buttonStartStopLogging->setText(formText("\n\nStart\nLogging"));
        buttonEditSetup->setText(formText("\n\nEdit\nSetup"));
    }
};

// The edit button is connected once; the upper button has no receiver until setSession has given a
// state, since updateStartButton wires it.
SessionInfoPage::SessionInfoPage(ViewHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_form(new Form), m_requestPending(false), m_configurationOffered(true)
{
    m_form->setupUi(this);
    m_form->retranslateUi();
    connect(m_form->buttonEditSetup, &QPushButton::released, this, &SessionInfoPage::requestSessionEdit);
}

SessionInfoPage::~SessionInfoPage() = default;

// Copies the session's data into the labels and keeps no reference to s, so a later change to the
// session shows after another call.
void SessionInfoPage::setSession(const session::LoggingSession& s)
{
    setTextWhenDifferent(m_form->labelName(), s.getName());
    const session::SessionTiming& timing = s.getTiming();
    QString duration;
    // Three forms, tested in this order: a session that is neither idle, pending nor active shows
    // its actual duration, even if it had a start time; one with a start time shows the planned
    // period; otherwise the duration option decides.
    if (s.isNotIdle() && !s.isPendingOrActive())
        duration = formatting::formatDuration(s.getActualDuration());
    else if (timing.isStartTimeSet())
        duration = formatting::formatSessionPeriod(timing.getPlannedStartTime(), timing.getPlannedEndTime(),
                                                   timing.getPlannedDuration());
    else
        duration = formatting::formatSessionDuration(timing.getDurationOption(), timing.getTrendInterval(),
                                                     timing.getDemandInterval(), timing.getPlannedDuration());
    setTextWhenDifferent(m_form->labelDuration(), duration);
    setTextWhenDifferent(m_form->labelInterval(), formatting::formatInterval(timing.getTrendInterval(), false));
    setTextWhenDifferent(m_form->labelSyncToDemand(), formatting::formatInterval(timing.getDemandInterval(), false));
    const nivra_system::INSTRUMENT_CONFIG instrument =
        model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    setTextWhenDifferent(m_form->labelEnergyCost(),
                         formatting::formatTariff(s.getEnergyCost(), nivra_system::currencySymbol(instrument)));
    setTextWhenDifferent(m_form->labelDescription(), s.getDescription());
    // A load study has no demand and no energy to price.
    const bool energyRows = !s.isLoadStudy();
    // Rows 3 and 4 are Demand Interval and Energy Cost in ROWS.
    for (int row : {3, 4}) {
        setVisibleWhenDifferent(m_form->titles[row], energyRows);
        setVisibleWhenDifferent(m_form->values[row], energyRows);
    }
    updateStartButton(s.getState());
}

// Rewires the upper button for the state. The old connections go first: without that, repeated
// calls would stack them and one press would run the handler several times. A state that is
// neither idle nor between pending and done leaves the button's look as it was, but without a
// receiver.
void SessionInfoPage::updateStartButton(int state)
{
    QPushButton* button = m_form->buttonStartStopLogging;
    disconnect(button, &QPushButton::released, nullptr, nullptr);
    // Until the acquisition service answers a start or stop sent from here,
    // the button must not send another.
    const bool connectable = !isSessionChangeUnanswered();
    if (state == session::SESSION_STATE_IDLE) {
        setVisibleWhenDifferent(button, true);
        button->setEnabled(true);
        setTextWhenDifferent(button, tr(START_TEXT));
        setStyleSheetWhenDifferent(button, QString::fromLatin1(START_STYLE));
        // Queued, so the handler runs from the event loop after the button has finished its
        // release; the start handler can wait in a message, and a refresh may rewire the button
        // meanwhile.
        if (connectable)
            connect(button, &QPushButton::released, this, &SessionInfoPage::requestSessionStart, Qt::QueuedConnection);
    } else if (state >= session::SESSION_STATE_PENDING && state <= session::SESSION_STATE_DONE) {
        setVisibleWhenDifferent(button, m_configurationOffered);
        button->setEnabled(true);
        setTextWhenDifferent(button, tr(CONFIGURATION_TEXT));
        setStyleSheetWhenDifferent(button, QString::fromLatin1(CONFIGURATION_STYLE));
        if (connectable)
            connect(button, &QPushButton::released, this, &SessionInfoPage::requestMeasurementConfiguration,
                    Qt::QueuedConnection);
    }
    // Lets the next request through. While a change is still unanswered the button has no
    // receiver, so clearing the flag does not let a second press out.
    m_requestPending = false;
}

// Just stores the flag; the button follows at the next updateStartButton, so set this before
// setSession. The start button of an idle session ignores it.
void SessionInfoPage::setConfigurationOffered(bool offered)
{
    m_configurationOffered = offered;
}

// Checks a copy of the active session, not the texts on the page, and tells the user what is
// wrong. A lack of room is settled before the length is compared, as the last question would
// otherwise offer a duration below 1. Nothing in the session is changed here: a yes to the shorter
// duration merely lets the start go on.
bool SessionInfoPage::startChecksPass()
{
    session::LoggingSession active;
    copyActiveSession(active);
    const session::SessionTiming& timing = active.getTiming();
    const qint64 planned = active.getPlannedDuration();
    const qint64 trend = timing.getTrendInterval();
    const qint64 demand = timing.getDemandInterval();
    const qint64 fits = timing.getDurationThatFits(int(trend), int(demand));

    // A start time that has passed refuses the start whatever else the
    // user is told or answers below; the other checks still run so that
    // every problem shows at once.
    bool refused = false;
    // A start time equal to now already counts as passed.
    if (timing.isStartTimeSet() && session::currentUtc() >= timing.getPlannedStartTime()) {
        m_host.execMessage(InfoMessageIds::MESSAGE_SESSION_CONFIG_START_TIME_ELAPSED,
                           {formatting::formatDateTimeShort(timing.getPlannedStartTime())});
        refused = true;
    }
    if (fits < 1) {
        m_host.execMessage(InfoMessageIds::MESSAGE_DISK_FULL_SESSION_NOT_STARTED);
        return false;
    }
    // The plan must cover at least one interval of both kinds: 600 against a trend of 900 is
    // refused, 900 against 900 passes.
    if (planned < trend || planned < demand) {
        m_host.execMessage(
            InfoMessageIds::MESSAGE_SESSION_CONFIG_DURATION_TOO_SHORT,
            {formatting::formatSessionDuration(timing.getDurationOption(), int(trend), int(demand), int(planned)),
             formatting::formatInterval(int(trend), false), formatting::formatInterval(int(demand), false)});
        return false;
    }
    // A session without end has no planned length to hold to, so it skips the question. With 5000
    // planned and 3000 that fit the user is asked; a plan of 3000 passes silently. A yes does not
    // undo the refusal for a start time that has passed.
    if (timing.getDurationOption() != session::DURATION_OPTION_NO_END && planned > fits) {
        const bool shorter =
            m_host.execMessage(InfoMessageIds::MESSAGE_SESSION_CONFIG_DURATION_TOO_LONG,
                               {formatting::formatDuration(int(planned)), formatting::formatDuration(int(fits))});
        if (!shorter)
            refused = true;
    }
    return !refused;
}

// The flag is set after the checks, so a refused start can be tried again at once, and before the
// signal, so a receiver that calls setSession directly clears it without having it set again
// afterwards.
void SessionInfoPage::requestSessionStart()
{
    if (m_requestPending || !startChecksPass())
        return;
    m_requestPending = true;
    emit sessionStartRequested();
}

// Shares the flag with the start, so either request blocks the other until the next refresh.
void SessionInfoPage::requestSessionStop()
{
    if (m_requestPending)
        return;
    m_requestPending = true;
    emit sessionStopRequested();
}

void SessionInfoPage::requestSessionEdit()
{
    m_host.requestInstrumentMode(ViewHost::MODE_LOGGER_SETUP_EDIT);
}

void SessionInfoPage::requestMeasurementConfiguration()
{
    emit measurementConfigurationRequested();
}

void SessionInfoPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
