/*
 * Shows a logging session's settings as six rows of title button and value label, and edits them
 * on a private copy of the session. The event filter turns touches on a label into focus and a
 * click for its button, whose slot either opens a keyboard from here or asks the setup host for an
 * option page. Keyboard edits end in takeChange(), which marks the copy modified, redraws and
 * tells the host; the setters for timing and intervals mark and redraw without calling the host.
 * Redrawing goes through updateLabels(), which finishes by settling which rows are enabled,
 * visible and focused.
 */
#include "screens/loggersetup/sessioneditpage.h"

#include "formatting/datetimeformatting.h"
#include "formatting/durationformatting.h"
#include "formatting/valueformatting.h"
#include "keyboard/keyboardview.h"
#include "keyboard/numerickeyboardview.h"
#include "model/buffers/buffertable.h"
#include "screens/loggersetup/sessionsetuphost.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/screenof.h"
#include "views/viewhost.h"
#include "widgets/formwidgets.h"
#include "widgets/hiddenwidget.h"
#include "widgets/selectionbutton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// Qt style sheets write the namespace separator as two dashes, so the selector has to follow any
// change to the namespace or the class name of SelectionButton.
const char* const PAGE_STYLE_SHEET =
    "* {\n    font-family: \"Tahoma\";\n    background-color: white;\n}\n\n"
    "nivra_ui--SelectionButton {\n    font-size: 14px;\n    font-weight: normal;\n    color: black;\n"
    "    background-color: white;\n    border: none;\n    outline: none;\n    text-align: right;\n"
    "    min-height: 23px;\n}\n\n"
    "QLabel {\n    font-size: 14px;\n    font-weight: bold;\n}\n";

// Set on a value label, not on its button; normalizeOption() takes it off again by putting
// NORMAL_STYLE in its place.
const char* const HIGHLIGHT_STYLE = "* {background: solid #ffc20f;image: "
                                    "url(:/images/vertical-arrows-black-on-orange.png);image-position: right;}";
const char* const NORMAL_STYLE = "* {background: none;}";

// Both lengths are handed to the keyboard as its limit; the page does not measure the text again
// before storing it.
constexpr int NAME_MAX_LENGTH = 31;
constexpr int DESCRIPTION_MAX_LENGTH = 127;
constexpr float ENERGY_COST_MIN = 0.0f;
constexpr float ENERGY_COST_MAX = 1000.0f;

// Each value is at once the index into ROWS, the form's two arrays and the constructor's table of
// slots, and the row in the grid. Reordering or adding a row means changing ROWS and that slot
// table in the same way.
enum Row { ROW_NAME, ROW_DURATION, ROW_INTERVAL, ROW_DEMAND, ROW_ENERGY_COST, ROW_DESCRIPTION, ROW_COUNT };

struct RowNames
{
    const char* button;
    // Kept untranslated and only marked for extraction; retranslateUi() looks it up under the same
    // "SessionEditPage" context, so the two context names must stay equal.
    const char* text;
    const char* label;
};

const RowNames ROWS[ROW_COUNT] = {
    {"buttonName", QT_TRANSLATE_NOOP("SessionEditPage", "Name:"), "labelName"},
    {"buttonDuration", QT_TRANSLATE_NOOP("SessionEditPage", "Duration:"), "labelDuration"},
    {"buttonInterval", QT_TRANSLATE_NOOP("SessionEditPage", "Calculate Average:"), "labelInterval"},
    {"buttonSyncToDemand", QT_TRANSLATE_NOOP("SessionEditPage", "Demand Interval:"), "labelSyncToDemand"},
    {"buttonEnergyCost", QT_TRANSLATE_NOOP("SessionEditPage", "Energy Cost:"), "labelEnergyCost"},
    {"buttonDescription", QT_TRANSLATE_NOOP("SessionEditPage", "Description:"), "labelDescription"},
};

} // namespace

