/*
 * Edits the planned start or end of a logging session with one title, one switch and one editor
 * that both sides share. setPlannedTimes loads the times, and setEditingStart must name the side
 * before showStartEditor or showEndEditor displays it, because the edit and switch handlers look
 * only at that flag. An edit goes straight into the stored start or end, and the switch only marks
 * that side as fixed or free. acceptDateTime checks the pair and emits setStartEndAccepted, after
 * which getStart and getEnd give the result.
 */
#include "screens/loggersetup/sessiondatetimepage.h"

#include "formatting/datetimeformatting.h"
#include "model/buffers/buffertable.h"
#include "screens/loggersetup/sessionsetuphost.h"
#include "session/sessionclock.h"
#include "session/sessiontiming.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/viewhost.h"
#include "widgets/datetimeeditor.h"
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

// A free start is proposed at least this far ahead, on a full hour.
constexpr int DEFAULT_START_LEAD_SECONDS = 300;
// In seconds, like the lead. The lead is added before the alignment: at 10:57 it is 11:02 that
// gets aligned, not 10:57.
constexpr int DEFAULT_START_ALIGNMENT = 3600;

// The selectors are the object names given in Form::setupUi, so a renamed widget silently loses
// its look.
const char* const PAGE_STYLE_SHEET =
    "* {\n    font-family: \"Tahoma\";\n}\n\n"
    "QLabel {\n    font-size: 16px;\n}\n\n"
    "#frameMain {\n    background-color: #dadee0;\n}\n\n"
    "#frameDateTime QPushButton {\n    min-width: 55px;\n    max-width: 55px;\n    min-height: 36px;\n"
    "    max-height: 36px;\n    color: white;\n    font-size: 14px;\n    font-weight: bold;\n    border: none;\n}\n\n"
    "#buttonLeftOnOff {\n    background-image: url(:/images/keyboard-buttons/toggle_key_left_up_55px_x_36px);\n}\n"
    "#buttonLeftOnOff:pressed {\n"
    "    background-image: url(:/images/keyboard-buttons/toggle_key_left_down_55px_x_36px);\n}\n"
    "#buttonRightOnOff {\n    background-image: url(:/images/keyboard-buttons/toggle_key_right_up_55px_x_36px);\n}\n"
    "#buttonRightOnOff:pressed {\n"
    "    background-image: url(:/images/keyboard-buttons/toggle_key_right_down_55px_x_36px);\n}\n";

// The left half is labelled OFF and the right half ON. The half that names the current state gets
// the "click" image and the other one the "up" image, so these four sheets are used in pairs:
// LEFT_ON with RIGHT_ON, LEFT_OFF with RIGHT_OFF.
const char* const LEFT_ON =
    "#buttonLeftOnOff {image: url(:/images/keyboard-buttons/toggle_key_left_up_55px_x_36px.png);}";
const char* const RIGHT_ON =
    "#buttonRightOnOff {image: url(:/images/keyboard-buttons/toggle_key_right_click_55px_x_36px.png);}";
const char* const LEFT_OFF =
    "#buttonLeftOnOff {image: url(:/images/keyboard-buttons/toggle_key_left_click_55px_x_36px.png);}";
const char* const RIGHT_OFF =
    "#buttonRightOnOff {image: url(:/images/keyboard-buttons/toggle_key_right_up_55px_x_36px.png);}";

QString formText(const char* text)
{
    // The context is written without the namespace, whereas tr() in this class looks under the
    // qualified class name. A text moved from one to the other needs its translation moved too.
    return QCoreApplication::translate("SessionDateTimePage", text);
}

