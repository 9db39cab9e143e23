#pragma once

// What the logger setup's option pages share: list items that carry their
// option as a typed value, and the memory estimate that the duration and
// averaging pages draw.

#include "session/sessiontiming.h"

#include <QListWidget>
#include <QListWidgetItem>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstddef>

class QLabel;
class QVBoxLayout;
class QWidget;

Q_DECLARE_METATYPE(session::DURATION_OPTION)
Q_DECLARE_METATYPE(session::TREND_OPTION)
Q_DECLARE_METATYPE(session::DEMAND_OPTION)

namespace nivra_ui {

class MemoryGauge;

void registerSessionOptionTypes();

template <class Option> QListWidgetItem* newOptionItem(const QString& text, int value)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<Option>(value)));
    return item;
}

// Items made elsewhere may carry a plain number; anything else reads as 0.
template <class Option> int optionOfItem(const QListWidgetItem* item)
{
    if (!item)
        return 0;
    const QVariant data = item->data(Qt::UserRole);
    if (data.userType() == qMetaTypeId<Option>())
        return int(data.value<Option>());
    bool ok = false;
    const int value = data.toInt(&ok);
    return ok ? value : 0;
}

// Makes the item that carries `option` current (the first item when none
// does) and gives the list the focus.
template <class Option> void selectOptionItem(QListWidget* list, int option)
{
    int row = 0;
    for (int index = 0; index < list->count(); ++index) {
        if (optionOfItem<Option>(list->item(index)) == option) {
            row = index;
            break;
        }
    }
    list->setCurrentRow(row);
    list->setFocus(Qt::OtherFocusReason);
}

// The current item's option, `unselected` while no item is current.
template <class Option> int currentOption(const QListWidget* list, int unselected)
{
    const QListWidgetItem* item = list->currentItem();
    return item ? optionOfItem<Option>(item) : unselected;
}

// What a session of `seconds` (none below zero) takes with these intervals.
std::size_t sessionSpaceRequired(qint64 seconds, int trendInterval, int demandInterval);
// The room sessions have left; none when the storage cannot say.
std::size_t sessionSpaceAvailable();

// Shares the gauge out between what is used, what the session takes and
// what stays free, and writes the free share as "N% available". A session
// that does not fit takes all that is free and nothing stays; a storage
// that cannot say shows as empty.
void showSessionEstimate(MemoryGauge* gauge, QLabel* availableLabel, std::size_t required, bool warn,
                         const QString& availableWord);

// The parts of the estimate beside a session's list: the memory the
// session takes, then a centred title and value the page names.
struct SessionEstimateParts
{
    QLabel* memoryUsedTitle = nullptr;
    MemoryGauge* gauge = nullptr;
    QLabel* memoryAvailable = nullptr;
    QLabel* title = nullptr;
    QLabel* value = nullptr;
};

// Builds the estimate into `column` of `frame`; a page adds its own rows
// below.
SessionEstimateParts addSessionEstimate(QWidget* frame, QVBoxLayout* column, const QString& titleName,
                                        const QString& valueName);

} // namespace nivra_ui
