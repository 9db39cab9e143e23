#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QFont;
class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QSize;
class QWidget;

namespace nivra_ui {

// The building blocks of the hand-written forms. Style sheets and tests
// find a form's parts by object name, so each part is made with its name.

// How a named frame draws its edge. RAISED_PANEL is the look the forms
// were drawn with; the style sheets usually take the border off again.
enum class FrameLook { PLAIN, RAISED_PANEL };

// A plain widget, mostly a placeholder a page takes the place of later.
QWidget* namedWidget(QWidget* parent, const QString& name);
QLabel* namedLabel(QWidget* parent, const QString& name, const QString& text = QString());
QFrame* namedFrame(QWidget* parent, const QString& name, FrameLook look = FrameLook::PLAIN);

class SelectionList;

// Readies a hand-written page the way the forms were drawn: its default
// name, design size and look; the page lays itself out.
void setUpPage(QWidget* page, const QString& name, const QSize& size, const char* styleSheet);
// As setUpPage, with an outer row that fills the page edge to edge.
QHBoxLayout* setUpPageForm(QWidget* page, const QString& name, const QSize& size, const char* styleSheet);
// The older forms were drawn in Tahoma, untitled, with all their content in
// one frame named "frameMain" under the style's margins: readies such a
// page in `font` and returns its main frame, already in place.
QFrame* setUpMainFramePage(QWidget* page, const QString& name, const QSize& size, const QFont& font,
                           const char* styleSheet);
// The column at the left of a setup page: a title over a selection list.
QFrame* titledListFrame(QWidget* parent, const QString& frameName, QLabel*& title, const QString& titleName,
                        SelectionList*& list, const QString& listName);
// The column of a memory page that lists what is stored: a title over a
// list that scrolls item by item, flush with the frame's edges.
QFrame* storedItemsListFrame(QWidget* parent, const QString& frameName, QLabel*& title, const QString& titleName,
                             SelectionList*& list, const QString& listName);
// After a stored-items list was filled anew: the item whose user data is
// `current` is current again, or the first when it is gone, and the list
// takes the focus.
void reselectAndFocus(QListWidget* list, const QString& current);
// The same for the first item that `isCurrent` picks.
void selectAndFocus(QListWidget* list, const std::function<bool(const QListWidgetItem*)>& isCurrent);
// Puts a page into its holder in a stacked widget (or a page's content
// into the page), edge to edge, and names it; returns the page.
QWidget* holdPage(QWidget* holder, QWidget* page, const QString& pageName);

// Live values arrive several times a second mostly unchanged: setting a
// text, style or visibility that is already there would repaint (and for
// a style sheet, re-polish) for nothing.
void setTextWhenDifferent(QLabel* label, const QString& text);
void setTextWhenDifferent(QAbstractButton* button, const QString& text);
void setStyleSheetWhenDifferent(QWidget* widget, const QString& styleSheet);
// Compares with isHidden(), not isVisible(): the widget's own state counts,
// whether or not it is on screen yet.
void setVisibleWhenDifferent(QWidget* widget, bool visible);

} // namespace nivra_ui
