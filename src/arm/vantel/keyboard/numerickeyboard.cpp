/*
 * Builds the keypad and turns its keys into edits of a line edit that cannot be typed into. A
 * digit or point key reaches pressKey(), which shows the validator the text as it would become and
 * inserts the character unless the answer is Invalid. The sign and backspace keys do not ask
 * first, so hasAcceptableInput() judges the whole entry again when Enter arrives. Showing the
 * widget sets a flag that makes the next digit, point or sign key call for an empty entry;
 * backspace cancels it.
 */
#include "keyboard/numerickeyboard.h"

#include "formatting/valueformatting.h"
#include "images/imageresources.h"
#include "keyboard/backspacekeystyle.h"
#include "keyboard/nivradoublevalidator.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

const char* const FORM_STYLE =
    "* {\n"
    "\tbackground: solid #dadee0;\n"
    "}\n"
    "\n"
    "QLineEdit {\n"
    "\tfont-family: Tahoma;\n"
    "\tfont-size: 16px;\n"
    "\tfont-weight: normal;\n"
    "\tborder: 1px solid black;\n"
    "\theight: 26px;\n"
    "\tbackground: white;\n"
    "\tmin-width: 115px;\n"
    "\tmax-width: 115px;\n"
    "}\n"
    "\n"
    "QPushButton {\n"
    "\tcolor: white;\n"
    "\tfont-size: 18px;\n"
    "\tfont-weight: normal;\n"
    "\tbackground-image: url(:/images/keyboard-buttons/static_keyboard_key_35px_x_36px.png);\n"
    "\tmin-width: 35px;\n"
    "\tmax-width: 35px;\n"
    "\theight: 36px;\n"
    "\tborder: 0px;\n"
    "}\n"
    "\n"
    "QPushButton:pressed {\n"
    "\tbackground-image: url(:/images/keyboard-buttons/click_keyboard_key_35px_x_36px.png);\n"
    "}\n"
    "\n";

} // namespace

// Pointers to the child widgets and layouts. Qt's parent-child ownership deletes the objects
// themselves, so deleting a Form releases only this table of pointers.
struct NumericKeyboard::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* frame;
    QHBoxLayout* horizontalLayout;
    QLineEdit* lineEdit;
    QFrame* frameKeys;
    QGridLayout* gridLayout;
    QPushButton* key0;
    QPushButton* key1;
    QPushButton* key2;
    QPushButton* key3;
    QPushButton* key4;
    QPushButton* key5;
    QPushButton* key6;
    QPushButton* key7;
    QPushButton* key8;
    QPushButton* key9;
    QPushButton* keyPlusMinus;
    QFrame* frameKeysBottomRight;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* keyDecimalPoint;
    QPushButton* keyBackspace;

    static QPushButton* makeKey(QWidget* parent, const char* name, const QString& text)
    {
        auto* key = new QPushButton(parent);
        key->setObjectName(QString::fromLatin1(name));
        // Without this a tap could move the focus to the button, which would then get the key
        // events, Enter included, before the keypad does.
        key->setFocusPolicy(Qt::NoFocus);
        key->setText(text);
        return key;
    }

    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("NumericKeyboard"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(189, 197);
        // The backspace rules come last, so that they win over the general button rules where both
        // selectors are equally specific.
        form->setStyleSheet(QString::fromLatin1(FORM_STYLE) + QLatin1String(BACKSPACE_KEY_STYLE));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(5);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        frame = new QFrame(form);
        frame->setObjectName(QStringLiteral("frame"));
        frame->setFrameShape(QFrame::NoFrame);
        frame->setLineWidth(0);
        horizontalLayout = new QHBoxLayout(frame);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        lineEdit = new QLineEdit(frame);
        lineEdit->setObjectName(QStringLiteral("lineEdit"));
        // This stops typed characters only. The slots below still change the text through
        // setText(), insert() and backspace(), which work on a read-only line edit.
        lineEdit->setReadOnly(true);
        lineEdit->setText(QString());
        lineEdit->setEchoMode(QLineEdit::Normal);
        lineEdit->setFrame(true);
        lineEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lineEdit->setFocusPolicy(Qt::WheelFocus);
        horizontalLayout->addWidget(lineEdit);
        horizontalLayout->addItem(new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(frame);

        frameKeys = new QFrame(form);
        frameKeys->setObjectName(QStringLiteral("frameKeys"));
        frameKeys->setFrameShape(QFrame::NoFrame);
        frameKeys->setLineWidth(0);
        gridLayout = new QGridLayout(frameKeys);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(6);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        key7 = makeKey(frameKeys, "key7", QStringLiteral("7"));
        gridLayout->addWidget(key7, 0, 0);
        key8 = makeKey(frameKeys, "key8", QStringLiteral("8"));
        gridLayout->addWidget(key8, 0, 1);
        key9 = makeKey(frameKeys, "key9", QStringLiteral("9"));
        gridLayout->addWidget(key9, 0, 2);
        key4 = makeKey(frameKeys, "key4", QStringLiteral("4"));
        gridLayout->addWidget(key4, 1, 0);
        key5 = makeKey(frameKeys, "key5", QStringLiteral("5"));
        gridLayout->addWidget(key5, 1, 1);
        key6 = makeKey(frameKeys, "key6", QStringLiteral("6"));
        gridLayout->addWidget(key6, 1, 2);
        key1 = makeKey(frameKeys, "key1", QStringLiteral("1"));
        gridLayout->addWidget(key1, 2, 0);
        key2 = makeKey(frameKeys, "key2", QStringLiteral("2"));
        gridLayout->addWidget(key2, 2, 1);
        key3 = makeKey(frameKeys, "key3", QStringLiteral("3"));
        gridLayout->addWidget(key3, 2, 2);
        keyPlusMinus = makeKey(frameKeys, "keyPlusMinus", QStringLiteral("\u00b1"));
        gridLayout->addWidget(keyPlusMinus, 3, 0);
        key0 = makeKey(frameKeys, "key0", QStringLiteral("0"));
        gridLayout->addWidget(key0, 3, 1);
        // The point and backspace share one grid cell through this frame. When the point is
        // hidden, the inner layout closes the gap and the grid itself stays as it is.
        frameKeysBottomRight = new QFrame(frameKeys);
        frameKeysBottomRight->setObjectName(QStringLiteral("frameKeysBottomRight"));
        frameKeysBottomRight->setFrameShape(QFrame::NoFrame);
        horizontalLayout_2 = new QHBoxLayout(frameKeysBottomRight);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(6);
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        keyDecimalPoint = makeKey(frameKeysBottomRight, "keyDecimalPoint", QStringLiteral("."));
        horizontalLayout_2->addWidget(keyDecimalPoint);
        keyBackspace = makeKey(frameKeysBottomRight, "keyBackspace", QString());
        horizontalLayout_2->addWidget(keyBackspace);
        gridLayout->addWidget(frameKeysBottomRight, 3, 2);
        verticalLayout->addWidget(frameKeys);
    }
};

