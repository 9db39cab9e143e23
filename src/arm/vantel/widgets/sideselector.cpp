/*
 * Builds a column of menu buttons and moves the panel between a shown and a hidden x position;
 * setDefaultGeometry makes it visible, and from then on showing and hiding change its place and
 * its enabled state. Clicks run through one signal mapper, which turns the clicked item into its
 * id for notifySelection; that hides the panel and then emits `selected`. One timer is restarted
 * by key input and focus changes and calls moveOut when it runs out. setDefaultGeometry has to run
 * before the first moveIn, because both positions are 0 until then.
 */
#include "widgets/sideselector.h"

#include "widgets/selectionbutton.h"
#include "widgets/selectionbuttonwithicon.h"

#include <QFrame>
#include <QKeyEvent>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// One wait length shared by all selectors. A timer that is already running keeps the length it was
// started with.
int g_autoHideMs = SideSelector::DEFAULT_AUTO_HIDE_MS;

const char* const PANEL_STYLE =
    "* {background-color: #5c5b57;}\n"
    "#frameSelection {min-width: 119px; max-width: 119px;}\n"
    "QPushButton {font-weight: bold; font-size: 14px; color: white; background: solid #5c5b57; "
    "min-height: 20px; border-radius: 0px; padding-left: 5px;}\n"
    "QPushButton:focus {background: solid #ffc20f; outline: none; color: black; "
    "image: url(:/images/vertical-arrows-black-on-orange.png); image-position: left;}";

} // namespace

// Holds plain pointers: the widgets and layouts belong to the Qt parent tree under the panel, so
// deleting a Form deletes none of them.
struct SideSelector::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* frameSelection;
    QVBoxLayout* verticalLayout_2;
    QSpacerItem* verticalSpacer;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("SideSelector"));
        form->setWindowModality(Qt::ApplicationModal);
        form->resize(121, 300);
        form->setWindowTitle(QString());
        form->setStyleSheet(QString::fromLatin1(PANEL_STYLE));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(5);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        frameSelection = new QFrame(form);
        frameSelection->setObjectName(QStringLiteral("frameSelection"));
        frameSelection->setFrameShape(QFrame::StyledPanel);
        frameSelection->setFrameShadow(QFrame::Raised);
        verticalLayout_2 = new QVBoxLayout(frameSelection);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(5);
        verticalLayout_2->setContentsMargins(5, 5, 5, 5);
        // The expanding spacer stays last and pushes the items to the top. Both addItem overloads
        // count on it being there.
        verticalSpacer = new QSpacerItem(20, 285, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_2->addItem(verticalSpacer);
        verticalLayout->addWidget(frameSelection);
    }
};

SideSelector::SideSelector(QWidget* parent)
    : QWidget(parent), m_form(new Form), m_mapper(new QSignalMapper(this)), m_autoHideTimer(new QTimer(this))
{
    m_form->setupUi(this);
    m_autoHideTimer->setSingleShot(true);
    connect(m_mapper, &QSignalMapper::mappedInt, this, &SideSelector::notifySelection);
    connect(m_autoHideTimer, &QTimer::timeout, this, &SideSelector::moveOut);
}

SideSelector::~SideSelector() = default;

void SideSelector::setAutoHideMs(int delayMs)
{
    g_autoHideMs = delayMs;
}

int SideSelector::autoHideMs()
{
    return g_autoHideMs;
}

void SideSelector::setDefaultGeometry()
{
    m_top = 20;
    m_shownX = 361;
    // 361 + 119 = 480, so the hidden panel starts just where the shown one ends.
    m_hiddenX = 480;
    resize(119, 252);
    move(m_shown ? m_shownX : m_hiddenX, m_top);
    setVisible(true);
    setEnabled(false);
}

void SideSelector::addItem(const QString& text, int id)
{
    auto* button = new SelectionButton(text, m_form->frameSelection);
    button->setFocusPolicy(Qt::StrongFocus);
    // map() without an argument finds the id by its sender, so the button has to be connected to
    // it directly.
    connect(button, &QPushButton::clicked, m_mapper, qOverload<>(&QSignalMapper::map));
    connect(button, &SelectionButton::gotFocus, this, &SideSelector::restartAutoHide);
    m_mapper->removeMappings(button);
    m_mapper->setMapping(button, id);
    // Index count() - 1 is the place just before the spacer: with two items count() is 3, and the
    // new item goes in at 2, below the others.
    m_form->verticalLayout_2->insertWidget(m_form->verticalLayout_2->count() - 1, button);
    // The layout would show it only from the event loop, too late for a
    // moveIn that follows at once.
    button->show();
}

