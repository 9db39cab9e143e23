#include "keyboard/uiminputcontext.h"

#include "shared/loggernames.h"
#include "shared/logging.h"
#include "shared/syspath.h"

#include <uim/uim-im-switcher.h>
#include <uim/uim.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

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

// Debian's skk key map makes Control+Q half-width katakana, which the
// keyboard cannot show; there the key flips between hiragana and katakana.
constexpr int SKK_HIRAGANA_MODE = 1;
constexpr int SKK_KATAKANA_MODE = 2;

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
    const QByteArray userFile = QFile::encodeName(userConfigDirectory() + "/.uim");
    qputenv("LIBUIM_USER_SCM_FILE", userFile);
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
    delete m_candidateWindow;
}

QString UimInputContext::userConfigDirectory()
{
    return nivra::sysPath(QStringLiteral("/var/lib/nivra/uim"));
}

void UimInputContext::switchInputMethod(const QByteArray& name)
{
    if (!m_uc)
        return;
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
    if (!m_uc)
        return;
    qApp->removeEventFilter(this);
    UimHomeScope home;
    uim_release_context(m_uc);
    m_uc = nullptr;
    uim_quit();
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
    const bool visible = m_candidateWindowWanted && !m_candidates.isEmpty();
    if (!visible) {
        if (m_candidateWindow)
            m_candidateWindow->hide();
        return;
    }
    if (!m_candidateWindow) {
        m_candidateWindow = new QListWidget;
        m_candidateWindow->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        m_candidateWindow->setFocusPolicy(Qt::NoFocus);
    }
    m_candidateWindow->clear();
    m_candidateWindow->addItems(m_candidates);
    m_candidateWindow->show();
}

bool UimInputContext::eventFilter(QObject* watched, QEvent* event)
{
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
    if (self->m_target)
        self->m_target->insert(QString::fromUtf8(text));
}

void UimInputContext::preeditClearCallback(void* ptr)
{
    emit static_cast<UimInputContext*>(ptr)->preeditCleared();
}

void UimInputContext::preeditPushbackCallback(void* ptr, int attribute, const char* text)
{
    emit static_cast<UimInputContext*>(ptr)->preeditModified(attribute, QString::fromUtf8(text));
}

void UimInputContext::preeditUpdateCallback(void* ptr)
{
    emit static_cast<UimInputContext*>(ptr)->preeditUpdated();
}

void UimInputContext::candidateActivateCallback(void* ptr, int count, int displayLimit)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    self->m_candidates.clear();
    self->m_candidateIndex = -1;
    self->m_displayLimit = displayLimit;
    for (int i = 0; i < count; ++i) {
        uim_candidate candidate = uim_get_candidate(self->m_uc, i, displayLimit ? i % displayLimit : i);
        // Some tables follow the candidate with a tab and notes of their own.
        self->m_candidates << QString::fromUtf8(uim_candidate_get_cand_str(candidate)).section('\t', 0, 0);
        uim_candidate_free(candidate);
    }
    emit self->candidateSelectorActivated(count, displayLimit);
}

void UimInputContext::candidateSelectCallback(void* ptr, int index)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    self->m_candidateIndex = index;
    if (self->m_candidateWindow && index >= 0 && index < self->m_candidateWindow->count())
        self->m_candidateWindow->setCurrentRow(index);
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
    }
    emit self->candidateSelectorPageShifted(direction);
}

void UimInputContext::candidateDeactivateCallback(void* ptr)
{
    auto* self = static_cast<UimInputContext*>(ptr);
    self->m_candidates.clear();
    self->updateCandidateWindow();
    emit self->candidateSelectorDeactivated();
}

} // namespace nivra_ui
