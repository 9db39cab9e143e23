/*
 * Runs an on-screen keyboard dialog with one line edit and four soft keys, for direct typing as
 * well as for Chinese, Japanese and Korean input methods. A tapped letter key either posts key
 * events to the line edit, where an input method can pick them up, or inserts its label directly;
 * the key codes that updateKeyLabels stores on the buttons decide which. Language, page, shift and
 * composition state live in the layout manager, and the view reads them back, often through short
 * single-shot timers, because posted events take effect later. An application-level event filter
 * sees the line edit's events first and claims Enter and the function keys for the dialog. After a
 * layout change the keys are relabelled first, then resized if the change crossed between wide and
 * narrow.
 */
#include "keyboard/keyboardview.h"

#include "images/imageresources.h"
#include "keyboard/additionalkeyspopup.h"
#include "keyboard/backspacekeystyle.h"
#include "keyboard/keyboardlayout.h"
#include "keyboard/keyboardlayoutmanager.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/viewform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// Where the keyboard's header and footer differ from the shared frame's.
const char* const FORM_STYLE = "#labelTitle, #labelMidTitle { font-size: 16px; padding-top: 0px; }"
                               "#labelMidTitle { min-width: 100px; max-width: 100px; }"
                               "#frameBottom { background: transparent; }";

const char* const FRAME_MAIN_STYLE = "QFrame {\n"
                                     "\tbackground-color: #dadee0;\n"
                                     "}\n"
                                     "\n"
                                     "#frameEdit {\n"
                                     "\tmax-height: 40px;\n"
                                     "}\n"
                                     "\n"
                                     "QLineEdit {\n"
                                     "\tfont-family: Tahoma;\n"
                                     "\tfont-size: 16px;\n"
                                     "\tfont-weight: normal;\n"
                                     "\tborder: 1px solid black;\n"
                                     "\theight: 26px;\n"
                                     "}\n"
                                     "\n"
                                     "QLabel {\n"
                                     "\tfont-family: Tahoma;\n"
                                     "\tfont-size: 16px;\n"
                                     "\tfont-weight: bold;\n"
                                     "}";

// Shift and the numeric key keep their widths in both layouts, so fixed numbers do here. This
// sheet sits on the row's frame, nearer to the keys than the general key style on frameKeyboard,
// and so takes precedence over it.
const char* const ROW4_STYLE =
    "#keyNumeric {\n"
    "\tmin-width: 90px;\n"
    "\tmax-width: 90px;\n"
    "\theight: 36px;\n"
    "\tbackground-image: url(:/images/keyboard-buttons/static_keyboard_key_90px_x_36px.png);\n"
    "}\n"
    "\n"
    "#keyNumeric:pressed {\n"
    "\tbackground-image: url(:/images/keyboard-buttons/click_keyboard_key_90px_x_36px.png);\n"
    "}\n"
    "\n"
    "#keyShift {\n"
    "\tmin-width: 66px;\n"
    "\tmax-width: 66px;\n"
    "\theight: 36px;\n"
    "\tbackground-image: url(:/images/keyboard-buttons/static_keyboard_key_66px_x_36px.png);\n"
    "}\n"
    "\n"
    "#keyShift:pressed {\n"
    "\tbackground-image: url(:/images/keyboard-buttons/click_keyboard_key_66px_x_36px.png);\n"
    "}";

// The arrows that F2 and F3 start with. setPageSoftKeys clears this sheet when the two buttons
// turn into page keys, and setCaretSoftKeys brings the arrows back.
const char* const BOTTOM_FORM_STYLE =
    "#buttonF2 {\n\timage: url(:/images/keyboard-buttons/left_arrow_32px_x_32px_icon.png);\n}\n\n#buttonF3 "
    "{\n\timage: url(:/images/keyboard-buttons/right_arrow_32px_x_32px_icon.png);\n}";

const char* const CARET_SOFT_KEY_STYLE =
    "#buttonF2 {    image: url(:/images/keyboard-buttons/left_arrow_32px_x_32px_icon.png);}#buttonF3 {    image: "
    "url(:/images/keyboard-buttons/right_arrow_32px_x_32px_icon.png);}";

const char* const SHIFT_ARROW_STYLE = "image: url(:/images/keyboard-buttons/shift_arrow_22px_x_23px.png);";

// %2 stands twice, and one arg() call fills both places. Equal minimum and maximum widths pin the
// key to the width of its background picture.
const char* const KEY_STYLE = "QPushButton {    color: white;    font-size: 18px;    font-weight: normal;    "
                              "background-image: url(:/images/keyboard-buttons/%1);    min-width: %2;    max-width: "
                              "%2;    height: 36px;    border: 0px;}QPushButton::pressed {    background-image: "
                              "url(:/images/keyboard-buttons/%3);}";

const char* const SPACE_STYLE = "#keySpace {    font-size: 12px;    color: grey;    width: %1;    height: 36px;    "
                                "background-image: url(:/images/keyboard-buttons/%2);}#keySpace::pressed {    "
                                "background-image: url(:/images/keyboard-buttons/%3);}";

const QChar READING_MARK(0x25BD); // ▽ a kana reading waits for conversion
const QChar CONVERSION_MARK(0x25BC); // ▼ a conversion is under way

// The width is part of the file name: 42 gives static_keyboard_key_42px_x_36px.png. A new key or
// space width therefore needs a static and a click picture of that size among the resources.
QString staticKeyImage(int width)
{
    return QStringLiteral("static_keyboard_key_%1px_x_36px.png").arg(width);
}

QString clickKeyImage(int width)
{
    return QStringLiteral("click_keyboard_key_%1px_x_36px.png").arg(width);
}