// Holds plain pointers to widgets that their Qt parents own. The arrays are null until setupUi()
// has run, so retranslateUi() and the event filter depend on it having been called first.
struct SessionEditPage::Form
{
    SelectionButton* buttons[ROW_COUNT] = {};
    QLabel* labels[ROW_COUNT] = {};

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("SessionEditPage"));
        page->resize(480, 213);
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));
        page->setFont(QFont(QStringLiteral("Tahoma")));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        QFrame* options = namedFrame(page, QStringLiteral("frameSessionOptions"));
        layout->addWidget(options);
        auto* grid = new QGridLayout(options);
        grid->setContentsMargins(4, 6, 8, 4);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(2);
        grid->setColumnStretch(1, 1);
        // Builds the rows in enum order. The value labels are children of the options frame in
        // each case, while the description's button sits in a frame of its own so that a stretch
        // below can push it to the top.
        for (int row = 0; row < ROW_COUNT; ++row) {
            QWidget* parent = options;
            QFrame* description = nullptr;
            if (row == ROW_DESCRIPTION) {
                // The description's title stays at the top of its tall row.
                description = namedFrame(options, QStringLiteral("frameDescription"));
                auto* column = new QVBoxLayout(description);
                column->setContentsMargins(0, 0, 0, 0);
                parent = description;
            }
            auto* button = new SelectionButton(parent);
            button->setObjectName(QString::fromLatin1(ROWS[row].button));
            button->setFocusPolicy(Qt::StrongFocus);
            button->setMinimumHeight(23);
            buttons[row] = button;
            labels[row] = namedLabel(options, QString::fromLatin1(ROWS[row].label));
            labels[row]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (description) {
                description->layout()->addWidget(button);
                static_cast<QVBoxLayout*>(description->layout())->addStretch(1);
                grid->addWidget(description, row, 0);
                // Replaces the centred alignment set above, so that a wrapped description starts
                // level with its title.
                labels[row]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                labels[row]->setWordWrap(true);
            } else {
                grid->addWidget(button, row, 0);
            }
            grid->addWidget(labels[row], row, 1);
        }
        // The description row takes the spare height, which leaves the other rows at their compact
        // size.
        grid->setRowStretch(ROW_DESCRIPTION, 1);
        grid->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding), ROW_COUNT, 0);
    }

    void retranslateUi()
    {
        for (int row = 0; row < ROW_COUNT; ++row)
            buttons[row]->setText(QCoreApplication::translate("SessionEditPage", ROWS[row].text));
    }
};

