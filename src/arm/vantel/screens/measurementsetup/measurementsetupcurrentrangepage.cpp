/*
 * Offers the automatic, low and high current range in a list and reports Enter to the host through
 * a signal. The page stores nothing outside its rows: the host selects a range, reads it back, and
 * may rename or hide rows in between. Those changes last only until the list is filled again.
 */
#include "screens/measurementsetup/measurementsetupcurrentrangepage.h"

#include "screens/measurementsetup/measurementsetuplistform.h"
#include "system/instrumentconfig.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace nivra_ui {

MeasurementSetupCurrentRangePage::MeasurementSetupCurrentRangePage(QWidget* parent)
    : QWidget(parent), m_form(new MeasurementSetupListForm)
{
    qRegisterMetaType<I_RANGE>("nivra_ui::I_RANGE");
    m_form->setupUi(this, QStringLiteral("MeasurementSetupCurrentRangePage"), QStringLiteral("listIRange"), 213);
    m_form->addEmptyDetailsFrame(this);
    retranslateUi();
    QMetaObject::connectSlotsByName(this);
    fillCurrentRangeList();
    connect(m_form->list, &SelectionList::itemWasAcceptedByEnter, this,
            &MeasurementSetupCurrentRangePage::itemWasAcceptedByEnter);
}

MeasurementSetupCurrentRangePage::~MeasurementSetupCurrentRangePage() = default;

void MeasurementSetupCurrentRangePage::fillCurrentRangeList()
{
    m_form->list->clear();
    // This order fixes the row numbers that setRangeItem takes: 0 is automatic, 1 low and 2 high.
    for (I_RANGE range : {I_RANGE_AUTO, I_RANGE_LOW, I_RANGE_HIGH})
        m_form->addRow(nivra_system::currentRangeText(range), range);
}

void MeasurementSetupCurrentRangePage::selectCurrentRange(I_RANGE range)
{
    m_form->selectByValue(range);
}

I_RANGE MeasurementSetupCurrentRangePage::selectedCurrentRange() const
{
    return m_form->selectedValue(I_RANGE_AUTO);
}

void MeasurementSetupCurrentRangePage::setRangeItem(int row, const QString& text, bool visible)
{
    QListWidgetItem* item = m_form->list->item(row);
    if (!item)
        return;
    item->setText(text);
    // A hidden row keeps its place and value, so the numbers of the rows after it do not shift.
    item->setHidden(!visible);
}

void MeasurementSetupCurrentRangePage::retranslateUi()
{
    m_form->label->setText(QCoreApplication::translate("MeasurementSetupCurrentRangePage", "Current Range:"));
}

void MeasurementSetupCurrentRangePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // Refilling replaces the items, and with them go the names and hidden states given by
        // setRangeItem and the current row; the host has to set them again.
        fillCurrentRangeList();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
