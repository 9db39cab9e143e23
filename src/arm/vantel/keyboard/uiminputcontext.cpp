#include "keyboard/uiminputcontext.h"

#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <uim/uim-im-switcher.h>
#include <uim/uim.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSaveFile>
#include <QScreen>
#include <QTextCharFormat>

#include <cstdlib>

namespace nivra_ui {

namespace {

// uim reads ~/.uim and ~/.uim.d of whoever runs the program: Scheme code
// the instrument does not control. Both are pointed into a directory of
// the project while uim loads its modules and user settings.
class UimHomeScope
{
public:
    UimHomeScope()
    {
        const char* home = std::getenv("HOME");
        m_hadHome = home != nullptr;
        if (home)
            m_home = home;
        qputenv("HOME", QFile::encodeName(UimInputContext::userConfigDirectory()));
    }
    ~UimHomeScope()
    {
        if (m_hadHome)
            qputenv("HOME", m_home);
        else
            qunsetenv("HOME");
    }

private:
    bool m_hadHome = false;
    QByteArray m_home;
};

// A Scheme string that reads back as `text`.
QByteArray schemeString(const QString& text)
{
    QByteArray quoted = QFile::encodeName(text);
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

// uim's user file, which it reads after its modules: skk keeps what it
// learns in personal dictionaries in the home directory of the system's
// user, whatever HOME says, and is pointed at the GUI's own uim files
// instead. Written only when it says something else.
void writeUserFile(const QString& path, const QString& directory)
{
    const QByteArray content = "(define skk-uim-personal-dic-filename " +
                               schemeString(directory + QStringLiteral("/.skk-uim-jisyo")) +
                               ")\n(define skk-personal-dic-filename " +
                               schemeString(directory + QStringLiteral("/.skk-jisyo")) + ")\n";
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        NLOG_ERROR(nivra::loggers::UIM, "uim's user file " << path.toStdString() << " could not be written.");
}

// Debian's skk key map makes Control+Q half-width katakana, which the
// keyboard cannot show; there the key flips between hiragana and katakana.
constexpr int SKK_HIRAGANA_MODE = 1;
constexpr int SKK_KATAKANA_MODE = 2;

const char* const CANDIDATE_STYLE = "QListWidget { background: white; color: black; border: 1px solid black;"
                                    " font: normal 14px \"Tahoma\"; }"
                                    "QListWidget::item { padding: 0px 4px; height: 18px; }"
                                    "QListWidget::item:selected { background: #7093b3; color: white; }";

// The widget the candidates open in: the nearest one around the field with
// room for a candidate below it (a frame holding the field's row alone has
// none). Null when the field has no such frame around it.
QWidget* candidateArea(QWidget* field, int minimumHeight)
{
    for (QWidget* area = field->parentWidget(); area; area = area->parentWidget()) {
        const int below = area->height() - field->mapTo(area, QPoint(0, field->height())).y();
        if (below >= minimumHeight)
            return area;
    }
    return nullptr;
}

// A rectangle of `size` at `at`, moved left and cut short so that it stays
// within `room`.
QRect fitInto(const QRect& room, QPoint at, QSize size)
{
    size = size.boundedTo(QSize(room.width(), room.bottom() + 1 - at.y()));
    at.setX(qBound(room.left(), at.x(), room.right() + 1 - size.width()));
    return QRect(at, size);
}

int uimModifiers(Qt::KeyboardModifiers modifiers)
{
    int state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= UMod_Shift;
    if (modifiers & Qt::ControlModifier)
        state |= UMod_Control;
    return state;
}

// The uim key for a Qt key event, or -1 for keys uim is not given.
int uimKey(const QKeyEvent* event, const QByteArray& inputMethod)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        return UKey_Backspace;
    case Qt::Key_Left:
        return UKey_Left;
    case Qt::Key_Right:
        return UKey_Right;
    case Qt::Key_Up:
        return UKey_Up;
    case Qt::Key_Down:
        return UKey_Down;
    case Qt::Key_PageUp:
        return UKey_Prior;
    case Qt::Key_PageDown:
        return UKey_Next;
    case Qt::Key_Escape:
        return UKey_Escape;
    case Qt::Key_Space:
        return ' ';
    default:
        break;
    }
    const QString text = event->text();
    if ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        return 'a' + (event->key() - Qt::Key_A);
    if (!text.isEmpty()) {
        const ushort code = text.at(0).unicode();
        if (code >= 1 && code <= 255)
            return code;
        // skk writes the prolonged sound mark for the minus key.
        if (code == 0x30FC && inputMethod == "skk")
            return '-';
        return -1;
    }
    if (event->key() >= 1 && event->key() <= 255)
        return event->key();
    return -1;
}

} // namespace

