/*
 * Offers four input ranges for one custom AUX sensor and hands the chosen one to the host.
 * showForSensor remembers the sensor's index and puts the cursor on its stored range; Enter in the
 * list then writes the range under that index and asks the host for the editor page. showForSensor
 * has to run first, because the index starts at 0 and would otherwise name the first sensor.
 */
#include "screens/measurementsetup/measurementsensortypepage.h"

#include "screens/measurementsetup/measurementauxhost.h"
#include "screens/measurementsetup/measurementsetuplistform.h"
#include "widgets/hiddenwidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

MeasurementSensorTypePage::MeasurementSensorTypePage(MeasurementAuxHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_form(new MeasurementSetupListForm), m_sensorIndex(0)
{
    qRegisterMetaType<nivra_system::AUX_SENSOR_TYPE>("nivra_system::AUX_SENSOR_TYPE");
    m_form->setupUi(this, QStringLiteral("MeasurementSensorTypePage"), QStringLiteral("listSensorTypes"), 213);
    m_form->addDetailsFrame(this);
    auto* details = new QVBoxLayout(m_form->frameDetails);
    details->setSpacing(0);
    details->setContentsMargins(0, 0, 0, 0);
    details->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    retranslateUi();
    fillSensorTypes();
    connect(m_form->list, &SelectionList::itemWasAcceptedByEnter, this,
            &MeasurementSensorTypePage::setCustomAuxSensorType);
}

MeasurementSensorTypePage::~MeasurementSensorTypePage() = default;

void MeasurementSensorTypePage::retranslateUi()
{
    m_form->label->setText(QCoreApplication::translate("MeasurementSensorTypePage", "Sensor Type:"));
}

void MeasurementSensorTypePage::fillSensorTypes()
{
    m_form->list->clear();
    // The loop variable keeps the enumeration type because the form checks a row's metatype when
    // reading it back: rows filled with plain int would read as 0.
    for (nivra_system::AUX_SENSOR_TYPE range :
         {nivra_system::AUX_SENSOR_TYPE_0_1V, nivra_system::AUX_SENSOR_TYPE_0_10V, nivra_system::AUX_SENSOR_TYPE_4_20MA,
          nivra_system::AUX_SENSOR_TYPE_OTHER})
        m_form->addRow(nivra_system::auxInputRangeText(range), range);
}

void MeasurementSensorTypePage::showForSensor(int index)
{
    m_sensorIndex = index;
    // A stored type that is none of the four puts the cursor on row 0, the 0-1 V range.
    m_form->selectByValue(m_host.auxSensor(index).sensorType);
}

void MeasurementSensorTypePage::setCustomAuxSensorType()
{
    HiddenWidget hidden(m_host.auxScreen());
    const nivra_system::AUX_SENSOR_TYPE range = m_form->selectedValue(nivra_system::AUX_SENSOR_TYPE_0_10V);
    // The range is stored before the editor page is requested, so that the editor can already read
    // the new one.
    m_host.setCustomAuxSensorInputRange(m_sensorIndex, range);
    m_host.showPage(MeasurementAuxHost::AUX_PAGE_EDIT);
}

void MeasurementSensorTypePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        fillSensorTypes();
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
