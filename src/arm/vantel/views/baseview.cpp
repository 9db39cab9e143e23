#include "views/baseview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalMapper>
#include <QTimer>

namespace nivra_ui {

namespace {

int softKeyIndex(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F4 ? key - Qt::Key_F1 : -1;
}

} // namespace

BaseView::BaseView(ViewHost& host)
    : QDialog(host.viewParent(), Qt::Dialog | Qt::FramelessWindowHint)
    , BaseUiLayout(this)
    , m_host(host)
    , m_softKeys{nullptr, nullptr, nullptr, nullptr}
    , m_viewResult(VIEW_NO_RESULT)
    , m_keyInputDisabled(true)
    , m_lastSoftKey(Qt::Key_unknown)
    , m_modeKeysDisabled(false)
    , m_softKeyActions(nullptr)
{
    m_host.attachView(this);
    // A control with the focus that its page hides hands it on to the next
    // one that takes it; on a page without such a control it is simply
    // lost, and every key of the remote line is refused from then on.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && !now && old->window() == this)
            QTimer::singleShot(0, this, &BaseView::holdFocusIfNoneHasIt);
    });
}

BaseView::~BaseView() = default;

void BaseView::holdFocusIfNoneHasIt()
{
    if (!isVisible() || !isActiveWindow())
        return;
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this || !focus->isVisible())
        setFocus(Qt::OtherFocusReason);
}

void BaseView::setSoftKey(int key, QAbstractButton* button, const QString& text, const QObject* receiver,
                          const char* slot)
{
    const int index = softKeyIndex(key);
    if (!button)
        return;
    if (!text.isEmpty() && receiver && slot && *slot) {
        if (!button->isEnabled())
            button->setEnabled(true);
        if (button->text() != text)
            button->setText(text);
        disconnect(button, SIGNAL(clicked()), nullptr, nullptr);
        connect(button, SIGNAL(clicked()), receiver, slot, Qt::QueuedConnection);
        if (index >= 0)
            m_softKeys[index] = button;
    } else {
        if (button->isEnabled())
            button->setEnabled(false);
        if (!button->text().isEmpty())
            button->setText(QString());
        disconnect(button, SIGNAL(clicked()), nullptr, nullptr);
        if (index >= 0)
            m_softKeys[index] = nullptr;
    }
}

void BaseView::mapSoftKey(int key, QAbstractButton* button, const QString& text, int action)
{
    if (!m_softKeyActions) {
        m_softKeyActions = new QSignalMapper(this);
        connect(m_softKeyActions, &QSignalMapper::mappedInt, this, &BaseView::softKeyActionChosen);
    }
    setSoftKey(key, button, text, m_softKeyActions, SLOT(map()));
    // removeMappings() leaves the mapper watching the button's destruction
    // and every setMapping() watches it once more: a key mapped anew on each
    // page change would pile up connections on its button.
    m_softKeyActions->removeMappings(button);
    disconnect(button, &QObject::destroyed, m_softKeyActions, nullptr);
    if (action != NO_SOFT_KEY_ACTION)
        m_softKeyActions->setMapping(button, action);
}

void BaseView::SoftKeyRow::set(int index, const QString& text, int action)
{
    if (index < 0 || index >= 4)
        return;
    m_texts[index] = text;
    m_actions[index] = action;
}

QAbstractButton* BaseView::softKeyButton(int key) const
{
    const int index = softKeyIndex(key);
    return index >= 0 ? m_softKeys[index] : nullptr;
}

void BaseView::activateView()
{
    m_keyInputDisabled = false;
    QWidget::activateWindow();
}

void BaseView::deactivateView() { }

void BaseView::showInitialPage() { }

void BaseView::updateStatusBar()
{
    BaseUiLayout::updateStatusBar();
}

void BaseView::delayKeyInput()
{
    m_keyInputDisabled = true;
    QTimer::singleShot(KEY_INPUT_DELAY_MS, this, &BaseView::enableKeyInput);
}

