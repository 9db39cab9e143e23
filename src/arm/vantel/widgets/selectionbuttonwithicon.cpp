/*
 * Runs a menu item that shows the focus of a small push button inside it. Focus given to the item
 * is passed on to the button, whose focus signals come back to handleFocusIn and handleFocusOut;
 * these change colours and icon and emit the item's own signals. A choice arrives in two ways: at
 * once when the inner button is clicked, or after a delay when the mouse is pressed on the item.
 */
#include "widgets/selectionbuttonwithicon.h"

#include "widgets/selectionbutton.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>

namespace nivra_ui {

namespace {

// One delay for all items of the process, read at each press, so a timer already running keeps its
// old delay.
int g_clickDelayMs = SelectionButtonWithIcon::DEFAULT_CLICK_DELAY_MS;

const char* const FORM_STYLE = "* {font-family: \"Tahoma\";}\n"
                               "#frameTextAndIcon {background-color: #5c5b57; color: white; min-height: 20px;}\n"
                               "QLabel {font-weight: bold; font-size: 14px; color: white;}\n"
                               "#pushButton {max-width: 1px;}";
// Set on the frame itself, where a style sheet takes precedence over the one inherited from the
// form. That is why these plain selectors win over the form's rule for #frameTextAndIcon.
const char* const FOCUSED_STYLE = "* {background: solid #ffc20f;}QLabel {color: black;}";
const char* const UNFOCUSED_STYLE = "* {background: solid #5c5b57;}QLabel {color: white;}";

} // namespace

struct SelectionButtonWithIcon::Form
{
    QHBoxLayout* horizontalLayout;
    SelectionButton* pushButton;
    QFrame* frameTextAndIcon;
    QHBoxLayout* horizontalLayout_2;
    QLabel* labelText;
    QLabel* labelIcon;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("SelectionButtonWithIcon"));
        form->resize(42, 28);
        form->setStyleSheet(QString::fromLatin1(FORM_STYLE));
        horizontalLayout = new QHBoxLayout(form);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);

        pushButton = new SelectionButton(form);
        pushButton->setObjectName(QStringLiteral("pushButton"));
        // Lets the button take the focus by Tab as well as by a click.
        pushButton->setFocusPolicy(Qt::StrongFocus);
        pushButton->setMaximumWidth(1);
        horizontalLayout->addWidget(pushButton);

        frameTextAndIcon = new QFrame(form);
        frameTextAndIcon->setObjectName(QStringLiteral("frameTextAndIcon"));
        frameTextAndIcon->setLineWidth(0);
        horizontalLayout_2 = new QHBoxLayout(frameTextAndIcon);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(3);
        horizontalLayout_2->setContentsMargins(0, 0, 3, 0);
        // This spacer and its twin at the end have no width of their own but expand alike, which
        // keeps text and icon centred together.
        horizontalLayout_2->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        labelText = new QLabel(frameTextAndIcon);
        labelText->setObjectName(QStringLiteral("labelText"));
        horizontalLayout_2->addWidget(labelText);
        labelIcon = new QLabel(frameTextAndIcon);
        labelIcon->setObjectName(QStringLiteral("labelIcon"));
        horizontalLayout_2->addWidget(labelIcon);
        horizontalLayout_2->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        // The stretch gives the frame all the width that the button leaves.
        horizontalLayout->addWidget(frameTextAndIcon, 1);

        frameTextAndIcon->raise();
        pushButton->raise();
    }
};

// Both icons are loaded up front, so a focus change just swaps pixmaps.
SelectionButtonWithIcon::SelectionButtonWithIcon(const QString& text, const QString& iconPath,
                                                 const QString& focusedIconPath, QWidget* parent)
    : QWidget(parent), m_form(new Form), m_icon(iconPath), m_focusedIcon(focusedIconPath)
{
    m_form->setupUi(this);
    m_form->labelText->setText(text);
    m_form->labelIcon->setPixmap(m_icon);
    connect(m_form->pushButton, &SelectionButton::gotFocus, this, &SelectionButtonWithIcon::handleFocusIn);
    connect(m_form->pushButton, &SelectionButton::lostFocus, this, &SelectionButtonWithIcon::handleFocusOut);
    // Signal to signal: a click made with the keyboard, such as Space on the focused button, is
    // passed on without the delay of a mouse press.
    connect(m_form->pushButton, &QPushButton::clicked, this, &SelectionButtonWithIcon::clicked);
}

// Form is complete here, as the unique_ptr needs for deleting it.
SelectionButtonWithIcon::~SelectionButtonWithIcon() = default;

SelectionButton* SelectionButtonWithIcon::button() const
{
    // The item keeps ownership of the button, so the pointer is valid no longer than the item.
    return m_form->pushButton;
}

void SelectionButtonWithIcon::setClickDelayMs(int delayMs)
{
    g_clickDelayMs = delayMs;
}

int SelectionButtonWithIcon::clickDelayMs()
{
    return g_clickDelayMs;
}

void SelectionButtonWithIcon::handleFocusIn()
{
    // The look changes before the signal goes out, so a receiver finds the item already
    // highlighted.
    m_form->frameTextAndIcon->setStyleSheet(QString::fromLatin1(FOCUSED_STYLE));
    m_form->labelIcon->setPixmap(m_focusedIcon);
    emit gotFocus();
}

void SelectionButtonWithIcon::handleFocusOut()
{
    m_form->frameTextAndIcon->setStyleSheet(QString::fromLatin1(UNFOCUSED_STYLE));
    m_form->labelIcon->setPixmap(m_icon);
    emit lostFocus();
}

void SelectionButtonWithIcon::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Leads through focusInEvent to the inner button and so to handleFocusIn. In an active window,
    // pressing an item that already has the focus takes it from the button for a moment, so
    // lostFocus is emitted and then gotFocus.
    setFocus(Qt::OtherFocusReason);
    // The item shows its focus first; the choice follows once the user has
    // seen it. The item is the timer's context: a menu rebuilt meanwhile
    // drops the click with the item.
    QTimer::singleShot(g_clickDelayMs, this, [this] { emit clicked(); });
}

void SelectionButtonWithIcon::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Handing on the reason lets the button tell Tab from a mouse press. The item itself loses the
    // focus again here, which is why the highlight follows the button's signals and not the item's
    // own focus events.
    m_form->pushButton->setFocus(event->reason());
}

} // namespace nivra_ui