QString keyStyle(int width)
{
    // Each arg() fills the lowest placeholder number still left, so the calls must follow the
    // order %1, %2, %3. The inserted file names contain no percent sign and cannot be taken for a
    // later placeholder.
    return QString::fromLatin1(KEY_STYLE).arg(staticKeyImage(width)).arg(width).arg(clickKeyImage(width));
}

QString spaceStyle(int width)
{
    return QString::fromLatin1(SPACE_STYLE).arg(width).arg(staticKeyImage(width)).arg(clickKeyImage(width));
}

// Qt 5 has no screen-wide painting switch: the view stops its own updates
// instead, so no half-relabelled keyboard reaches the screen.
class PaintingFreeze
{
public:
    explicit PaintingFreeze(QWidget* view) : m_view(view), m_wasEnabled(view->updatesEnabled())
    {
        m_view->setUpdatesEnabled(false);
    }
    ~PaintingFreeze()
    {
        // A freeze made while updates were already off leaves them off, so with nested freezes
        // painting resumes only when the outermost one ends.
        if (m_wasEnabled)
            m_view->setUpdatesEnabled(true);
    }
    // A copy would end the freeze early, when the first of the two objects is destroyed.
    PaintingFreeze(const PaintingFreeze&) = delete;
    PaintingFreeze& operator=(const PaintingFreeze&) = delete;

private:
    QWidget* m_view;
    bool m_wasEnabled;
};

// The languages for which pressSpace may hand Space to the input method and eventFilter may pass
// an F9 release to the view. Korean counts here although evaluateSoftKeyState gives it no soft
// keys of its own.
bool usesInputMethod(int language)
{
    return language == QLocale::Chinese || language == QLocale::Japanese || language == QLocale::Korean;
}

} // namespace

// Pointers to the widgets, which are owned by their Qt parents: deleting the form frees no button
// or frame. The lists row1 to row3 keep the keys from left to right, and both label assignment and
// isExtendedKey rely on those positions.
struct KeyboardView::Form : public ViewForm
{
    QVBoxLayout* verticalLayout_2;
    QFrame* frameEdit;
    QHBoxLayout* horizontalLayout_7;
    QLabel* labelFieldTitle;
    QLineEdit* lineEdit;
    QFrame* frameKeyboard;
    QVBoxLayout* verticalLayout_3;
    QFrame* frameKeyRow1;
    QHBoxLayout* horizontalLayout_3;
    QFrame* frameKeyRow2;
    QHBoxLayout* horizontalLayout_4;
    QFrame* frameKeyRow3;
    QHBoxLayout* horizontalLayout_5;
    QFrame* frameKeyRow4;
    QHBoxLayout* horizontalLayout_6;
    QList<QPushButton*> row1;
    QList<QPushButton*> row2;
    QList<QPushButton*> row3;
    QPushButton* keyBackspace;
    QPushButton* keyShift;
    QPushButton* keySpace;
    QPushButton* keyNumeric;

    static QLabel* makeLabel(QWidget* parent, const char* name)
    {
        auto* label = new QLabel(parent);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    }
    static QFrame* makeFrame(QWidget* parent, const char* name)
    {
        auto* frame = new QFrame(parent);
        frame->setObjectName(QString::fromLatin1(name));
        frame->setFrameShape(QFrame::NoFrame);
        frame->setFrameShadow(QFrame::Raised);
        return frame;
    }
    static QPushButton* makeKey(QWidget* parent, const QString& name)
    {
        auto* key = new QPushButton(parent);
        key->setObjectName(name);
        // A tap must not move the focus away from the line edit, since the input method composes
        // for the widget that has it.
        key->setFocusPolicy(Qt::NoFocus);
        return key;
    }
    static QHBoxLayout* makeRow(QFrame* frame, const char* name, int spacing)
    {
        auto* layout = new QHBoxLayout(frame);
        layout->setObjectName(QString::fromLatin1(name));
        layout->setSpacing(spacing);
        layout->setContentsMargins(0, 0, 0, 0);
        return layout;
    }
    // Appends one key per letter and then two extended keys, so the extended ones sit at the index
    // equal to the number of letters and the one after it. "QWERTYUIOP" puts them at 10 and 11,
    // "ASDFGHJKL" at 9 and 10, "ZXCVBNM" at 7 and 8. isExtendedKey has these numbers written out,
    // so a change to the letters must be made there too.
    static void addKeys(QFrame* frame, QHBoxLayout* layout, const char* letters, const char* extended,
                        QList<QPushButton*>& row)
    {
        for (const char* letter = letters; *letter; ++letter) {
            row << makeKey(frame, QStringLiteral("key") + QLatin1Char(*letter));
            layout->addWidget(row.last());
        }
        for (int i = 1; i <= 2; ++i) {
            row << makeKey(frame, QStringLiteral("keyExtended_%1_%2").arg(QLatin1String(extended)).arg(i));
            layout->addWidget(row.last());
        }
    }
    // One of these at each end centres a row. The top row has none because its keys take up the
    // full width. The layout owns the item once it is added.
    static QSpacerItem* expanding() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