void BaseView::openAsModal()
{
    delayKeyInput();
    QDialog::open();
    // The window system activates a window when it gets round to it (a VNC
    // screen not before the next touch); until then no widget has the
    // focus, and the remote line's keys are refused. A view that comes back
    // from under a keyboard view or message box takes the keys at once, on
    // the row it had.
    QApplication::setActiveWindow(this);
    activateView();
}

void BaseView::done(int r)
{
    QDialog::done(r);
    m_viewResult = r == 0 ? VIEW_REJECTED : r == 1 ? VIEW_ACCEPTED : VIEW_OTHER;
    emit viewResultIsReady(m_viewResult, m_viewResultValue);
}

void BaseView::disableModeKeys()
{
    m_modeKeysDisabled = true;
}

void BaseView::accept()
{
    QDialog::accept();
    m_host.modalViewClosed();
}

void BaseView::reject()
{
    QDialog::reject();
    m_host.modalViewClosed();
}

void BaseView::updateStatusBarAsSlot()
{
    updateStatusBar();
}

void BaseView::enableKeyInput()
{
    m_keyInputDisabled = false;
}

void BaseView::onResetCharts() { }

bool BaseView::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    // The window system gives an activated window the focus widget it had
    // when it was left, if that is still shown; a view that came back on
    // another page (and one whose controls are all locked) would get none.
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &BaseView::holdFocusIfNoneHasIt);
    if (event->type() == QEvent::Polish) {
        updateStatusBar();
        return true;
    }
    return result;
}

bool BaseView::isAutoRepeat(int key)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool repeat =
        key == m_lastSoftKey && !m_lastSoftKeyTime.isNull() && m_lastSoftKeyTime.msecsTo(now) <= AUTO_REPEAT_MS;
    m_lastSoftKey = key;
    m_lastSoftKeyTime = now;
    return repeat;
}

void BaseView::resetAutoRepeat()
{
    m_lastSoftKey = Qt::Key_unknown;
    m_lastSoftKeyTime = QDateTime();
}

bool BaseView::isModeKey(int key)
{
    return InstrumentMode::modeOfKey(key) != InstrumentMode::MODE_NONE;
}

void BaseView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (QAbstractButton* button = softKeyButton(key)) {
        if (!isAutoRepeat(key)) {
            if (!m_keyInputDisabled)
                button->click();
            event->accept();
            return;
        }
    }
    if (m_modeKeysDisabled && isModeKey(key)) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_keyInputDisabled)
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        emit enterKeyPressed();
    m_host.handleKeyPressEvent(event);
}

void BaseView::keyReleaseEvent(QKeyEvent* event)
{
    resetAutoRepeat();
    const int key = event->key();
    if (softKeyButton(key)) {
        delayKeyInput();
        return;
    }
    if (m_modeKeysDisabled && isModeKey(key)) {
        event->accept();
        return;
    }
    event->ignore();
    if (!m_keyInputDisabled)
        m_host.handleKeyReleaseEvent(event);
}

void BaseView::focusInEvent(QFocusEvent*)
{
    updateStatusBar();
}

void BaseView::showEvent(QShowEvent* event)
{
    // A view covers the window it opens above, wherever that sits (inside
    // the front panel's picture on a VNC screen); left to itself, a dialog
    // centres on its parent around a guessed window frame and lands beside
    // it.
    if (QWidget* parent = parentWidget())
        move(parent->window()->mapToGlobal(QPoint(0, 0)));
    QDialog::showEvent(event);
    // Keys, emulated ones among them, go to the focus widget: a view none
    // of whose controls takes the focus holds it itself.
    if (!focusWidget())
        setFocus(Qt::OtherFocusReason);
    m_host.viewShown(this);
    updateStatusBar();
}

void BaseView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A hidden view is covered by the next one anyway; its window and the
    // backing store behind it (half a MiB for the screen) would only sit
    // there until it shows again, and showing makes them anew. Not from
    // inside the hide, which goes on with the view's children after this.
    if (isWindow() && !event->spontaneous())
        QTimer::singleShot(0, this, &BaseView::releaseWindowIfHidden);
}

void BaseView::releaseWindowIfHidden()
{
    if (isHidden() && testAttribute(Qt::WA_WState_Created))
        destroy();
}

} // namespace nivra_ui
