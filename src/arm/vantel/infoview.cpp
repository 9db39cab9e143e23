/*
 * Builds and drives a soft-key message box that runs in two ways. Modally, a temporary view blocks
 * its caller and reports whether the accept slot ended it; modelessly, messages go to the
 * FrontPanelManager queue and a view is refilled for the one being shown. Both paths fill the same
 * form through setMessage, setIcon and setButtons, and setButtons must come after the modal and
 * emulated states are settled, because these decide which slot each key gets. Emulated messages,
 * those requested by another program, can only be dismissed, whatever their keys say.
 */
#include "vantel/infoview.h"

#include "vantel/frontpanelmanager.h"
#include "vantel/messagecatalogue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The selectors match the object names assigned in buildForm, so renaming a widget there silently
// drops its styling.
const char* const MAIN_STYLE_SHEET = "#labelInfoTitle { font: bold 16px \"Tahoma\"; min-height: 48px; }"
                                     "#labelInfoText { font: 16px \"Tahoma\"; }"
                                     "#labelIcon { min-width: 32px; max-width: 32px; min-height: 48px;"
                                     " max-height: 48px; }";
const char* const ICON = ":/images/info-icons/info-icon-caution.png";

// Looks up the text at run time in the "MessageBox" context, with the source text itself as key.
// Without a matching translation Qt returns the source, so untranslated messages still appear.
QString messageBoxText(const QString& source)
{
    return QCoreApplication::translate("MessageBox", source.toUtf8().constData());
}

// Plan for one function key, filled in by setButtons before anything is connected. An untouched
// entry has no text and leads to a reject slot.
struct SoftKey
{
    QString text;
    // True only for the affirmative key of a two-way choice; a lone Close or Confirm leaves it
    // false.
    bool accept = false;
};

} // namespace

InfoView::InfoView(ViewHost& host)
    : BaseView(host), m_messageId(UNEXPECTED_ERROR_ID), m_buttons(BUTTONS_CLOSE), m_emulated(false)
{
    buildForm();
    // Index 0 is F1 and index 3 is F4. BUTTONS_NO_YES, for instance, puts No on F1 as a reject and
    // Yes on F4 as an accept, leaving F2 and F3 without text.
    setModal(true);
    disableModeKeys();
    setMessage(KIND_INFO, QString(), QString(), QString());
    setIcon(KIND_INFO);
    setButtons(BUTTONS_CLOSE);
}

InfoView::InfoView(ViewHost& host, int id, const QString& title, const QString& headline, const QString& text, int kind,
                   int buttons)
    : BaseView(host), m_messageId(id), m_buttons(buttons), m_emulated(false)
{
    buildForm();
    setModal(true);
    disableModeKeys();
    setMessage(kind, title, headline, text);
    setIcon(kind);
    setButtons(buttons);
}

InfoView::~InfoView() = default;