void SideSelector::addItem(const QString& text, const QString& iconPath, const QString& focusedIconPath, int id)
{
    auto* item = new SelectionButtonWithIcon(text, iconPath, focusedIconPath, m_form->frameSelection);
    connect(item, &SelectionButtonWithIcon::clicked, m_mapper, qOverload<>(&QSignalMapper::map));
    connect(item, &SelectionButtonWithIcon::gotFocus, this, &SideSelector::restartAutoHide);
    m_mapper->removeMappings(item);
    m_mapper->setMapping(item, id);
    m_form->verticalLayout_2->insertWidget(m_form->verticalLayout_2->count() - 1, item);
    item->show();
}

int SideSelector::itemCount() const
{
    // The search goes into nested children: two plain items and one with an icon give 3 + 1 = 4.
    return m_form->frameSelection->findChildren<SelectionButton*>().size() +
           m_form->frameSelection->findChildren<SelectionButtonWithIcon*>().size();
}

// The first loop also deletes the buttons inside the icon items, the second the icon items
// themselves. The spacer stays, which keeps addItem's index right, and the mapper drops the id of
// a deleted object by itself.
void SideSelector::clearItems()
{
    for (SelectionButton* button : m_form->frameSelection->findChildren<SelectionButton*>()) {
        m_form->verticalLayout_2->removeWidget(button);
        delete button;
    }
    for (SelectionButtonWithIcon* item : m_form->frameSelection->findChildren<SelectionButtonWithIcon*>()) {
        m_form->verticalLayout_2->removeWidget(item);
        delete item;
    }
}

void SideSelector::moveIn(int id)
{
    // Started before the check, so a call on a shown menu extends its wait and leaves the focus
    // where it is.
    m_autoHideTimer->start(g_autoHideMs);
    if (m_shown)
        return;
    m_shown = true;
    // Enabling comes before focusItem, since Qt gives no focus to a disabled widget.
    setEnabled(true);
    if (itemCount() > 0)
        focusItem(id);
    move(m_shownX, m_top);
}

void SideSelector::moveIn()
{
    // With -1 focusItem falls back to the first item, unless an item was added with that very id.
    moveIn(-1);
}

void SideSelector::focusItem(int id)
{
    QWidget* target = qobject_cast<QWidget*>(m_mapper->mapping(id));
    // Qt searches the direct children before the deeper ones, so this is the
    // first plain item or else the button inside the first icon item.
    if (target == nullptr)
        target = m_form->frameSelection->findChild<SelectionButton*>();
    if (target == nullptr)
        target = m_form->frameSelection->findChild<SelectionButtonWithIcon*>();
    if (target != nullptr)
        target->setFocus(Qt::TabFocusReason);
}

void SideSelector::moveOut()
{
    m_autoHideTimer->stop();
    m_shown = false;
    move(m_hiddenX, m_top);
    // Disabling takes the focus away from the items; the parent then gets it, so that further keys
    // reach the screen. This also happens when the menu was hidden already.
    setEnabled(false);
    if (QWidget* parent = parentWidget())
        parent->setFocus(Qt::OtherFocusReason);
}

void SideSelector::hideOut()
{
    moveOut();
}

void SideSelector::notifySelection(int id)
{
    // Only a menu on the screen can be chosen from.
    if (!m_shown)
        return;
    // Hidden before the signal goes out, so a receiver that calls moveIn again keeps its menu
    // open.
    moveOut();
    emit selected(id);
}

void SideSelector::restartAutoHide()
{
    m_autoHideTimer->start(g_autoHideMs);
}

void SideSelector::keyPressEvent(QKeyEvent* event)
{
    m_autoHideTimer->start(g_autoHideMs);
    switch (event->key()) {
    // Leaves the menu without a choice: `selected` is not emitted.
    case Qt::Key_Enter:
        moveOut();
        break;
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        hideOut();
        event->accept();
        break;
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
        // A mode key promises its screen: the menu makes way and the key
        // goes on to the screen below, whose main window switches the mode.
        // Taken here, it would need a second press that nothing asks for.
        hideOut();
        // Key events arrive accepted; ignoring this one makes Qt offer it to the parent widget.
        event->ignore();
        break;
    // Taken here without effect, except that the menu stays open for a fresh wait.
    case Qt::Key_F4:
        event->accept();
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

} // namespace nivra_ui