    void setupUi(QDialog* view)
    {
        ViewFormLayout layout;
        layout.statusBarMargin = 3;
        layout.midTitleBesideTitle = true;
        // Has to come first: frameMain, frameBottom, the title labels and the F buttons used from
        // here on belong to the base form and are not created in this method.
        ViewForm::setupUi(view, QStringLiteral("KeyboardView"), QString::fromLatin1(FORM_STYLE), layout);

        frameMain->setStyleSheet(QString::fromLatin1(FRAME_MAIN_STYLE));
        verticalLayout_2 = new QVBoxLayout(frameMain);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 5);
        frameEdit = makeFrame(frameMain, "frameEdit");
        horizontalLayout_7 = makeRow(frameEdit, "horizontalLayout_7", 2);
        horizontalLayout_7->setContentsMargins(8, 0, 8, 0);
        labelFieldTitle = makeLabel(frameEdit, "labelFieldTitle");
        horizontalLayout_7->addWidget(labelFieldTitle);
        lineEdit = new QLineEdit(frameEdit);
        lineEdit->setObjectName(QStringLiteral("lineEdit"));
        // Focus by Tab but not by a tap on the field. Calls to setFocus() still work, and the view
        // uses them to return the focus after its own actions.
        lineEdit->setFocusPolicy(Qt::TabFocus);
        lineEdit->setFrame(true);
        lineEdit->setEchoMode(QLineEdit::Normal);
        horizontalLayout_7->addWidget(lineEdit);
        verticalLayout_2->addWidget(frameEdit);

        frameKeyboard = makeFrame(frameMain, "frameKeyboard");
        // The narrow width, as a start. The extended keys are still visible at this point;
        // connectKeys calls updateKeySizes, which hides or shows them and sets the width that fits
        // the layout.
        frameKeyboard->setStyleSheet(keyStyle(42));
        verticalLayout_3 = new QVBoxLayout(frameKeyboard);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(5);
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);

        frameKeyRow1 = makeFrame(frameKeyboard, "frameKeyRow1");
        horizontalLayout_3 = makeRow(frameKeyRow1, "horizontalLayout_3", 5);
        horizontalLayout_3->setContentsMargins(3, 0, 2, 0);
        addKeys(frameKeyRow1, horizontalLayout_3, "QWERTYUIOP", "1", row1);
        verticalLayout_3->addWidget(frameKeyRow1);

        frameKeyRow2 = makeFrame(frameKeyboard, "frameKeyRow2");
        horizontalLayout_4 = makeRow(frameKeyRow2, "horizontalLayout_4", 5);
        horizontalLayout_4->addItem(expanding());
        addKeys(frameKeyRow2, horizontalLayout_4, "ASDFGHJKL", "2", row2);
        horizontalLayout_4->addItem(expanding());
        verticalLayout_3->addWidget(frameKeyRow2);

        frameKeyRow3 = makeFrame(frameKeyboard, "frameKeyRow3");
        frameKeyRow3->setStyleSheet(QString::fromLatin1(BACKSPACE_KEY_STYLE));
        horizontalLayout_5 = makeRow(frameKeyRow3, "horizontalLayout_5", 5);
        horizontalLayout_5->addItem(expanding());
        addKeys(frameKeyRow3, horizontalLayout_5, "ZXCVBNM", "3", row3);
        keyBackspace = makeKey(frameKeyRow3, QStringLiteral("keyBackspace"));
        horizontalLayout_5->addWidget(keyBackspace);
        horizontalLayout_5->addItem(expanding());
        verticalLayout_3->addWidget(frameKeyRow3);

        frameKeyRow4 = makeFrame(frameKeyboard, "frameKeyRow4");
        frameKeyRow4->setStyleSheet(QString::fromLatin1(ROW4_STYLE));
        horizontalLayout_6 = makeRow(frameKeyRow4, "horizontalLayout_6", 5);
        horizontalLayout_6->addItem(expanding());
        keyShift = makeKey(frameKeyRow4, QStringLiteral("keyShift"));
        keyShift->setStyleSheet(QString::fromLatin1(SHIFT_ARROW_STYLE));
        horizontalLayout_6->addWidget(keyShift);
        keySpace = makeKey(frameKeyRow4, QStringLiteral("keySpace"));
        keySpace->setStyleSheet(spaceStyle(260));
        horizontalLayout_6->addWidget(keySpace);
        keyNumeric = makeKey(frameKeyRow4, QStringLiteral("keyNumeric"));
        horizontalLayout_6->addWidget(keyNumeric);
        horizontalLayout_6->addItem(expanding());
        verticalLayout_3->addWidget(frameKeyRow4);
        verticalLayout_2->addWidget(frameKeyboard);
        frameBottom->setStyleSheet(QString::fromLatin1(BOTTOM_FORM_STYLE));

        buttonF1->setText(QCoreApplication::translate("KeyboardView", "Cancel"));
        buttonF4->setText(QCoreApplication::translate("KeyboardView", "Show Options"));
        keyNumeric->setText(QStringLiteral(".?123"));
        retranslateUi(view);
    }

    void retranslateUi(QDialog* view)
    {
        view->setWindowTitle(QString());
        labelLoggerStatus->setText(QString());
    }
};

// The order matters: the form must exist before the status bar, the soft keys and connectKeys can
// use its widgets, and the layout manager is made in the initialiser list because the first soft
// key update already queries it.
KeyboardView::KeyboardView(ViewHost& host)
    : BaseView(host)
    , ui(new Form)
    , layoutManager(new KeyboardLayoutManager(this))
    , longPressTimer(new QTimer(this))
    , heldKey(nullptr)
    , softKeyState(SOFT_KEYS_NONE)
{
    ensureImageResources();
    ui->setupUi(this);
    initStatusBar();
    setStatusBarLabels(ui->labelLoggerStatus, ui->labelDate, ui->labelWirelessStatus, ui->labelBatteryStatus);
    ui->labelTitle->setText(tr("Edit"));
    ui->lineEdit->setText(QStringLiteral(" "));
    // softKeyState starts as SOFT_KEYS_NONE, a value evaluateSoftKeyState does not produce, so
    // this first call sees a change and fills the four buttons even without force.
    updateSoftKeys(false);
    connectKeys();
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
    connect(longPressTimer, &QTimer::timeout, this, &KeyboardView::alternativeKeysPopUp);
    // updateSoftKeys is overloaded; the cast picks the version without arguments, which a signal
    // can call directly.
    connect(layoutManager, &KeyboardLayoutManager::candidateSelectorUpdated, this,
            static_cast<void (KeyboardView::*)()>(&KeyboardView::updateSoftKeys));
    // Enter closes the dialog this way only when no composition is open: eventFilter and
    // keyPressEvent hold it back from the base class otherwise.
    connect(this, &BaseView::enterKeyPressed, this, &KeyboardView::accept);
}