UimInputContext::UimInputContext(QObject* parent) : InputMethodContext(parent)
{
    QDir().mkpath(userConfigDirectory());
    const QString userFile = userConfigDirectory() + QStringLiteral("/.uim");
    writeUserFile(userFile, userConfigDirectory());
    qputenv("LIBUIM_USER_SCM_FILE", QFile::encodeName(userFile));
    UimHomeScope home;
    if (uim_init() != 0) {
        NLOG_ERROR(nivra::loggers::UIM, "uim could not be initialised.");
        return;
    }
    m_uc = uim_create_context(this, "UTF-8", nullptr, nullptr, nullptr, &commitCallback);
    if (!m_uc) {
        uim_quit();
        return;
    }
    uim_set_preedit_cb(m_uc, &preeditClearCallback, &preeditPushbackCallback, &preeditUpdateCallback);
    uim_set_candidate_selector_cb(m_uc, &candidateActivateCallback, &candidateSelectCallback,
                                  &candidateShiftPageCallback, &candidateDeactivateCallback);
    qApp->installEventFilter(this);
}

UimInputContext::~UimInputContext()
{
    releaseUim();
}

QString UimInputContext::userConfigDirectory()
{
    return nivra::sysPath(QStringLiteral("/var/lib/nivra/uim"));
}

void UimInputContext::switchInputMethod(const QByteArray& name)
{
    if (!m_uc)
        return;
    // A composition belongs to the method it was begun in.
    dropComposition();
    UimHomeScope home;
    m_inputMethod = name;
    uim_switch_im(m_uc, name.constData());
}

void UimInputContext::activateProperty(const QByteArray& action)
{
    if (!m_uc)
        return;
    UimHomeScope home;
    uim_prop_activate(m_uc, action.constData());
}

int UimInputContext::currentMode() const
{
    return m_uc ? uim_get_current_mode(m_uc) : -1;
}

void UimInputContext::releaseUim()
{
    if (m_uc) {
        dropComposition();
        // Also reached from the application object's own end, when there is
        // no application left to ask.
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
        UimHomeScope home;
        uim_release_context(m_uc);
        m_uc = nullptr;
        uim_quit();
    }
    // A widget may only go while the application object exists; after it,
    // whatever is left goes with the process.
    if (QCoreApplication::instance())
        delete m_candidateWindow;
}

bool UimInputContext::isCandidateWindowVisible() const
{
    return m_candidateWindow && m_candidateWindow->isVisible();
}

void UimInputContext::showCandidateWindow(bool shown)
{
    m_candidateWindowWanted = shown;
    updateCandidateWindow();
}

void UimInputContext::updateCandidateWindow()
{
    const bool visible = m_candidateWindowWanted && !m_candidates.isEmpty() && m_target;
    if (!visible) {
        if (m_candidateWindow)
            m_candidateWindow->hide();
        return;
    }
    if (!m_candidateWindow) {
        m_candidateWindow = new QListWidget(m_target->window());
        m_candidateWindow->setObjectName(QStringLiteral("candidateList"));
        m_candidateWindow->setFocusPolicy(Qt::NoFocus);
        m_candidateWindow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_candidateWindow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_candidateWindow->setUniformItemSizes(true);
        m_candidateWindow->setStyleSheet(QString::fromLatin1(CANDIDATE_STYLE));
    }
    // One page at a time, the page uim pages by.
    const int count = m_candidates.size();
    const int pageSize = m_displayLimit > 0 ? qMin(m_displayLimit, count) : count;
    const int current = qBound(0, m_candidateIndex, count - 1);
    const int first = current - current % (m_displayLimit > 0 ? m_displayLimit : count);
    m_candidateWindow->clear();
    m_candidateWindow->addItems(m_candidates.mid(first, pageSize));
    placeCandidateWindow(pageSize);
    m_candidateWindow->show();
    if (m_candidateIndex >= 0)
        m_candidateWindow->setCurrentRow(m_candidateIndex - first);
}

