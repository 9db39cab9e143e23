/*
 * Shows the running clock and lets the user edit the date and time, which go out as a request in
 * UTC. A one-second timer drives the label, while the editor is loaded from the session clock and
 * kept in step until its modified signal sets m_editorModified. That flag is the shared state:
 * while set it stops refreshDateTimeEditor from overwriting the user's input, and it is what lets
 * applyDateTime send anything. loadDateTime clears it, and runs on each show event, so an edit
 * that was not applied is dropped when the page is shown again.
 */
#include "screens/memory/memorydatetimepage.h"

#include "formatting/datetimeformatting.h"
#include "model/buffers/buffertable.h"
#include "nivra/logging.h"
#include "session/sessionclock.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/meltrarequests.h"
#include "views/viewhost.h"
#include "widgets/datetimeeditor.h"
#include "widgets/formwidgets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

const int CLOCK_REFRESH_MSEC = 1000;

const char* const PAGE_STYLE_SHEET = "* {\n    font-family: \"Tahoma\";\n}\n\n"
                                     "#frameMain\n{\n\tbackground: solid #dadee0;\n}\n\n"
                                     "QLabel {\n    font-size: 16px;\n}\n\n"
                                     "#labelDateTimeValue {\n    font-weight: bold;\n}";

// The context is the bare class name, without the namespace; a text looked up under a context the
// translations lack comes back in its source language.
QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryDateTimePage", text);
}

QFrame* raisedFrame(QWidget* parent, const char* name)
{
    QFrame* frame = namedFrame(parent, QString::fromLatin1(name));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

template <class Layout> Layout* tightLayout(QWidget* parent, const char* name)
{
    auto* layout = new Layout(parent);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QSpacerItem* gap(int width, int height)
{
    return new QSpacerItem(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace

// Holds bare pointers to the widgets the page uses later. The widgets belong to the Qt parent tree
// under the page, so the form does not delete them.
struct MemoryDateTimePage::Form
{
    QLabel* labelDateTimeTitle = nullptr;
    QLabel* labelDateTimeValue = nullptr;
    DateTimeEditor* dateTimeEditor = nullptr;

    void setupUi(QWidget* page)
    {
        QHBoxLayout* layout =
            setUpPageForm(page, QStringLiteral("MemoryDateTimePage"), QSize(480, 213), PAGE_STYLE_SHEET);
        layout->setObjectName(QStringLiteral("horizontalLayout_2"));

        QFrame* main = raisedFrame(page, "frameMain");
        main->setLineWidth(0);
        auto* column = tightLayout<QVBoxLayout>(main, "verticalLayout");

        QFrame* top = raisedFrame(main, "frameDateTime");
        auto* topRow = tightLayout<QHBoxLayout>(top, "horizontalLayout_3");
        labelDateTimeTitle = namedLabel(top, QStringLiteral("labelDateTimeTitle"));
        labelDateTimeValue = namedLabel(top, QStringLiteral("labelDateTimeValue"));
        topRow->addItem(gap(20, 20));
        topRow->addWidget(labelDateTimeTitle);
        topRow->addItem(gap(10, 20));
        topRow->addWidget(labelDateTimeValue);
        topRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        QFrame* editorFrame = raisedFrame(main, "frameDateTimeEditor");
        auto* editorRow = tightLayout<QHBoxLayout>(editorFrame, "horizontalLayout");
        dateTimeEditor = new DateTimeEditor(editorFrame);
        dateTimeEditor->setObjectName(QStringLiteral("dateTimeEditor"));
        editorRow->addItem(gap(20, 20));
        editorRow->addWidget(dateTimeEditor);
        editorRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        column->addItem(gap(20, 15));
        column->addWidget(top);
        column->addItem(gap(20, 15));
        column->addWidget(editorFrame);
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        layout->addWidget(main);
    }
};

// The form must be built before retranslate and the connections, as both reach through its
// pointers. The timer runs for the page's whole life, hidden or not; refreshDateTime itself skips
// the ticks that come while nothing shows.
MemoryDateTimePage::MemoryDateTimePage(ViewHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_form(std::make_unique<Form>())
    , m_refreshTimer(new QTimer(this))
    , m_editorModified(false)
{
    m_form->setupUi(this);
    retranslate();
    connect(m_form->dateTimeEditor, &DateTimeEditor::modified, this, &MemoryDateTimePage::dateTimeEditorWasModified);
    connect(m_refreshTimer, &QTimer::timeout, this, &MemoryDateTimePage::refreshDateTime);
    m_refreshTimer->start(CLOCK_REFRESH_MSEC);
}

MemoryDateTimePage::~MemoryDateTimePage() = default;

void MemoryDateTimePage::loadDateTime()
{
    const nivra_system::INSTRUMENT_CONFIG config =
        model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    DateTimeEditor* editor = m_form->dateTimeEditor;
    // The value 1 selects the 12-hour clock; any other value gives the 24-hour one.
    editor->setTwelveHourMode(config.clockFormat == 1);
    editor->setDateTime(session::currentUtc().toLocalTime());
    // Cleared after the two setters, so that a modified signal raised while they run cannot leave
    // the page marked as edited by the user.
    m_editorModified = false;
}

void MemoryDateTimePage::applyDateTime()
{
    // The flag stays set after sending, until the next loadDateTime, so applying twice without a
    // reload sends twice.
    if (!m_editorModified)
        return;
    // The editor was loaded with local time, so the conversion undoes that step: 14:30 at two
    // hours ahead of UTC is sent as 12:30.
    const QDateTime utc = m_form->dateTimeEditor->getDateTime().toUTC();
    MeltraRequests* meltra = m_host.meltraRequests();
    if (!meltra || !meltra->setAndSynchronizeDateTime(utc))
        NLOG_ERROR(nivra::loggers::VANTEL, "Could not send an IPC request to apply date/time.");
}

// Unlike acceptDateTime this does not look at visibility, so it also works while the page is
// hidden, and it signals even when there was nothing to send.
void MemoryDateTimePage::applyDateTimeAndUpdate()
{
    applyDateTime();
    emit dateTimeApplied();
}

void MemoryDateTimePage::refreshDateTime()
{
    // isVisible is also false when a parent is hidden, so ticks cost nothing while another page is
    // in front.
    if (!m_form->labelDateTimeValue->isVisible())
        return;
    setTextWhenDifferent(m_form->labelDateTimeValue, formatting::formatDateTime(session::currentUtc()));
}

// Does nothing once the user has edited; otherwise a full reload also picks up a changed clock
// format.
void MemoryDateTimePage::refreshDateTimeEditor()
{
    if (!m_editorModified)
        loadDateTime();
}

void MemoryDateTimePage::dateTimeEditorWasModified()
{
    m_editorModified = true;
}

void MemoryDateTimePage::acceptDateTime()
{
    // The screen passes on every Enter, whichever of its pages shows.
    if (!m_form->labelDateTimeValue->isVisible())
        return;
    applyDateTime();
    emit dateTimeAccepted();
}

void MemoryDateTimePage::showEvent(QShowEvent* event)
{
    // The base class goes first; the reload then resets the editor and its modified flag before
    // the page is painted.
    QWidget::showEvent(event);
    loadDateTime();
    update();
}

void MemoryDateTimePage::retranslate()
{
    m_form->labelDateTimeTitle->setText(formText("Time:"));
    // The value stays blank until the next timer tick with the page visible, about a second at
    // most, and then comes back formatted anew.
    m_form->labelDateTimeValue->clear();
}

void MemoryDateTimePage::changeEvent(QEvent* event)
{
    // Handled completely here: a language change is not passed on to the base class.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