SessionEditPage::SessionEditPage(ViewHost& host, SessionSetupHost& setup, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_setup(setup)
    , m_form(new Form)
    , m_gainingFocus(nullptr)
    , m_losingFocus(nullptr)
    , m_highlighted(nullptr)
    , m_session(new session::LoggingSession)
    , m_modified(false)
{
    // The widgets must exist before their texts are set, and before the loop below connects them
    // and installs the filters.
    m_form->setupUi(this);
    m_form->retranslateUi();
    // One mapper per direction of focus: each button is mapped to its own label, so a single slot
    // receives the label to paint whichever button sent the signal.
    m_gainingFocus = new QSignalMapper(this);
    m_losingFocus = new QSignalMapper(this);
    connect(m_gainingFocus, &QSignalMapper::mappedWidget, this, &SessionEditPage::highlightOption);
    connect(m_losingFocus, &QSignalMapper::mappedWidget, this, &SessionEditPage::normalizeOption);
    using Slot = void (SessionEditPage::*)();
    const Slot edits[ROW_COUNT] = {&SessionEditPage::editName,          &SessionEditPage::editDuration,
                                   &SessionEditPage::editTrendInterval, &SessionEditPage::editDemandInterval,
                                   &SessionEditPage::editEnergyCost,    &SessionEditPage::editDescription};
    for (int row = 0; row < ROW_COUNT; ++row) {
        SelectionButton* button = m_form->buttons[row];
        QLabel* label = m_form->labels[row];
        connect(button, &QPushButton::clicked, this, edits[row]);
        connect(button, &SelectionButton::gotFocus, m_gainingFocus, qOverload<>(&QSignalMapper::map));
        connect(button, &SelectionButton::lostFocus, m_losingFocus, qOverload<>(&QSignalMapper::map));
        m_gainingFocus->setMapping(button, label);
        m_losingFocus->setMapping(button, label);
        // The label is watched to make it act as a key, the button to keep mouse events away from
        // it; see eventFilter().
        label->installEventFilter(this);
        button->installEventFilter(this);
    }
    updateLabels();
}

// Defined here because the unique pointers need the complete Form and LoggingSession types to
// delete them.
SessionEditPage::~SessionEditPage() = default;

// Refers to the page's own copy, so a caller that keeps the reference sees later edits and must
// not outlive the page.
const session::LoggingSession& SessionEditPage::session() const
{
    return *m_session;
}

// Works on a copy, so nothing typed here reaches the caller's session until the host fetches it
// through session().
void SessionEditPage::setSession(const session::LoggingSession& session)
{
    m_session->copyFrom(session);
    m_modified = false;
    updateLabels();
}

// Marks the copy as modified but does not call acceptEdits(); that call is made only for edits
// typed through this page's keyboards.
void SessionEditPage::setTiming(const session::SessionTiming& timing)
{
    m_session->setTiming(timing);
    m_modified = true;
    updateLabels();
}

void SessionEditPage::setTrendInterval(int seconds)
{
    // The configuration is read, changed in one field and written back whole, so that its other
    // settings survive.
    kova::KOVA_DSP_CONFIG config = m_session->getDspConfig();
    config.trendInterval = seconds;
    m_session->setDspConfig(config);
    m_modified = true;
    updateLabels();
}

void SessionEditPage::setDemandInterval(int seconds)
{
    kova::KOVA_DSP_CONFIG config = m_session->getDspConfig();
    config.demandInterval = seconds;
    m_session->setDspConfig(config);
    m_modified = true;
    updateLabels();
}

void SessionEditPage::highlightOption(QWidget* label)
{
    // The earlier label is restored first because normalizeOption() also clears m_highlighted;
    // doing it after the assignment below would lose the new label. A null label therefore just
    // removes the highlight.
    if (m_highlighted)
        normalizeOption(m_highlighted);
    if (!label)
        return;
    label->setStyleSheet(QString::fromLatin1(HIGHLIGHT_STYLE));
    m_highlighted = label;
}

void SessionEditPage::normalizeOption(QWidget* label)
{
    if (!label)
        return;
    label->setStyleSheet(QString::fromLatin1(NORMAL_STYLE));
    m_highlighted = nullptr;
}

// Watches the labels and buttons of the rows. Returning true stops an event there; events that
// match no case leave the loop and go on to the base class.
bool SessionEditPage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    for (int row = 0; row < ROW_COUNT; ++row) {
        SelectionButton* button = m_form->buttons[row];
        QLabel* label = m_form->labels[row];
        if (watched == label) {
            // A row reacts to a touch on its value, like a large key.
            if (type == QEvent::MouseButtonPress) {
                // Focus moves on press, so the row is highlighted through the focus signal before
                // the release opens its editor.
                button->setFocus(Qt::OtherFocusReason);
                return true;
            }
            if (type == QEvent::MouseButtonRelease) {
                // Qt's click() does nothing on a disabled button, so touching the value of a
                // locked row opens no editor even though the label itself stays enabled.
                button->click();
                return true;
            }
            if (type == QEvent::FocusIn) {
                highlightOption(label);
                return true;
            }
            break;
        }
        if (watched == button) {
            // The title button ignores the mouse altogether, double clicks included; it still
            // takes focus, keys and the click() sent from its label.
            if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                type == QEvent::MouseButtonDblClick)
                return true;
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SessionEditPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateOptionStates();
}

void SessionEditPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

// Enables and hides rows to suit the session, then makes sure that the focus rests on a row that
// can be used.
void SessionEditPage::updateOptionStates()
{
    // Read before any row changes, because Qt moves the focus away from a widget that is disabled
    // or hidden.
    QWidget* focused = focusWidget();
    if (focused && !isAncestorOf(focused))
        focused = nullptr;
    // What a running or finished session was recorded with stays as it is;
    // only its price and description may still change.
    const bool idle = !m_session->isNotIdle();
    for (int row : {ROW_NAME, ROW_DURATION, ROW_INTERVAL, ROW_DEMAND})
        m_form->buttons[row]->setEnabled(idle);
    // A load study has neither a demand interval nor an energy cost row; button and label must be
    // switched together, or half a row would remain.
    const bool energyRows = !m_session->isLoadStudy();
    for (int row : {ROW_DEMAND, ROW_ENERGY_COST}) {
        setVisibleWhenDifferent(m_form->buttons[row], energyRows);
        setVisibleWhenDifferent(m_form->labels[row], energyRows);
    }
    // Falls back to the first usable row from the top. For a running load study the first four
    // rows are disabled and the energy cost is hidden, so the description gets the focus; for any
    // other running session it is the energy cost. isHidden() is asked rather than isVisible()
    // because it also works before the page itself is shown.
    if (!focused || !focused->isEnabled() || focused->isHidden()) {
        focused = nullptr;
        for (SelectionButton* button : m_form->buttons) {
            if (button->isEnabled() && !button->isHidden()) {
                focused = button;
                break;
            }
        }
    }
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
}

// Rewrites all six values from the copy, whichever of them changed, and then refreshes the row
// states, since a new session may lock or hide different rows.
void SessionEditPage::updateLabels()
{
    const session::LoggingSession& s = *m_session;
    const session::SessionTiming& timing = s.getTiming();
    setTextWhenDifferent(m_form->labels[ROW_NAME], s.getName());
    QString duration;
    // Not idle yet neither pending nor active means finished, and only then are the actual times
    // shown. A pending or active session still shows its plan: the planned period if the start is
    // fixed, else the duration option.
    if (s.isNotIdle() && !s.isPendingOrActive())
        duration =
            formatting::formatSessionPeriod(s.getActualStartTime(), s.getActualEndTime(), timing.getPlannedDuration());
    else if (timing.isStartTimeSet())
        duration = formatting::formatSessionPeriod(timing.getPlannedStartTime(), timing.getPlannedEndTime(),
                                                   timing.getPlannedDuration());
    else
        duration = formatting::formatSessionDuration(timing.getDurationOption(), timing.getTrendInterval(),
                                                     timing.getDemandInterval(), timing.getPlannedDuration());
    setTextWhenDifferent(m_form->labels[ROW_DURATION], duration);
    setTextWhenDifferent(m_form->labels[ROW_INTERVAL], formatting::formatInterval(timing.getTrendInterval(), false));
    setTextWhenDifferent(m_form->labels[ROW_DEMAND], formatting::formatInterval(timing.getDemandInterval(), false));
    // The currency symbol belongs to the instrument's configuration and not to the session, so it
    // is fetched anew on each redraw.
    const nivra_system::INSTRUMENT_CONFIG instrument =
        model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    setTextWhenDifferent(m_form->labels[ROW_ENERGY_COST],
                         formatting::formatTariff(s.getEnergyCost(), nivra_system::currencySymbol(instrument)));
    setTextWhenDifferent(m_form->labels[ROW_DESCRIPTION], s.getDescription());
    updateOptionStates();
}

// The last step of each keyboard edit. The flag and labels are brought up to date before the host
// is called, so that it finds isModified() and session() already reflecting the edit.
void SessionEditPage::takeChange()
{
    m_modified = true;
    updateLabels();
    m_setup.acceptEdits();
}

QString SessionEditPage::keyboardTitle() const
{
    // Only the second word is translated; the first stays the same in each language.
    return QStringLiteral("%1: %2").arg(QStringLiteral("Logger"), tr("Details"));
}

void SessionEditPage::editDuration()
{
    m_setup.openOptionPage(SessionSetupHost::OPTION_DURATION);
}

void SessionEditPage::editTrendInterval()
{
    m_setup.openOptionPage(SessionSetupHost::OPTION_TREND_INTERVAL);
}

void SessionEditPage::editDemandInterval()
{
    m_setup.openOptionPage(SessionSetupHost::OPTION_DEMAND_INTERVAL);
}

// Asks for a name until it is acceptable, unchanged or cancelled; in the last two cases the
// session is left alone and the host is not told.
void SessionEditPage::editName()
{
    // Lives until the function returns, so it also covers the message boxes and the further rounds
    // of the loop.
    HiddenWidget hidden(m_setup.setupScreen());
    KeyboardView* keyboard = screenOf<KeyboardView>(m_host);
    QString text = m_session->getName();
    for (;;) {
        keyboard->setUp(keyboardTitle(), m_form->buttons[ROW_NAME]->text(), text, NAME_MAX_LENGTH);
        if (m_host.execModalView(keyboard) != BaseView::VIEW_ACCEPTED)
            return;
        // Keeping the typed text in the loop's variable lets a rejected name come back on the
        // keyboard for correction instead of the old one.
        text = keyboard->getText();
        // Tested before the storage is asked, since a session that is already stored could
        // otherwise collide with its own name.
        if (text == m_session->getName())
            return;
        // The name becomes a directory on the data partition: it must be
        // a plain file name and no stored session's.
        if (session::FileDataStorage::sessionExists(text))
            m_host.execMessage(InfoMessageIds::MESSAGE_SESSION_CONFIG_SESSION_EXISTS);
        else if (!session::FileDataStorage::validateSessionFilename(text))
            m_host.execMessage(InfoMessageIds::MESSAGE_SESSION_CONFIG_FILENAME_NOT_VALID);
        else
            break;
    }
    m_session->setName(text);
    takeChange();
}

void SessionEditPage::editEnergyCost()
{
    HiddenWidget hidden(m_setup.setupScreen());
    NumericKeyboardView* keyboard = screenOf<NumericKeyboardView>(m_host);
    // The keyboard is given the permitted range, 0 to 1000; no second range check follows here.
    keyboard->setUpFloat(keyboardTitle(), m_form->buttons[ROW_ENERGY_COST]->text(), m_session->getEnergyCost(),
                         ENERGY_COST_MIN, ENERGY_COST_MAX);
    if (m_host.execModalView(keyboard) != BaseView::VIEW_ACCEPTED)
        return;
    const float cost = keyboard->getFloatValue();
    // An exact comparison is enough to tell whether the value moved; an equal one leaves the
    // modified flag and the host untouched.
    if (cost == m_session->getEnergyCost())
        return;
    m_session->setEnergyCost(cost);
    takeChange();
}

// Follows the same path as the name but has no checks beyond the length given to the keyboard, as
// the text is free.
void SessionEditPage::editDescription()
{
    HiddenWidget hidden(m_setup.setupScreen());
    KeyboardView* keyboard = screenOf<KeyboardView>(m_host);
    keyboard->setUp(keyboardTitle(), m_form->buttons[ROW_DESCRIPTION]->text(), m_session->getDescription(),
                    DESCRIPTION_MAX_LENGTH);
    if (m_host.execModalView(keyboard) != BaseView::VIEW_ACCEPTED)
        return;
    const QString description = keyboard->getText();
    if (description == m_session->getDescription())
        return;
    m_session->setDescription(description);
    takeChange();
}

} // namespace nivra_ui