// The name is what the style sheets select by. Without a focus policy, a press on the switch
// leaves the keyboard focus where it was.
QPushButton* switchHalf(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Plain pointers into the widget tree: the Qt parents own the widgets, so destroying the Form
// deletes none of them.
struct SessionDateTimePage::Form
{
    QLabel* labelDateTimeTitle = nullptr;
    QPushButton* buttonLeftOnOff = nullptr;
    QPushButton* buttonRightOnOff = nullptr;
    DateTimeEditor* dateTimeEditor = nullptr;

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("SessionDateTimePage"));
        page->resize(480, 213);
        page->setWindowTitle(QStringLiteral("Form"));
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));
        page->setFont(QFont(QStringLiteral("Tahoma")));

        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        QFrame* main = namedFrame(page, QStringLiteral("frameMain"));
        auto* column = new QVBoxLayout(main);

        QFrame* top = namedFrame(main, QStringLiteral("frameDateTime"));
        auto* topRow = new QHBoxLayout(top);
        labelDateTimeTitle = namedLabel(top, QStringLiteral("labelDateTimeTitle"));
        buttonLeftOnOff = switchHalf(top, "buttonLeftOnOff");
        buttonRightOnOff = switchHalf(top, "buttonRightOnOff");
        topRow->addWidget(labelDateTimeTitle);
        topRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        topRow->addWidget(buttonLeftOnOff);
        topRow->addWidget(buttonRightOnOff);
        // No spacing, so that the two halves touch and look like one switch. The equal spacers on
        // both sides centre it in the room right of the title.
        topRow->setSpacing(0);
        topRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        QFrame* editorFrame = namedFrame(main, QStringLiteral("frameDateTimeEditor"));
        auto* editorRow = new QHBoxLayout(editorFrame);
        dateTimeEditor = new DateTimeEditor(editorFrame);
        dateTimeEditor->setObjectName(QStringLiteral("dateTimeEditor"));
        editorRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        editorRow->addWidget(dateTimeEditor);
        editorRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        column->addWidget(top);
        column->addWidget(editorFrame);
        layout->addWidget(main);
    }
};