void UimInputContext::placeCandidateWindow(int rows)
{
    QListWidget* list = m_candidateWindow;
    QLineEdit* field = m_target;
    list->ensurePolished();
    const int frame = 2 * list->frameWidth();
    const int rowHeight = qMax(1, list->sizeHintForRow(0));
    const QSize size(qMax(frame + list->sizeHintForColumn(0), 3 * rowHeight), frame + rows * rowHeight);
    const int caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    // Whole rows only, where a page does not fit: the list then scrolls
    // along with the selection.
    const auto wholeRows = [frame, rowHeight](QRect geometry) {
        geometry.setHeight(frame + qMax(1, (geometry.height() - frame) / rowHeight) * rowHeight);
        return geometry;
    };
    if (QWidget* area = candidateArea(field, frame + rowHeight)) {
        if (list->parentWidget() != area || list->isWindow())
            list->setParent(area, Qt::Widget);
        list->setGeometry(wholeRows(fitInto(area->rect(), field->mapTo(area, QPoint(caret, field->height())), size)));
        list->raise();
        return;
    }
    // A line edit on its own: a window of its own below it, on its screen.
    QWidget* owner = field->window();
    if (list->parentWidget() != owner || !list->isWindow())
        list->setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint);
    const QPoint at = field->mapToGlobal(QPoint(caret, field->height()));
    const QScreen* screen = field->screen();
    list->setGeometry(wholeRows(screen ? fitInto(screen->geometry(), at, size) : QRect(at, size)));
}

void UimInputContext::dropComposition()
{
    if (m_uc) {
        UimHomeScope home;
        uim_reset_context(m_uc);
    }
    m_candidateWindowWanted = false;
    if (!m_preedit.isEmpty() || m_preeditShown) {
        m_preedit.clear();
        showPreedit();
        emit preeditCleared();
        emit preeditUpdated();
    }
    if (!m_candidates.isEmpty()) {
        m_candidates.clear();
        m_candidateIndex = -1;
        emit candidateSelectorDeactivated();
    }
    updateCandidateWindow();
}

QInputMethodEvent UimInputContext::preeditEvent() const
{
    QString text;
    QList<QInputMethodEvent::Attribute> attributes;
    int cursor = -1;
    const QPalette palette = m_target ? m_target->palette() : QPalette();
    for (const PreeditSegment& segment : m_preedit) {
        if ((segment.attribute & UPreeditAttr_Cursor) && cursor < 0)
            cursor = text.size();
        if (segment.text.isEmpty())
            continue;
        // The whole composition is underlined, so that it reads as not yet
        // written; uim reverses the part a conversion works on.
        QTextCharFormat format;
        format.setFontUnderline(true);
        if (segment.attribute & UPreeditAttr_Reverse) {
            format.setForeground(palette.base());
            format.setBackground(palette.text());
        }
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, text.size(), segment.text.size(),
                                                   format);
        text += segment.text;
    }
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor < 0 ? text.size() : cursor, 1,
                                               QVariant());
    return QInputMethodEvent(text, attributes);
}

void UimInputContext::showPreedit()
{
    if (!m_target)
        return;
    QInputMethodEvent event = preeditEvent();
    if (event.preeditString().isEmpty() && !m_preeditShown)
        return;
    m_preeditShown = !event.preeditString().isEmpty();
    QCoreApplication::sendEvent(m_target, &event);
}

