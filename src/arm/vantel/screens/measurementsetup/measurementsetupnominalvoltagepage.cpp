/*
 * Offers "None", a custom value and the standard voltages of a topology, and reads the choice back
 * from the current row. fillNominalVoltageList rebuilds the rows and settles the cursor;
 * selectNominalVoltage moves it to a value and is the place where the Custom row gains or loses
 * its own voltage. The rows are the only store of the choice, so a refill must find the old
 * position before it clears them. Each change of the current row tells the host whether it is the
 * Custom one.
 */
#include "screens/measurementsetup/measurementsetupnominalvoltagepage.h"

#include "formatting/valueformatting.h"
#include "screens/measurementsetup/measurementsetuplistform.h"
#include "system/instrumentconfig.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>

namespace nivra_ui {

namespace {

QString voltageText(float value)
{
    return QStringLiteral("%1V").arg(formatting::formatNumber(value, -1));
}

} // namespace

MeasurementSetupNominalVoltagePage::MeasurementSetupNominalVoltagePage(QWidget* parent)
    : QWidget(parent), m_form(new MeasurementSetupListForm)
{
    m_form->setupUi(this, QStringLiteral("MeasurementSetupNominalVoltagePage"), QStringLiteral("listNominalVoltage"),
                    213);
    m_form->addDetailsFrame(this);
    auto* details = new QHBoxLayout(m_form->frameDetails);
    details->setObjectName(QStringLiteral("horizontalLayout_3"));
    details->setSpacing(0);
    details->setContentsMargins(0, 0, 5, 5);
    details->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    retranslateUi();
    QMetaObject::connectSlotsByName(this);
    connect(m_form->list, &SelectionList::itemWasAcceptedByEnter, this,
            &MeasurementSetupNominalVoltagePage::itemWasAcceptedByEnter);
    connect(m_form->list, &QListWidget::currentItemChanged, this,
            &MeasurementSetupNominalVoltagePage::currentItemChangedNominalVoltage);
}

MeasurementSetupNominalVoltagePage::~MeasurementSetupNominalVoltagePage() = default;

QString MeasurementSetupNominalVoltagePage::customText() const
{
    return tr("Custom", "MeasurementSetupScreen");
}

// The row found in the old list decides the row in the new one. If 230 V stood in row 4 and the
// new topology has 400 V there, 400 V becomes current, so afterwards the selection may differ from
// `nominal`. Rows 0 and 1 go by value instead: for a custom 253 V the rebuilt row 1 is empty, and
// selectNominalVoltage puts 253 back into it.
void MeasurementSetupNominalVoltagePage::fillNominalVoltageList(POWER_TYPE topology, float nominal)
{
    // This has to happen before clear(), while the list still holds the previous topology's
    // voltages. A value not found gives 0, an empty list -1, and both lead to the selection by
    // value below.
    const int kept = m_form->list->count() > 0 ? m_form->selectByValue(nominal) : -1;
    m_form->list->clear();
    m_form->addRow(tr("None", "MeasurementSetupScreen"), NONE_VALUE);
    // Must be the second row added, since CUSTOM_ROW is 1; the standard voltages start at row 2.
    m_form->addRow(customText(), CUSTOM_VALUE);
    for (float voltage : nivra_system::nominalVoltages(static_cast<uint32_t>(topology)))
        m_form->addRow(voltageText(voltage), voltage);
    // A topology without standard voltages has no row at that position:
    // the value itself is kept then.
    if (kept > CUSTOM_ROW && kept < m_form->list->count()) {
        m_form->list->setCurrentRow(kept);
        m_form->list->setFocus(Qt::OtherFocusReason);
    } else {
        selectNominalVoltage(nominal);
    }
}

// The comparison is exact, so only the very value of a row matches it. With no row for 253, row 1
// becomes "Custom 253V" and current; choosing 230 from the standard rows later turns row 1 back
// into a bare "Custom" holding -1. In a list not yet filled the value is dropped and only the
// focus is set.
void MeasurementSetupNominalVoltagePage::selectNominalVoltage(float value)
{
    SelectionList* list = m_form->list;
    int found = -1;
    for (int row = 0; row < list->count() && found < 0; ++row) {
        if (m_form->valueAt<float>(row) == value)
            found = row;
    }
    // The marker of an empty Custom row is no custom value of its own.
    if (found < 0 && value == CUSTOM_VALUE && list->count() > CUSTOM_ROW) {
        // Reached when row 1 still holds a voltage such as 253: the marker -1 then matches no row,
        // and the old voltage is cleared here.
        setNominalVoltageItem(CUSTOM_ROW, customText(), CUSTOM_VALUE);
        found = CUSTOM_ROW;
    }
    if (found >= 0) {
        list->setCurrentRow(found);
        // When the Custom row itself matched, its text and voltage stay as they are.
        if (list->count() > 1 && found != CUSTOM_ROW)
            setNominalVoltageItem(CUSTOM_ROW, customText(), CUSTOM_VALUE);
    } else if (list->count() > CUSTOM_ROW) {
        setNominalVoltageItem(CUSTOM_ROW, QStringLiteral("%1 %2").arg(customText(), voltageText(value)), value);
        list->setCurrentRow(CUSTOM_ROW);
    }
    list->setFocus(Qt::OtherFocusReason);
}

float MeasurementSetupNominalVoltagePage::selectedNominalVoltage() const
{
    return m_form->selectedValue(115.0f);
}

void MeasurementSetupNominalVoltagePage::setNominalVoltageItem(int row, const QString& text, float value)
{
    QListWidgetItem* item = m_form->list->item(row);
    if (!item)
        return;
    item->setText(text);
    // The value must stay a float: valueAt<float> checks the stored type and would read a double
    // as 0.
    item->setData(Qt::UserRole, QVariant::fromValue(value));
}

// Runs only when another row becomes current. Changing the custom value from 253 to 260 while row
// 1 is current sends no signal. With no current row the number is -1 and the host gets false.
void MeasurementSetupNominalVoltagePage::currentItemChangedNominalVoltage()
{
    emit customNominalVoltageSelected(m_form->list->currentRow() == CUSTOM_ROW);
}

void MeasurementSetupNominalVoltagePage::retranslateUi()
{
    m_form->label->setText(QCoreApplication::translate("MeasurementSetupNominalVoltagePage", "Nominal Voltage:"));
}

void MeasurementSetupNominalVoltagePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // "None" and "Custom" keep their texts until the next fill.
        retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
