/*
 * Builds the widgets of hand-written pages and updates them in place. Each maker names its new
 * widget and gives it a parent, which then owns it. Page set-up comes before any content, because
 * it may install the page's one layout. Both list columns come from a single builder that passes
 * the title and list back through reference parameters. No state is kept between calls.
 */
#include "widgets/formwidgets.h"

#include "widgets/selectionlist.h"

#include <QAbstractButton>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMargins>
#include <QVBoxLayout>
#include <QVariant>

namespace nivra_ui {

QWidget* namedWidget(QWidget* parent, const QString& name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
}

QLabel* namedLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QFrame* namedFrame(QWidget* parent, const QString& name, FrameLook look)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // PLAIN leaves what a QFrame starts with: no frame shape, so no edge is drawn.
    if (look == FrameLook::RAISED_PANEL) {
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
    }
    return frame;
}

void setUpPage(QWidget* page, const QString& name, const QSize& size, const char* styleSheet)
{
    // A name given earlier wins, so selectors written for it keep matching; only an unnamed page
    // gets the default.
    if (page->objectName().isEmpty())
        page->setObjectName(name);
    page->resize(size);
    page->setWindowTitle(QStringLiteral("Form"));
    page->setStyleSheet(QString::fromLatin1(styleSheet));
}

QHBoxLayout* setUpPageForm(QWidget* page, const QString& name, const QSize& size, const char* styleSheet)
{
    setUpPage(page, name, size, styleSheet);

    // Made with the page as parent, the layout installs itself there. A widget takes only one
    // layout, so this must run once, on a page that has none.
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QFrame* setUpMainFramePage(QWidget* page, const QString& name, const QSize& size, const QFont& font,
                           const char* styleSheet)
{
    if (page->objectName().isEmpty())
        page->setObjectName(name);
    page->resize(size);
    page->setFont(font);
    page->setWindowTitle(QString());
    // This is a property of QMainWindow; on any other widget setProperty() merely stores a dynamic
    // property of that name.
    page->setProperty("dockNestingEnabled", QVariant(false));
    page->setStyleSheet(QString::fromLatin1(styleSheet));

    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(0);
    QFrame* frameMain = namedFrame(page, QStringLiteral("frameMain"));
    layout->addWidget(frameMain);
    return frameMain;
}

namespace {

// Sets `title` and `list` before it returns, so the caller can use them at once; what they pointed
// to earlier is overwritten, not deleted. The title starts without text.
QFrame* titledColumn(QWidget* parent, const QString& frameName, QLabel*& title, const QString& titleName,
                     SelectionList*& list, const QString& listName, int spacing, const QMargins& margins)
{
    QFrame* frame = namedFrame(parent, frameName);
    auto* column = new QVBoxLayout(frame);
    column->setSpacing(spacing);
    column->setContentsMargins(margins);
    title = namedLabel(frame, titleName);
    list = new SelectionList(frame);
    list->setObjectName(listName);
    list->setFrameShape(QFrame::NoFrame);
    column->addWidget(title);
    column->addWidget(list);
    return frame;
}

} // namespace

QFrame* titledListFrame(QWidget* parent, const QString& frameName, QLabel*& title, const QString& titleName,
                        SelectionList*& list, const QString& listName)
{
    return titledColumn(parent, frameName, title, titleName, list, listName, 2, QMargins(8, 15, 6, 6));
}

QFrame* storedItemsListFrame(QWidget* parent, const QString& frameName, QLabel*& title, const QString& titleName,
                             SelectionList*& list, const QString& listName)
{
    QFrame* frame = titledColumn(parent, frameName, title, titleName, list, listName, 5, QMargins(0, 0, 0, 0));
    list->setFocusPolicy(Qt::WheelFocus);
    list->setLineWidth(0);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setAutoScroll(true);
    list->setAutoScrollMargin(0);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setDragDropOverwriteMode(false);
    // Set by name, which nothing checks at compile time: a misspelt name would only add a dynamic
    // property and leave the view as it was.
    list->setProperty("showDropIndicator", false);
    list->setProperty("isWrapping", false);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setLayoutMode(QListView::SinglePass);
    list->setWordWrap(false);
    list->setSelectionRectVisible(true);
    return frame;
}

void reselectAndFocus(QListWidget* list, const QString& current)
{
    // An item without user data reads as an empty string, so an empty `current` picks the first
    // such item.
    selectAndFocus(list, [&](const QListWidgetItem* item) { return item->data(Qt::UserRole).toString() == current; });
}

void selectAndFocus(QListWidget* list, const std::function<bool(const QListWidgetItem*)>& isCurrent)
{
    // Row 0 stands unless a match is found. With matches at rows 2 and 4 the loop stops at 2.
    int row = 0;
    for (int index = 0; index < list->count(); ++index) {
        if (isCurrent(list->item(index))) {
            row = index;
            break;
        }
    }
    if (list->count() > 0)
        list->setCurrentRow(row);
    // An empty list gets no current row but still takes the focus.
    list->setFocus(Qt::OtherFocusReason);
}

QWidget* holdPage(QWidget* holder, QWidget* page, const QString& pageName)
{
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Unlike the page set-up functions, this replaces a name the page already has.
    page->setObjectName(pageName);
    column->addWidget(page);
    return page;
}

void setTextWhenDifferent(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

void setTextWhenDifferent(QAbstractButton* button, const QString& text)
{
    if (button->text() != text)
        button->setText(text);
}

void setStyleSheetWhenDifferent(QWidget* widget, const QString& styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

void setVisibleWhenDifferent(QWidget* widget, bool visible)
{
    // isHidden() is the opposite of `visible`, so equal values mean a change: hidden and true
    // shows the widget, hidden and false does nothing.
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

} // namespace nivra_ui