SessionDateTimePage::SessionDateTimePage(ViewHost& host, SessionSetupHost& setup, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_setup(setup)
    , m_form(std::make_unique<Form>())
    , m_editingStart(true)
    , m_startSet(false)
    , m_endSet(false)
    , m_plannedDuration(0)
    , m_modified(false)
    , m_endWasSet(false)
{
    // Has to come first, since the Form's pointers are null until then. The start and end times
    // stay invalid until setPlannedTimes is called.
    m_form->setupUi(this);
    m_form->labelDateTimeTitle->setText(formText("Start Date & Time:"));
    retranslate();
    connect(m_form->dateTimeEditor, &DateTimeEditor::modified, this, &SessionDateTimePage::dateTimeEditorWasModified);
    // Both halves share one slot, so a press on either flips the state, even a press on the half
    // that already names it.
    connect(m_form->buttonLeftOnOff, &QPushButton::clicked, this, &SessionDateTimePage::toggleDateTimeEdit);
    connect(m_form->buttonRightOnOff, &QPushButton::clicked, this, &SessionDateTimePage::toggleDateTimeEdit);
}

// Defined here and not in the header, because unique_ptr can delete a Form only where the struct
// is complete.
SessionDateTimePage::~SessionDateTimePage() = default;

void SessionDateTimePage::retranslate()
{
    m_form->buttonLeftOnOff->setText(formText("OFF"));
    m_form->buttonRightOnOff->setText(formText("ON"));
}

// With a free start, the given start and end are ignored and a default takes their place. The
// planned duration must be stored before that, since applyDefaultStart derives the end from it.
// The editor is left showing the start, whichever side is being edited.
void SessionDateTimePage::setPlannedTimes(int plannedDuration, bool startSet, const QDateTime& start, bool endSet,
                                          const QDateTime& end)
{
    m_startSet = startSet;
    m_plannedDuration = plannedDuration;
    m_endWasSet = endSet;
    m_endSet = endSet;
    if (startSet) {
        m_start = start.toLocalTime();
        m_end = end.toLocalTime();
        // Keeps refreshDateTimeEditor from replacing the given times with a default.
        m_modified = true;
    } else {
        applyDefaultStart();
    }
    loadStart();
}

void SessionDateTimePage::applyDefaultStart()
{
    const QDateTime lead = session::currentUtc().addSecs(DEFAULT_START_LEAD_SECONDS);
    m_start = session::alignToInterval(lead, DEFAULT_START_ALIGNMENT).toLocalTime();
    m_end = m_start.addSecs(m_plannedDuration);
    m_modified = false;
}

// Reads the clock format on each load. showEndEditor does not set it and relies on the mode from
// the last load.
void SessionDateTimePage::loadStart()
{
    const nivra_system::INSTRUMENT_CONFIG config =
        model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    m_form->dateTimeEditor->setTwelveHourMode(config.clockFormat == 1);
    m_form->dateTimeEditor->setDateTime(m_start);
    m_setup.refreshSoftKeys();
    update();
}

void SessionDateTimePage::showSwitch(bool on)
{
    setStyleSheetWhenDifferent(m_form->buttonLeftOnOff, QString::fromLatin1(on ? LEFT_ON : LEFT_OFF));
    setStyleSheetWhenDifferent(m_form->buttonRightOnOff, QString::fromLatin1(on ? RIGHT_ON : RIGHT_OFF));
}

void SessionDateTimePage::showStartEditor()
{
    m_form->labelDateTimeTitle->setText(QStringLiteral("%1").arg(tr("Set Start Date & Time")));
    m_form->dateTimeEditor->setEnabled(m_startSet);
    showSwitch(m_startSet);
    loadStart();
}

void SessionDateTimePage::showEndEditor()
{
    m_form->labelDateTimeTitle->setText(QStringLiteral("%1").arg(tr("Set End Date & Time")));
    m_form->dateTimeEditor->setEnabled(m_endSet);
    showSwitch(m_endSet);
    m_form->dateTimeEditor->setDateTime(m_end);
    update();
}

// Moves the default along with the clock, but leaves times alone that were edited or came in
// fixed. While the end is shown it does nothing, as loadStart would put the start into the editor.
void SessionDateTimePage::refreshDateTimeEditor()
{
    if (m_modified || !m_editingStart)
        return;
    applyDefaultStart();
    loadStart();
}

void SessionDateTimePage::dateTimeEditorWasModified()
{
    m_modified = true;
    const QDateTime shown = m_form->dateTimeEditor->getDateTime();
    if (m_editingStart) {
        m_start = shown;
        // Moving the start carries the end along, also one edited before. With a planned duration
        // of 3600, a start moved to 10:00 puts the end at 11:00. Moving the end leaves the planned
        // duration as it is.
        m_end = shown.addSecs(m_plannedDuration);
    } else {
        m_end = shown;
    }
}

void SessionDateTimePage::toggleDateTimeEdit()
{
    if (m_editingStart) {
        m_startSet = !m_startSet;
        showStartEditor();
    } else {
        m_endSet = !m_endSet;
        showEndEditor();
    }
}

// With a start at 10:00 and a duration of 3600, an end newly switched on is dropped at 11:00 and
// kept at 11:30. An end that was fixed when setPlannedTimes ran is kept in either case.
void SessionDateTimePage::dropUnchangedEnd()
{
    // Switching the end on without moving it leaves the end to follow the
    // duration.
    if (!m_endWasSet && m_endSet && m_end == m_start.addSecs(m_plannedDuration))
        m_endSet = false;
}

void SessionDateTimePage::acceptDateTime()
{
    // The screen's Enter reaches every page it made; only the shown one acts.
    if (!m_form->labelDateTimeTitle->isVisible())
        return;
    const QDateTime now = session::currentUtc();
    // A free start passes unchecked. A fixed one must lie strictly ahead, and the end strictly
    // after it, even if the end is free. QDateTime compares moments, so UTC and local times can be
    // mixed here.
    if (!m_startSet || (now < m_start && m_start < m_end)) {
        // Before the signal, so that a receiver reading getEnd sees the final flag.
        dropUnchangedEnd();
        emit setStartEndAccepted();
        return;
    }
    // Tested before the end, so if both times are wrong only the start is reported. No signal
    // follows either message, and the times stay as entered.
    if (m_start <= now) {
        m_host.execMessage(InfoMessageIds::MESSAGE_SESSION_CONFIG_START_TIME_ELAPSED,
                           {formatting::formatDateTimeShort(m_start)});
        return;
    }
    m_host.execMessage(InfoMessageIds::MESSAGE_SESSION_CONFIG_END_TIME_NOT_VALID,
                       {formatting::formatDateTimeShort(m_end)});
}

void SessionDateTimePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    update();
}

void SessionDateTimePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->labelDateTimeTitle->setText(formText("Start Date & Time:"));
        retranslate();
        return;
    }
    // The other changes, such as of font or style, must reach QWidget, which updates itself for
    // them.
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