// The pointers in Form are unset until setupUi() has run, so it must come before the hiding and
// the connections. No validator is installed yet: until a value setter has run, pressKey() inserts
// no digit and hasAcceptableInput() is false.
NumericKeyboard::NumericKeyboard(QWidget* parent)
    : QWidget(parent), m_form(new Form), m_locale(QLocale::English, QLocale::UnitedStates)
{
    ensureImageResources();
    m_clearOnNextKey = false;
    // This locale is handed to the decimal validator: a point as separator, and group commas
    // neither written nor read.
    m_locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    m_form->setupUi(this);
    m_form->keyDecimalPoint->hide();
    m_form->keyPlusMinus->hide();
    // The eleven keys share one slot, which finds the key through sender() and inserts its label.
    // Changing a label therefore changes what the key enters.
    for (QPushButton* key : {m_form->key0, m_form->key1, m_form->key2, m_form->key3, m_form->key4, m_form->key5,
                             m_form->key6, m_form->key7, m_form->key8, m_form->key9, m_form->keyDecimalPoint})
        connect(key, &QPushButton::released, this, &NumericKeyboard::pressKey);
    connect(m_form->keyBackspace, &QPushButton::released, this, &NumericKeyboard::pressBackspace);
    connect(m_form->keyPlusMinus, &QPushButton::released, this, &NumericKeyboard::pressPlusMinus);
    connect(m_form->lineEdit, &QLineEdit::returnPressed, this, &NumericKeyboard::verifyAndAccept);
}

NumericKeyboard::~NumericKeyboard()
{
    delete m_form;
}

QLineEdit* NumericKeyboard::lineEdit() const
{
    return m_form->lineEdit;
}