KeyboardView::~KeyboardView()
{
    // The filter uses the form, so it has to be gone before the form is deleted. The application
    // object may already have been destroyed, hence the test.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // The dialog's own destructor hides the line edit after this body, and
    // the input context drops an unfinished composition on that hide: what
    // the input method then reports (candidates closed) must not reach the
    // soft keys, which go with the form below.
    disconnect(layoutManager, nullptr, this, nullptr);
    delete ui;
    // Drops pointers only. The buttons themselves go later with their parent widgets.
    keys.clear();
}

// Fills the key list and wires the buttons. The letter keys share one pair of slots, which find
// the key through sender(), so those slots have to be reached by a signal from a button to have
// any effect on the text.
void KeyboardView::connectKeys()
{
    // Top row to bottom row, left to right: the order in which updateKeyLabels hands out the
    // characters of the layout's label and code strings.
    keys << ui->row1 << ui->row2 << ui->row3;
    for (QPushButton* key : qAsConst(keys)) {
        key->setFlat(true);
        connect(key, &QPushButton::pressed, this, &KeyboardView::pressKey);
        connect(key, &QPushButton::released, this, &KeyboardView::releaseKey);
    }
    connect(ui->keySpace, &QPushButton::pressed, this, &KeyboardView::pressSpace);
    // While the key is held, auto-repeat emits pressed() again and again, and each one adds a
    // space or, for Backspace below, deletes once more. The letter keys go without it because
    // holding them opens the alternatives.
    ui->keySpace->setAutoRepeat(true);
    connect(ui->keyBackspace, &QPushButton::pressed, this, &KeyboardView::pressBackspace);
    ui->keyBackspace->setAutoRepeat(true);
    connect(ui->keyShift, &QPushButton::pressed, this, &KeyboardView::toggleShiftKey);
    connect(ui->keyNumeric, &QPushButton::pressed, this, &KeyboardView::toggleNumeric);
    updateKeyLabels();
    updateKeySizes();
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
}

QLineEdit* KeyboardView::lineEdit() const
{
    return ui->lineEdit;
}