// Must run before any setter, since it creates the labels they write to. Every widget gets a Qt
// parent, which deletes it, so the destructor has nothing to release.
void InfoView::buildForm()
{
    m_form.setupUi(this, QStringLiteral("InfoView"), QString::fromLatin1(MAIN_STYLE_SHEET));
    auto* row = new QHBoxLayout(m_form.frameMain);
    row->setSpacing(10);
    row->setContentsMargins(10, 15, 10, 5);

    m_frameIcon = new QFrame(m_form.frameMain);
    m_frameIcon->setObjectName(QStringLiteral("frameIcon"));
    auto* iconColumn = new QVBoxLayout(m_frameIcon);
    iconColumn->setContentsMargins(0, 0, 0, 0);
    m_labelIcon = new QLabel(m_frameIcon);
    m_labelIcon->setObjectName(QStringLiteral("labelIcon"));
    m_labelIcon->setFixedSize(32, 48);
    iconColumn->addWidget(m_labelIcon);
    iconColumn->addStretch();
    row->addWidget(m_frameIcon, 0, Qt::AlignTop);

    m_frameInfo = new QFrame(m_form.frameMain);
    m_frameInfo->setObjectName(QStringLiteral("frameInfo"));
    auto* infoColumn = new QVBoxLayout(m_frameInfo);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    m_labelInfoTitle = new QLabel(m_frameInfo);
    m_labelInfoTitle->setObjectName(QStringLiteral("labelInfoTitle"));
    m_labelInfoTitle->setWordWrap(true);
    m_labelInfoText = new QLabel(m_frameInfo);
    m_labelInfoText->setObjectName(QStringLiteral("labelInfoText"));
    m_labelInfoText->setWordWrap(true);
    m_labelInfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont textFont(QStringLiteral("Tahoma"));
    textFont.setWeight(50);
    m_labelInfoText->setFont(textFont);
    infoColumn->addWidget(m_labelInfoTitle);
    infoColumn->addWidget(m_labelInfoText, 1);
    row->addWidget(m_frameInfo, 1);

    m_form.buttonF2->setEnabled(false);
    m_form.buttonF3->setEnabled(false);
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
}

void InfoView::retranslateUi()
{
    // The form's own texts are empty: the message itself stays until the
    // next one is loaded.
    m_form.labelLoggerStatus->setText(QString());
    for (QPushButton* button : {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3, m_form.buttonF4})
        button->setText(QString());
}

void InfoView::setMessage(int kind, const QString& title, const QString& headline, const QString& text)
{
    m_form.labelTitle->setText(messageBoxText(title));
    QString prefix;
    if (kind == KIND_CAUTION)
        prefix = tr("Caution: ");
    else if (kind == KIND_WARNING)
        prefix = tr("Warning: ");
    // The two-argument arg() substitutes both values in one pass, so a percent sequence inside the
    // headline is not taken for a placeholder.
    m_labelInfoTitle->setText(QStringLiteral("%1%2").arg(prefix, messageBoxText(headline)));
    m_labelInfoText->setText(messageBoxText(text));
}

// Returns the text as displayed, after translation, so it can differ from the source string given
// to setMessage.
QString InfoView::getText() const
{
    return m_labelInfoText->text();
}

