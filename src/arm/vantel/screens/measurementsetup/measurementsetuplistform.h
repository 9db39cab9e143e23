#pragma once

#include "widgets/selectionlist.h"

#include <QListWidgetItem>
#include <QString>
#include <QVariant>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace nivra_ui {

// The left half that every list page of the measurement setup shares: a
// caption over a selection list in a raised frame, and an empty details
// frame beside it that each page fills in its own way. The list's rows keep
// their values in Qt::UserRole.
class MeasurementSetupListForm
{
public:
    // The page's style sheet: the details frame must not squeeze the list.
    static const char* const PAGE_STYLE_SHEET;

    QHBoxLayout* horizontalLayout = nullptr;
    QFrame* frameOptions = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* label = nullptr;
    SelectionList* list = nullptr;
    QFrame* frameDetails = nullptr;

    // Names the page only when its host has not; the list is named `listName`.
    void setupUi(QWidget* page, const QString& pageName, const QString& listName, int pageHeight);
    // The plain details frame of the list pages, beside the list; the page
    // gives it its layout.
    void addDetailsFrame(QWidget* page);
    // The details frame of the pages that have nothing to add beside the list.
    void addEmptyDetailsFrame(QWidget* page);

    // The first row whose value is `value` (row 0 when none) becomes
    // current and the list takes the focus; returns that row, -1 for an
    // empty list.
    template <class T> int selectByValue(T value) const
    {
        int found = 0;
        for (int row = 0; row < list->count(); ++row) {
            if (valueAt<T>(row) == value) {
                found = row;
                break;
            }
        }
        list->setCurrentRow(found);
        list->setFocus(Qt::OtherFocusReason);
        return list->count() > 0 ? found : -1;
    }

    // The value of the current row, `fallback` when no row is current.
    template <class T> T selectedValue(T fallback) const
    {
        const int row = list->currentRow();
        return row >= 0 && row < list->count() ? valueAt<T>(row) : fallback;
    }

    // A row's value; 0 when the row holds another type (the lists never do).
    template <class T> T valueAt(int row) const
    {
        const QListWidgetItem* item = list->item(row);
        const QVariant value = item ? item->data(Qt::UserRole) : QVariant();
        return value.userType() == qMetaTypeId<T>() ? value.value<T>() : T(0);
    }

    template <class T> void addRow(const QString& text, T value) const
    {
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, QVariant::fromValue(value));
        list->addItem(item);
    }
};

} // namespace nivra_ui