bool UimInputContext::eventFilter(QObject* watched, QEvent* event)
{
    // A screen that closes (F1 on the keyboard cancels) takes an unfinished
    // composition with it: the next entry starts afresh.
    if (event->type() == QEvent::Hide && watched == m_target.data())
        dropComposition();
    if (m_uc && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        if (auto* lineEdit = qobject_cast<QLineEdit*>(watched)) {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::KeyPress)
                return filterKeyPress(lineEdit, keyEvent);
            const int key = uimKey(keyEvent, m_inputMethod);
            if (key >= 0)
                return uim_release_key(m_uc, key, uimModifiers(keyEvent->modifiers())) == 0;
        }
    }
    return InputMethodContext::eventFilter(watched, event);
}

bool UimInputContext::filterKeyPress(QLineEdit* target, QKeyEvent* event)
{
    if (m_inputMethod == "skk" && (event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_Q) {
        const int mode = currentMode();
        if (mode == SKK_HIRAGANA_MODE || mode == SKK_KATAKANA_MODE) {
            activateProperty(mode == SKK_HIRAGANA_MODE ? "action_skk_katakana" : "action_skk_hiragana");
            return true;
        }
    }
    const int key = uimKey(event, m_inputMethod);
    if (key < 0)
        return false;
    m_target = target;
    return uim_press_key(m_uc, key, uimModifiers(event->modifiers())) == 0;
}

void UimInputContext::commitCallback(void* ptr, const char* text)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    if (!self->m_target)
        return;
    // What is still being composed stays on show behind the committed text.
    QInputMethodEvent event = self->preeditEvent();
    event.setCommitString(QString::fromUtf8(text));
    self->m_preeditShown = !event.preeditString().isEmpty();
    QCoreApplication::sendEvent(self->m_target, &event);
}

void UimInputContext::preeditClearCallback(void* ptr)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    self->m_preedit.clear();
    emit self->preeditCleared();
}

void UimInputContext::preeditPushbackCallback(void* ptr, int attribute, const char* text)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    const QString segment = QString::fromUtf8(text);
    self->m_preedit.append({attribute, segment});
    emit self->preeditModified(attribute, segment);
}

void UimInputContext::preeditUpdateCallback(void* ptr)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    self->showPreedit();
    emit self->preeditUpdated();
}

void UimInputContext::candidateActivateCallback(void* ptr, int count, int displayLimit)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    self->m_candidates.clear();
    self->m_candidateIndex = -1;
    self->m_displayLimit = displayLimit;
    for (int i = 0; i < count; ++i) {
        uim_candidate candidate = uim_get_candidate(self->m_uc, i, displayLimit ? i % displayLimit : i);
        // Some tables follow the candidate with a tab and notes of their
        // own; skk's dictionaries note a word's meaning after a semicolon.
        QString text = QString::fromUtf8(uim_candidate_get_cand_str(candidate)).section('\t', 0, 0);
        const int note = self->m_inputMethod == "skk" ? text.indexOf(QLatin1Char(';')) : -1;
        if (note > 0)
            text.truncate(note);
        self->m_candidates << text;
        uim_candidate_free(candidate);
    }
    emit self->candidateSelectorActivated(count, displayLimit);
    self->updateCandidateWindow();
}

void UimInputContext::candidateSelectCallback(void* ptr, int index)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    self->m_candidateIndex = index;
    self->updateCandidateWindow();
    emit self->candidateSelectorSelected(index);
}

void UimInputContext::candidateShiftPageCallback(void* ptr, int direction)
{
    // uim leaves paging to the context: move a page on, wrapping round.
    auto* self = static_cast<UimInputContext*>(ptr);
    const int count = self->m_candidates.size();
    if (count > 0) {
        const int step = self->m_displayLimit > 0 ? self->m_displayLimit : count;
        int index = self->m_candidateIndex < 0 ? 0 : self->m_candidateIndex;
        index += direction ? step : -step;
        if (index >= count)
            index = 0;
        else if (index < 0)
            index = ((count - 1) / step) * step;
        self->m_candidateIndex = index;
        uim_set_candidate_index(self->m_uc, index);
        self->updateCandidateWindow();
    }
    emit self->candidateSelectorPageShifted(direction);
}

void UimInputContext::candidateDeactivateCallback(void* ptr)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    self->m_candidates.clear();
    self->m_candidateIndex = -1;
    self->updateCandidateWindow();
    emit self->candidateSelectorDeactivated();
}

} // namespace nivra_ui