// Kinds 0 to 3 share one picture; any other value returns early and leaves the label's current
// pixmap in place.
void InfoView::setIcon(int kind)
{
    if (kind < 0 || kind > 3)
        return;
    m_labelIcon->setPixmap(
        QPixmap(QString::fromLatin1(ICON)).scaled(32, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void InfoView::setButtons(int buttons)
{
    m_buttons = buttons;
    SoftKey keys[4];
    switch (buttons) {
    case BUTTONS_CLOSE:
        keys[3].text = tr("Close");
        break;
    case BUTTONS_CONFIRM:
        keys[3].text = tr("Confirm");
        break;
    case BUTTONS_CANCEL:
        keys[0].text = tr("Cancel");
        break;
    case BUTTONS_CANCEL_CONFIRM:
        keys[0].text = tr("Cancel");
        keys[3] = {tr("Confirm"), true};
        break;
    case BUTTONS_NO_YES:
        keys[0].text = tr("No");
        keys[3] = {tr("Yes"), true};
        break;
    case BUTTONS_CANCEL_POWER_OFF:
        keys[0].text = tr("Cancel");
        keys[3] = {tr("Confirm\nPower Off"), true};
        break;
    default:
        break;
    }
    if (m_emulated) {
        // Every key of a box another program asked for closes it.
        for (SoftKey& key : keys)
            if (key.text.isEmpty())
                key = {QStringLiteral(" "), false};
    }
    QPushButton* const buttonsOfForm[4] = {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3, m_form.buttonF4};
    for (int i = 0; i < 4; ++i)
        setSoftKeyAction(Qt::Key_F1 + i, buttonsOfForm[i], keys[i].text, keys[i].accept);
}

// SLOT() turns the slot name into a string that Qt resolves at run time, so renaming a slot is not
// caught by the compiler. An emulated BUTTONS_NO_YES box shown modeless sends even its Yes key to
// rejectModeless.
void InfoView::setSoftKeyAction(int key, QAbstractButton* button, const QString& text, bool accept)
{
    const char* slot = nullptr;
    if (isModal())
        slot = accept ? SLOT(accept()) : SLOT(reject());
    else
        slot = accept && !m_emulated ? SLOT(acceptModeless()) : SLOT(rejectModeless());
    setSoftKey(key, button, text, this, slot);
}

void InfoView::showQueuedMessage(const InfoMessage& message)
{
    // Modality and m_emulated have to be set before setButtons, which reads both while choosing
    // slots. Left modal, the keys would be wired to accept() and reject() instead of the modeless
    // pair that closes through the manager.
    setModal(false);
    m_messageId = message.id;
    m_buttons = message.buttons;
    m_emulated = message.emulated;
    setMessage(message.kind, message.title, message.headline, message.text);
    setIcon(message.kind);
    setButtons(message.buttons);
}

// Blocks until the box ends, so the view can live on the stack. True means the accept slot was
// used: F4 in a BUTTONS_CANCEL_CONFIRM box gives true, but F4 in a plain BUTTONS_CONFIRM box is
// wired to reject and gives false.
bool InfoView::execMessage(const InfoMessage& message)
{
    FrontPanelManager* window = FrontPanelManager::getInstance();
    InfoView view(*window, message.id, message.title, message.headline, message.text, message.kind, message.buttons);
    window->wakeUpBacklight();
    // A held F12 must not photograph the box.
    window->stopScreenShotTimer();
    return window->execModalView(&view) == QDialog::Accepted;
}

void InfoView::queueMessage(const InfoMessage& message)
{
    FrontPanelManager* window = FrontPanelManager::getInstance();
    window->wakeUpBacklight();
    window->queueInfoMessage(message);
}

void InfoView::queueMessage(InfoView::MESSAGE id)
{
    queueMessage(buildInfoMessage(id));
}

void InfoView::showEmulatedMessage(const InfoMessage& message)
{
    // The caller's message is const, so the emulated flag is set on a copy.
    InfoMessage copy(message);
    copy.emulated = true;
    FrontPanelManager* window = FrontPanelManager::getInstance();
    // Pending messages are cleared before this one is queued; the reverse order would put the new
    // message at risk of being cleared as well.
    window->clearPendingMessages();
    window->wakeUpBacklight();
    window->queueInfoMessage(copy);
}

void InfoView::closeMessage(InfoView::MESSAGE id)
{
    FrontPanelManager* window = FrontPanelManager::getInstance();
    if (window->getMode() == FrontPanelManager::MODE_INFO_MESSAGE) {
        // The class lock covers both fetching the shared instance and reading its fields. It is
        // released at the end of this block, before removePendingMessage is called.
        thread::LockGuard guard(getClassLock());
        const InfoView* shown = getInstance();
        // A box another program asked for stays until a key closes it.
        if (shown && shown->m_emulated && shown->m_messageId == id)
            return;
    }
    window->removePendingMessage(id);
}

// Reached only from an accepting key of a modeless box that is not emulated, so an emulated
// BUTTONS_CANCEL_POWER_OFF box closes without powering down. m_buttons must therefore still
// describe the message on display.
void InfoView::acceptModeless()
{
    FrontPanelManager* window = FrontPanelManager::getInstance();
    if (m_buttons == BUTTONS_CANCEL_POWER_OFF)
        window->powerDownInstrument();
    window->closeInfoMessage();
}

void InfoView::rejectModeless()
{
    FrontPanelManager::getInstance()->closeInfoMessage();
}

void InfoView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    else
        QWidget::changeEvent(event);
}

} // namespace nivra_ui