// Looks the button up by object name, such as "keySpace" or "keyExtended_1_2", among all
// descendants. The result is null when no button has that name.
QPushButton* KeyboardView::button(const char* name) const
{
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

void KeyboardView::setUp(const QString& title, const QString& caption, const QString& text, int maxLength)
{
    // The limit comes before the text because setText() cuts to the limit in force. With 8 left
    // from an earlier use and 20 wanted now, a text of 12 characters set first would lose its last
    // 4.
    ui->lineEdit->setMaxLength(maxLength);
    ui->labelTitle->setText(title);
    ui->labelFieldTitle->setText(caption);
    ui->lineEdit->setText(text);
    // Taken before the language changes, since the layout manager knows only its current layout.
    // The comparison below then spares the costly restyling when the width class stays the same.
    const bool wasWide = isWideLayout();
    int language = nivra_system::DEFAULT_INSTRUMENT_CONFIG.language;
    {
        // Read under the buffer's lock: the view may be set up before the
        // configuration buffer exists (it then keeps the default language).
        thread::LockGuard guard(InstrumentConfigBuffer::getClassLock());
        if (const InstrumentConfigBuffer* buffer = InstrumentConfigBuffer::getInstance())
            language = buffer->getData().language;
    }
    layoutManager->setLanguage(static_cast<QLocale::Language>(language));
    layoutManager->resetPage();
    updateKeyLabels();
    if (wasWide != isWideLayout())
        updateKeySizes();
    // Delayed so that the soft keys are judged by the input method's state after it has reacted to
    // the new text and language.
    QTimer::singleShot(SOFT_KEY_DELAY_MS, this, SLOT(updateSoftKeys()));
}

QString KeyboardView::getText() const
{
    return ui->lineEdit->text();
}

void KeyboardView::activateView()
{
    BaseView::activateView();
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
    if (ui->lineEdit->text().isEmpty()) {
        // A blank that a posted Backspace removes again: the line edit and
        // the input method start from an edit rather than from nothing.
        ui->lineEdit->setText(QStringLiteral(" "));
        QTimer::singleShot(RELABEL_DELAY_MS, this, SLOT(pressBackspace()));
    }
    QTimer::singleShot(SOFT_KEY_DELAY_MS, this, SLOT(updateSoftKeys()));
}

void KeyboardView::showEvent(QShowEvent* event)
{
    activateView();
    BaseView::showEvent(event);
}

// The null test is needed: value() gives null for an index outside the list, and a null key would
// otherwise match it and count as extended.
bool KeyboardView::isExtendedKey(const QPushButton* key) const
{
    return key && (key == ui->row1.value(10) || key == ui->row1.value(11) || key == ui->row2.value(9) ||
                   key == ui->row2.value(10) || key == ui->row3.value(7) || key == ui->row3.value(8));
}

// An unknown layout id yields null and counts as narrow, so callers need no check of their own.
bool KeyboardView::isWideLayout() const
{
    const KeyboardLayout* layout = layoutManager->layouts().value(layoutManager->currentLayoutId(), nullptr);
    return layout && layout->keyCount() == WIDE_KEY_COUNT;
}

bool KeyboardView::isSkkReadingPending() const
{
    return layoutManager->getPreeditText().startsWith(READING_MARK);
}

bool KeyboardView::isSkkConversionPending() const
{
    return layoutManager->getPreeditText().startsWith(CONVERSION_MARK);
}

// True when nothing is being composed or chosen. Enter depends on it: with a reading such as "▽か"
// in the preedit, or a candidate window open, it must settle the input first and may not close the
// dialog.
bool KeyboardView::isInputMethodIdle() const
{
    return !isSkkReadingPending() && !isSkkConversionPending() && layoutManager->getPreeditText().isEmpty() &&
           !layoutManager->isCandidateSelectionActive() && !layoutManager->isCandidateWindowShown();
}

// Queues the event instead of sending it, so the line edit handles it after the calling slot has
// returned; code that follows in the same slot still sees the old text and preedit. The queue
// takes ownership, which is why the event is made with new. Text is passed on only for
// Qt::Key_unknown, and for other keys the code alone says what was pressed.
void KeyboardView::postKeyPress(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QCoreApplication::postEvent(ui->lineEdit, new QKeyEvent(QEvent::KeyPress, key, modifiers,
                                                            key == Qt::Key_unknown ? text : QString(), false, 1));
}

void KeyboardView::postKeyRelease(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QCoreApplication::postEvent(ui->lineEdit, new QKeyEvent(QEvent::KeyRelease, key, modifiers,
                                                            key == Qt::Key_unknown ? text : QString(), false, 1));
    // Any posted key may change the composition, so the soft keys are looked at again once the
    // queued events have had time to take effect.
    QTimer::singleShot(SOFT_KEY_DELAY_MS, this, SLOT(updateSoftKeys()));
}

void KeyboardView::postKey(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    postKeyPress(key, modifiers, text);
    postKeyRelease(key, modifiers, text);
}

void KeyboardView::pressKey()
{
    auto* key = qobject_cast<QPushButton*>(sender());
    // Started for keys with and without a code, because both may offer alternatives. releaseKey
    // stops it, so a short tap opens no pop-up.
    longPressTimer->start(LONG_PRESS_MS);
    heldKey = key;
    if (!key)
        return;
    const QVariant code = key->property("key-code");
    // Without a code the key writes its label, and that waits for the release: a long press can
    // then replace the character with an alternative before anything is inserted.
    if (!code.isValid())
        return;
    const QChar character = code.toChar();
    // Codes 1 to 255 travel as the key number itself: "q" is posted as key 113 with empty text. A
    // character beyond that, such as "か" (0x304B), has no such number here and goes as
    // Qt::Key_unknown with the character as its text. releaseKey makes the same split so that
    // press and release match.
    if (character.unicode() >= 1 && character.unicode() <= 255)
        postKeyPress(character.unicode(), Qt::NoModifier, QString());
    else
        postKeyPress(Qt::Key_unknown, Qt::NoModifier, QString(character));
}

void KeyboardView::releaseKey()
{
    longPressTimer->stop();
    heldKey = nullptr;
    auto* key = qobject_cast<QPushButton*>(sender());
    if (!key)
        return;
    const QVariant code = key->property("key-code");
    if (code.isValid()) {
        const QChar character = code.toChar();
        if (character.unicode() >= 1 && character.unicode() <= 255)
            postKeyRelease(character.unicode(), Qt::NoModifier, QString());
        else
            postKeyRelease(Qt::Key_unknown, Qt::NoModifier, QString(character));
    } else if (!key->text().isEmpty()) {
        // left(1) undoes the doubled ampersand: the label "&&" inserts a single "&".
        ui->lineEdit->insert(key->text().left(1));
    }
}

// During a composition Space belongs to the input method, so it is posted as a key. With an empty
// preedit, or in a language without an input method, a blank is inserted directly and the input
// method is not involved.
void KeyboardView::pressSpace()
{
    if (usesInputMethod(layoutManager->language()) && !layoutManager->getPreeditText().isEmpty())
        postKey(Qt::Key_Space);
    else
        ui->lineEdit->insert(QStringLiteral(" "));
    QTimer::singleShot(SOFT_KEY_DELAY_MS, this, SLOT(updateSoftKeys()));
}

void KeyboardView::pressBackspace()
{
    postKey(Qt::Key_Backspace);
}

void KeyboardView::moveTextCaretLeft()
{
    postKey(Qt::Key_Left);
}

void KeyboardView::moveTextCaretRight()
{
    postKey(Qt::Key_Right);
}

// Runs when a letter key has been held for LONG_PRESS_MS. The timer repeats by default, so it is
// stopped first; otherwise it would fire again while the pop-up's own event loop is running.
void KeyboardView::alternativeKeysPopUp()
{
    longPressTimer->stop();
    if (!heldKey)
        return;
    // Kept because the pop-up takes the focus for a while. The caret is put back here before the
    // insertion and once more at the end, after the focus has returned.
    int caret = ui->lineEdit->cursorPosition();
    const QString text = heldKey->text();
    const QString alternatives = layoutManager->alternativeKeys(text.isEmpty() ? QChar(0) : text.at(0));
    // With one alternative or none there is nothing to choose. The key stays down in that case,
    // and its release still writes the character as usual.
    if (alternatives.size() > 1) {
        AdditionalKeysPopUp popUp(alternatives, nullptr);
        // The finger now belongs to the pop-up: the key must neither emit
        // released() nor write its own character.
        heldKey->setDown(false);
        if (popUp.exec() == QDialog::Accepted) {
            ui->lineEdit->setCursorPosition(caret);
            ui->lineEdit->insert(popUp.selectedKey());
            // Steps over the inserted character: with the caret at 3, the chosen character becomes
            // the fourth and typing goes on from 4.
            caret += 1;
        }
    }
    heldKey = nullptr;
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
    ui->lineEdit->setCursorPosition(caret);
}

// Paging is left to the input method, which receives Page Up through the line edit; the view keeps
// no page number.
void KeyboardView::previousSelectorPage()
{
    postKey(Qt::Key_PageUp);
}

void KeyboardView::nextSelectorPage()
{
    postKey(Qt::Key_PageDown);
}

void KeyboardView::toggleOptionsSoftkey()
{
    layoutManager->toggleCandidateWindow();
    QTimer::singleShot(SOFT_KEY_DELAY_MS, this, SLOT(updateSoftKeys()));
}

// The view stores no kanji mode. It posts Shift+Q and learns the outcome from the mark at the
// start of the preedit when the soft keys are next updated; the two methods below work the same
// way with their own key combinations.
void KeyboardView::startKanjiMode()
{
    postKey(Qt::Key_Q, Qt::ShiftModifier);
}

void KeyboardView::finishKanjiMode()
{
    postKey(Qt::Key_C, Qt::ControlModifier);
}

// Serves the F4 soft key and also Enter, which eventFilter redirects here while the input method
// is busy. The posted key is J, not Enter, so the filter does not catch it again.
void KeyboardView::acceptCandidateString()
{
    postKey(Qt::Key_J, Qt::ControlModifier);
}

void KeyboardView::toggleShiftKey()
{
    // Outside the kana modes shift is the layout manager's own state and changes at once, so
    // labels and sizes can follow immediately.
    if (!layoutManager->isHiraganaMode() && !layoutManager->isKatakanaMode()) {
        const bool wasWide = isWideLayout();
        layoutManager->toggleShift();
        updateKeyLabels();
        if (wasWide != isWideLayout())
            updateKeySizes();
    } else {
        // The input method switches between hiragana and katakana; the
        // labels follow once it has.
        postKey(Qt::Key_Q, Qt::ControlModifier);
        QTimer::singleShot(RELABEL_DELAY_MS, this, SLOT(updateHiraganaKatakanaMode()));
    }
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
}

// Goes to the next page of the layout. Any open composition is cancelled by updateKeyLabels on the
// way.
void KeyboardView::toggleNumeric()
{
    const bool wasWide = isWideLayout();
    layoutManager->nextPage();
    updateKeyLabels();
    if (wasWide != isWideLayout())
        updateKeySizes();
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
}

// In the kana modes the key shows the script it switches to: "カナ" while hiragana is active, "かな"
// while katakana is. The sheet is emptied then, because the shift arrow would be drawn along with
// the text.
void KeyboardView::updateShiftKey()
{
    if (layoutManager->isHiraganaMode()) {
        ui->keyShift->setText(QStringLiteral("カナ"));
        ui->keyShift->setStyleSheet(QString());
        layoutManager->syncShiftWithKanaMode();
    } else if (layoutManager->isKatakanaMode()) {
        ui->keyShift->setText(QStringLiteral("かな"));
        ui->keyShift->setStyleSheet(QString());
        layoutManager->syncShiftWithKanaMode();
    } else {
        ui->keyShift->setText(QString());
        ui->keyShift->setStyleSheet(QString::fromLatin1(SHIFT_ARROW_STYLE));
    }
}

// Names the language on the space key only while its native page is showing; on the Latin and
// numeric pages, or without a native layout, the key stays blank.
void KeyboardView::updateSpaceKey()
{
    if (layoutManager->nativeLayout() == KeyboardLayoutManager::LAYOUT_NONE ||
        layoutManager->page() != KeyboardLayoutManager::PAGE_NATIVE)
        ui->keySpace->setText(QString());
    else
        ui->keySpace->setText(nivra_system::languageName(static_cast<QLocale::Language>(layoutManager->language())));
}

void KeyboardView::updateHiraganaKatakanaMode()
{
    updateKeyLabels();
}

// Brings the captions and key codes in line with the layout manager's page, shift and language. It
// closes an open composition first, so it must run after the layout has changed but without
// waiting for the posted keys.
void KeyboardView::updateKeyLabels()
{
    // Escape takes a conversion back to its reading, and a reading away:
    // no part of a composition outlives the layout it was typed on.
    if (isSkkConversionPending())
        postKey(Qt::Key_Escape);
    // Posting does not change the preedit yet, so both tests see the same text: "▼" meets both and
    // gets two Escapes, "▽" meets only this one and gets one.
    if (isSkkReadingPending() || isSkkConversionPending())
        postKey(Qt::Key_Escape);
    // Tested before the Escape above is handled: the composition as it was.
    if (!layoutManager->getPreeditText().isEmpty())
        moveTextCaretRight();

    PaintingFreeze freeze(this);
    // Comes before the labels are fetched, because in the kana modes it makes the layout manager's
    // shift follow the script.
    updateShiftKey();
    updateSpaceKey();
    // Forced, since the captions are to be written again even if the soft key state is the same as
    // before.
    updateSoftKeys(true);

    const QString labels = layoutManager->currentLabels();
    const QString codes = layoutManager->currentKeyCodes();
    const bool wide = isWideLayout();
    // Counts the keys in use, not the buttons. In a narrow layout the extended keys are skipped
    // without using up a character, so the "A" key takes character 10, right after the ten keys
    // above it; in a wide layout two extended keys come before it and it takes 12.
    int i = 0;
    for (QPushButton* key : qAsConst(keys)) {
        // An invalid value removes the property. Keys of a layout without codes then fail the
        // isValid() test in pressKey and releaseKey and insert their label instead.
        key->setProperty("key-code", QVariant());
        if (isExtendedKey(key) && !wide)
            continue;
        const QChar label = i < labels.size() ? labels.at(i) : QChar(0);
        // A lone "&" would mark a shortcut instead of showing.
        key->setText(label == QLatin1Char('&') ? QStringLiteral("&&") : QString(label));
        if (!codes.isEmpty())
            key->setProperty("key-code", QVariant(i < codes.size() ? codes.at(i) : QChar(0)));
        ++i;
    }

    // The caption tells what the next press leads to, not what is showing: the Latin page offers
    // ".?123", and the numeric page offers the native language or, without one, "ABC".
    switch (layoutManager->page()) {
    case KeyboardLayoutManager::PAGE_NATIVE:
        ui->keyNumeric->setText(QStringLiteral("ABC"));
        break;
    case KeyboardLayoutManager::PAGE_LATIN:
        ui->keyNumeric->setText(QStringLiteral(".?123"));
        break;
    case KeyboardLayoutManager::PAGE_NUMERIC:
        ui->keyNumeric->setText(
            layoutManager->nativeLayout() == KeyboardLayoutManager::LAYOUT_NONE
                ? QStringLiteral("ABC")
                : nivra_system::languageShortName(static_cast<QLocale::Language>(layoutManager->language())));
        break;
    default:
        break;
    }
}

void KeyboardView::updateKeySizes()
{
    // A style sheet change reaches only widgets that are polished already;
    // the others would keep the rules they cached before.
    ensurePolished();
    PaintingFreeze freeze(this);
    setAttribute(Qt::WA_ForceUpdatesDisabled, true);
    const bool wide = isWideLayout();
    for (QPushButton* key : qAsConst(keys)) {
        if (isExtendedKey(key))
            key->setVisible(wide);
    }
    // The sizes make the top row fill nearly the same width either way, including its margins of 3
    // and 2: wide gives 12 × 35 + 11 × 5 + 5 = 480, narrow gives 10 × 42 + 9 × 6 + 5 = 479.
    const int keyWidth = wide ? 35 : 42;
    const int spaceWidth = wide ? 260 : 234;
    const int spacing = wide ? 5 : 6;
    ui->frameKeyboard->setStyleSheet(keyStyle(keyWidth));
    ui->keySpace->setStyleSheet(spaceStyle(spaceWidth));
    for (QFrame* row : {ui->frameKeyRow1, ui->frameKeyRow2, ui->frameKeyRow3, ui->frameKeyRow4})
        row->layout()->setSpacing(spacing);
    setAttribute(Qt::WA_ForceUpdatesDisabled, false);
}

// Derives the state from the page, the language and the composition, without touching the buttons.
// Off the native page F2 and F3 are plain caret keys whatever the input method is doing.
void KeyboardView::evaluateSoftKeyState()
{
    if (layoutManager->page() != KeyboardLayoutManager::PAGE_NATIVE) {
        softKeyState = SOFT_KEYS_CARET;
        return;
    }
    switch (layoutManager->language()) {
    case QLocale::Japanese:
        // The mark decides first. "▽" offers the translation and no mark offers the start of kanji
        // mode. With "▼", an open candidate window can be hidden, a running selection without a
        // window can be shown, and with neither the string can be accepted.
        if (isSkkReadingPending())
            softKeyState = SOFT_KEYS_TRANSLATE_KANJI;
        else if (!isSkkConversionPending())
            softKeyState = SOFT_KEYS_START_KANJI;
        else if (layoutManager->isCandidateWindowShown())
            softKeyState = SOFT_KEYS_HIDE_OPTIONS;
        else if (!layoutManager->isCandidateSelectionActive())
            softKeyState = SOFT_KEYS_ACCEPT_KANJI;
        else
            softKeyState = SOFT_KEYS_SHOW_OPTIONS;
        break;
    case QLocale::Chinese:
        if (!layoutManager->isCandidateSelectionActive())
            softKeyState = SOFT_KEYS_CARET;
        else if (layoutManager->isCandidateWindowShown())
            softKeyState = SOFT_KEYS_HIDE_OPTIONS;
        else
            softKeyState = SOFT_KEYS_SHOW_OPTIONS;
        break;
    default:
        softKeyState = SOFT_KEYS_CARET;
        break;
    }
}

// Fills only entries 1 and 2 of the arrays; Cancel and the F4 action stay with the caller. The
// captions are single blanks because the style sheet draws arrows there, and auto-repeat lets a
// held button run through the text.
void KeyboardView::setCaretSoftKeys(QString texts[4], const char* methods[4])
{
    texts[1] = QStringLiteral(" ");
    methods[1] = SLOT(moveTextCaretLeft());
    texts[2] = QStringLiteral(" ");
    methods[2] = SLOT(moveTextCaretRight());
    ui->frameBottom->setStyleSheet(QString::fromLatin1(CARET_SOFT_KEY_STYLE));
    ui->buttonF2->setAutoRepeat(true);
    ui->buttonF3->setAutoRepeat(true);
}

void KeyboardView::setPageSoftKeys(QString texts[4], const char* methods[4])
{
    texts[1] = tr("Previous\nPage");
    methods[1] = SLOT(previousSelectorPage());
    texts[2] = tr("Next\nPage");
    methods[2] = SLOT(nextSelectorPage());
    // Removes the arrow pictures, which would otherwise show behind the page captions. Auto-repeat
    // goes off as well, so a held button turns one page at a time.
    ui->frameBottom->setStyleSheet(QString());
    ui->buttonF2->setAutoRepeat(false);
    ui->buttonF3->setAutoRepeat(false);
}

// Rewrites the four soft keys when the state has changed, or in any case with force. Timers call
// it often, and the early return keeps those calls cheap.
void KeyboardView::updateSoftKeys(bool force)
{
    // In front of every other filter, the input context's too (it filters
    // at the application): the view decides Enter and the soft keys first.
    qApp->installEventFilter(this);

    const int previous = softKeyState;
    evaluateSoftKeyState();
    if (previous == softKeyState && !force)
        return;

    QString texts[4];
    // SLOT() yields a plain string, so the compiler does not check these names: a renamed slot
    // must be renamed here too. A null entry means no action, as for F4 in the caret state.
    const char* methods[4] = {nullptr, nullptr, nullptr, nullptr};
    texts[0] = tr("Cancel");
    methods[0] = SLOT(reject());
    const bool pages = layoutManager->hasMultipleCandidatePages();
    switch (softKeyState) {
    case SOFT_KEYS_CARET:
        setCaretSoftKeys(texts, methods);
        break;
    case SOFT_KEYS_SHOW_OPTIONS:
        setCaretSoftKeys(texts, methods);
        texts[3] = tr("Show\nOptions");
        methods[3] = SLOT(toggleOptionsSoftkey());
        break;
    case SOFT_KEYS_HIDE_OPTIONS:
        if (pages)
            setPageSoftKeys(texts, methods);
        else
            setCaretSoftKeys(texts, methods);
        texts[3] = tr("Hide\nOptions");
        methods[3] = SLOT(toggleOptionsSoftkey());
        break;
    case SOFT_KEYS_START_KANJI:
        setCaretSoftKeys(texts, methods);
        texts[3] = tr("Start\nKanji Mode");
        methods[3] = SLOT(startKanjiMode());
        break;
    case SOFT_KEYS_TRANSLATE_KANJI:
        setCaretSoftKeys(texts, methods);
        texts[3] = tr("Translate\nto Kanji");
        methods[3] = SLOT(finishKanjiMode());
        break;
    case SOFT_KEYS_ACCEPT_KANJI:
        if (pages)
            setPageSoftKeys(texts, methods);
        else
            setCaretSoftKeys(texts, methods);
        texts[3] = tr("Accept\nKanji String");
        methods[3] = SLOT(acceptCandidateString());
        break;
    default:
        break;
    }
    QPushButton* buttons[4] = {ui->buttonF1, ui->buttonF2, ui->buttonF3, ui->buttonF4};
    // Works because the key codes for F1 to F4 are consecutive, so index 0 is F1 and index 3 is
    // F4.
    for (int i = 0; i < 4; ++i)
        setSoftKey(Qt::Key_F1 + i, buttons[i], texts[i], this, methods[i]);
}

void KeyboardView::updateSoftKeys()
{
    updateSoftKeys(false);
}

void KeyboardView::updateSoftKeysWithADelay()
{
    QTimer::singleShot(SOFT_KEY_DELAY_MS, this, SLOT(updateSoftKeys()));
}

// Being installed on the application, it is offered the events of every object and lets through
// all but the line edit's. Returning true keeps an event from the input method and the line edit;
// returning false leaves it to them.
bool KeyboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (!event || watched != ui->lineEdit)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::InputMethod) {
        // The preedit changes when the line edit handles this event, which is after the filter
        // returns, so the soft keys have to wait.
        QTimer::singleShot(SOFT_KEY_DELAY_MS, this, SLOT(updateSoftKeys()));
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;

    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const bool press = type == QEvent::KeyPress;
    const int key = keyEvent->key();
    const int language = layoutManager->language();
    // Calls the view's handler directly, since the event is addressed to the line edit and would
    // not reach the dialog once it is stopped here.
    const auto toView = [this, press, keyEvent] {
        if (press)
            keyPressEvent(keyEvent);
        else
            keyReleaseEvent(keyEvent);
    };
    bool stop = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!isInputMethodIdle())
            acceptCandidateString();
        else
            toView();
        stop = true;
    } else if ((key >= Qt::Key_F1 && key <= Qt::Key_F4) || key == Qt::Key_F12) {
        toView();
        stop = true;
    } else if (key == Qt::Key_F9) {
        // F9 is split: the press goes to the view only while a Japanese reading is pending, the
        // release for Chinese, Japanese and Korean alike. In other cases it continues to the line
        // edit.
        if (press && language == QLocale::Japanese && isSkkReadingPending()) {
            toView();
            stop = true;
        } else if (!press && usesInputMethod(language)) {
            toView();
            stop = true;
        }
    }
    if (!press)
        QTimer::singleShot(SOFT_KEY_DELAY_MS, this, SLOT(updateSoftKeys()));
    return stop;
}

// Catches an Enter that reaches the dialog itself during a composition. It is accepted without
// effect, so the base class does not act on it and the dialog stays open.
void KeyboardView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isInputMethodIdle()) {
        event->accept();
        return;
    }
    BaseView::keyPressEvent(event);
}

void KeyboardView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    else
        QWidget::changeEvent(event);
}

} // namespace nivra_ui
