/*
 * Gives a list widget its look, makes sure a row is selected once it is shown, and turns Return
 * and Enter into a signal. Other keys reach QListWidget, so moving between rows works as usual.
 */
#include "widgets/selectionlist.h"

#include <QKeyEvent>

namespace nivra_ui {

namespace {

// Zero sizes hide the horizontal scroll bar and the vertical one's arrow buttons.
const char* const LIST_STYLE =
    "QListWidget {   font-size: 16px;   font-weight: bold;   border: 1px solid black;   background-color: white;   "
    "outline: none;}QListWidget::item {}QListWidget::item:selected {   background: solid #ffc20f;   image: "
    "url(:/images/vertical-arrows-black-on-orange.png);   image-position: right;   padding-right: 3px;}"
    "QScrollBar:vertical {   border-left: 1px solid black;   background: white;   width: 15px;   margin: 0px 0px "
    "0px 0px;   outline: none;}QScrollBar::handle:vertical {   background: black;   height: 30px;   outline: none;"
    "   border-top: 1px solid black;   border-bottom: 1px solid black;}QScrollBar::add-line:vertical {width: 0px;}"
    "QScrollBar::sub-line:vertical {width: 0px;}QScrollBar:horizontal {   height: 0px;   margin: 0px 0px 0px "
    "0px;}QScrollBar::handle:horizontal {height: 0px;}QScrollBar::add-line:horizontal {width: 0px;}"
    "QScrollBar::sub-line:horizontal {width: 0px;}";

} // namespace

SelectionList::SelectionList(QWidget* parent) : QListWidget(parent)
{
    setStyleSheet(QString::fromLatin1(LIST_STYLE));
}

void SelectionList::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    // A selection made earlier survives hiding and showing again; an empty list is left alone.
    if (count() > 0 && selectedItems().isEmpty())
        setCurrentRow(0);
}

void SelectionList::keyPressEvent(QKeyEvent* event)
{
    if (event == nullptr)
        return;
    const bool accept = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Returning here keeps QListWidget from also activating the item for the same key. Without a
    // current item the key goes to the base class like any other.
    if (accept && currentItem() != nullptr) {
        emit itemWasAcceptedByEnter();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace nivra_ui