// The search is recursive, so it also finds the two keys inside the bottom right frame. An unknown
// name gives null.
QPushButton* NumericKeyboard::key(const char* name) const
{
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

// A line edit does not own its validator. Without the deletion, the old ones would pile up as
// children of this widget with each call of a value setter. The cast is needed because validator()
// returns a pointer to const.
void NumericKeyboard::replaceValidator(QValidator* validator)
{
    // The line edit may still hold the old one until it takes the new; it
    // goes once control returns to the event loop.
    if (const QValidator* old = m_form->lineEdit->validator())
        const_cast<QValidator*>(old)->deleteLater();
    m_form->lineEdit->setValidator(validator);
}

// Integer mode offers neither point nor sign key, whatever min is. The value is shown as given and
// not clamped: 80 with limits of 1 and 50 appears as 80 and is not acceptable until it is changed.
void NumericKeyboard::setIntValue(int value, int min, int max)
{
    m_form->keyDecimalPoint->hide();
    m_form->keyPlusMinus->hide();
    replaceValidator(new QIntValidator(min, max, this));
    m_form->lineEdit->setText(QString::number(value));
    emit modified();
}

void NumericKeyboard::setFloatValue(float value, float min, float max)
{
    m_form->keyDecimalPoint->show();
    // The sign key appears only if the range reaches below zero.
    m_form->keyPlusMinus->setVisible(min < 0.0f);
    // NivraDoubleValidator does not consult the decimals argument, so the 0 does not forbid
    // fractions. It also parses the entry as float, which makes a typed limit compare equal: for a
    // min of 0.1f the text 0.1 gives the same float, whereas the double 0.1 would lie just below
    // it.
    auto* validator = new NivraDoubleValidator(double(min), double(max), 0, this);
    validator->setLocale(m_locale);
    validator->setNotation(QDoubleValidator::StandardNotation);
    replaceValidator(validator);
    m_form->lineEdit->setText(formatting::formatNumber(value, -1));
    emit modified();
}

// Text that is no integer, such as an empty entry or a lone minus, gives 0, the same as an entered
// 0. hasAcceptableInput() tells the two apart.
int NumericKeyboard::getIntValue() const
{
    bool ok = false;
    const int value = m_form->lineEdit->text().toInt(&ok, 10);
    return ok ? value : 0;
}

float NumericKeyboard::getFloatValue() const
{
    bool ok = false;
    // QString::toFloat() reads in the C locale, so the point is the decimal separator whatever
    // language the system uses.
    const float value = m_form->lineEdit->text().toFloat(&ok);
    return ok ? value : 0.0f;
}

QString NumericKeyboard::getText() const
{
    return m_form->lineEdit->text();
}

// Without a validator the answer is false, unlike that of QLineEdit::hasAcceptableInput(). The
// text is copied because validate() takes its arguments by non-const reference.
bool NumericKeyboard::hasAcceptableInput() const
{
    const QValidator* validator = m_form->lineEdit->validator();
    if (!validator)
        return false;
    QString text = m_form->lineEdit->text();
    int pos = 0;
    return validator->validate(text, pos) == QValidator::Acceptable;
}

void NumericKeyboard::pressKey()
{
    // sender() is null when the slot is called directly and not by a signal; such a call does
    // nothing.
    auto* key = qobject_cast<QPushButton*>(sender());
    if (!key)
        return;
    QLineEdit* edit = m_form->lineEdit;
    const QString keyText = key->text();
    const bool point = keyText == QLatin1String(".");
    if (m_clearOnNextKey) {
        edit->clear();
        m_clearOnNextKey = false;
    }
    // A leading zero gives way to a digit but stays before a point. In integer mode 0 and then 5
    // is meant to give 5, while in decimal mode 0 and then the point gives "0.".
    if (edit->text() == QLatin1String("0") && !point)
        edit->clear();
    // The sign survives when the zero goes: -0 and then 5 becomes -5.
    if (edit->text() == QLatin1String("-0") && !point)
        edit->setText(QStringLiteral("-"));
    // A point pressed first gets a zero before it, so the entry reads "0." and not a bare point.
    if (edit->text().isEmpty() && point)
        edit->setText(QStringLiteral("0"));
    // The candidate below assumes that the character is appended. Moving the cursor to the end,
    // with no selection kept, makes insert() produce exactly that text.
    edit->end(false);
    QString candidate = edit->text() + keyText;
    int pos = candidate.length();
    if (const QValidator* validator = edit->validator()) {
        const QValidator::State state = validator->validate(candidate, pos);
        if (state == QValidator::Intermediate || state == QValidator::Acceptable)
            edit->insert(keyText);
    }
    // Sent even when the validator refused the key, so a receiver cannot take it as proof that the
    // text changed.
    emit modified();
}

// Toggles a leading minus: 12.5 becomes -12.5 and then 12.5 again. An empty entry becomes a lone
// minus, which the decimal validator rates Intermediate, so digits can follow.
void NumericKeyboard::pressPlusMinus()
{
    QLineEdit* edit = m_form->lineEdit;
    if (m_clearOnNextKey) {
        edit->clear();
        m_clearOnNextKey = false;
    }
    const QString text = edit->text();
    // Not validated: a text the validator refuses is shown but cannot be
    // accepted until it is corrected.
    edit->setText(text.startsWith(QLatin1Char('-')) ? text.mid(1) : QStringLiteral("-") + text);
    edit->end(false);
    emit modified();
}

void NumericKeyboard::pressBackspace()
{
    // Backspace corrects the value on show and does not replace it. Dropping the flag first lets a
    // 125 be cut to 12 and continued with 7 to give 127, where the limits allow it.
    m_clearOnNextKey = false;
    QLineEdit* edit = m_form->lineEdit;
    edit->end(false);
    edit->backspace();
    emit modified();
}

void NumericKeyboard::verifyAndAccept()
{
    if (hasAcceptableInput())
        emit acceptedByEnterKey();
}

// Handles Enter while the keypad itself has the focus; the line edit reports its own through
// returnPressed(). Other keys go on to QWidget.
void NumericKeyboard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (hasAcceptableInput())
            emit acceptedByEnterKey();
        // The event stays accepted, so an Enter on an unacceptable entry ends here and is not
        // passed on to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

void NumericKeyboard::showEvent(QShowEvent* event)
{
    // The value setters leave this flag alone, so it makes no difference whether the value is set
    // before or after the widget is shown.
    m_clearOnNextKey = true;
    QWidget::showEvent(event);
}

} // namespace nivra_ui
