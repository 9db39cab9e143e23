/*
 * Shows accumulated energy as up to six readings, a pie of the phases' shares and the elapsed
 * time. setMeasurementType chooses the kind of energy and decides from the DSP configuration which
 * rows and whether the pie are visible; updateValues then looks the rows up in the energy readings
 * and fills them. The two share m_readings, so the type has to be set first. After construction no
 * row has been marked available.
 */
#include "screens/power/powerpiechartpage.h"
#include "model/buffers/ipcbuffers.h"

#include "page-widgets/energypieform.h"

#include "charts/piechartwidget.h"
#include "formatting/durationformatting.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modelbuffer.h"
#include "model/measured.h"
#include "model/measurementchannel.h"
#include "model/measurementreading.h"
#include "model/measurementtype.h"
#include "model/readings/energyreadings.h"
#include "widgets/channeltext.h"
#include "widgets/formwidgets.h"
#include "widgets/simplereadingwidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

PowerPieChartPage::PowerPieChartPage(QWidget* parent) : QWidget(parent), m_form(new EnergyPieForm)
{
    m_form->setupUi(this, QStringLiteral("PowerPieChartPage"), "PowerPieChartPage");
    initializeRows();
    for (SimpleReadingWidget* widget : {m_form->widgetForwardEnergy, m_form->widgetReverseEnergy}) {
        widget->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
        widget->setUnitFrameWidth(40);
    }
    for (SimpleReadingWidget* widget : m_form->widgetEnergyValue)
        widget->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
}

PowerPieChartPage::~PowerPieChartPage() = default;

// Fixes the channel of each row. Rows 0 to 3 get their quantity later from setMeasurementType,
// while rows 4 and 5 keep the received and delivered active energy of the total for good and only
// change in availability.
void PowerPieChartPage::initializeRows()
{
    const ShownReading rows[ROW_COUNT] = {
        {model::MEASUREMENT_NONE, model::CHANNEL_A, false},
        {model::MEASUREMENT_NONE, model::CHANNEL_B, false},
        {model::MEASUREMENT_NONE, model::CHANNEL_C, false},
        {model::MEASUREMENT_NONE, model::CHANNEL_TOTAL, false},
        {model::ACTIVE_ENERGY_RECEIVED, model::CHANNEL_TOTAL, false},
        {model::ACTIVE_ENERGY_DELIVERED, model::CHANNEL_TOTAL, false},
    };
    for (int row = 0; row < ROW_COUNT; ++row)
        m_readings[row] = rows[row];
}

model::MEASUREMENT PowerPieChartPage::rowType(int row) const
{
    return row >= 0 && row < ROW_COUNT ? m_readings[row].type : model::MEASUREMENT_NONE;
}

bool PowerPieChartPage::isRowAvailable(int row) const
{
    return row >= 0 && row < ROW_COUNT && m_readings[row].available;
}

// Has to run again when the configuration changes, because availability is worked out only here.
// It writes no values, so updateValues should follow.
void PowerPieChartPage::setMeasurementType(model::MEASUREMENT type)
{
    using namespace model;
    // The type's name serves as the lookup key in the translation catalogue; without an entry Qt
    // returns the name itself.
    m_form->labelMeasurementTitle->setText(QCoreApplication::translate(
        "MeasurementType", Measured::getMeasurementType(type).getName().toUtf8().constData()));
    for (int row = 0; row < 4; ++row) {
        m_readings[row].type = type;
        m_readings[row].available = false;
    }
    // Forward and reverse exist only for active energy.
    m_readings[4].available = type == ACTIVE_ENERGY;
    // These two rows depend on the chosen type alone and are not checked against the wiring.
    m_readings[5].available = type == ACTIVE_ENERGY;
    for (int row = 0; row < 4; ++row)
        setChannelLabel(m_form->rowLabel(row), m_readings[row].channel);

    const kova::KOVA_DSP_CONFIG config = BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    for (int row = 0; row < 4; ++row)
        m_readings[row].available = Measured::isMeasurementAvailable(type, m_readings[row].channel, config);
    // Visibility is applied in one pass after the availability of all six rows is settled.
    for (int row = 0; row < ROW_COUNT; ++row) {
        m_form->rowLabel(row)->setVisible(m_readings[row].available);
        m_form->rowWidget(row)->setVisible(m_readings[row].available);
    }

    // Under the balanced wye the phases are one measurement; a pie of it
    // would say nothing.
    const bool anyPhase = m_readings[0].available || m_readings[1].available || m_readings[2].available;
    // The total alone is not enough for a pie: at least one phase has to be available as well.
    m_form->widgetPieChart->setVisible(anyPhase && config.topology != kova::TOPOLOGY_WYE_BALANCED);
}

void PowerPieChartPage::updateValues(const model::EnergyReadings& energy)
{
    using namespace model;
    // Gives null both when the readings are not created yet and when they do not hold the wanted
    // one, so the code below has a single case to test.
    const auto find = [&energy](const ShownReading& row) -> const MeasurementReading* {
        return energy.isCreated() ? energy.readings().value(Measured::getReading(row.type, row.channel), nullptr)
                                  : nullptr;
    };
    for (int row = 0; row < ROW_COUNT; ++row) {
        if (!m_readings[row].available)
            continue;
        // Without a reading the row keeps the number it last showed.
        if (const MeasurementReading* reading = find(m_readings[row]))
            m_form->rowWidget(row)->updateFromReading(reading);
    }

    // Looked up whether or not the phase is available, so an entry may be null; availability goes
    // along in an array of its own.
    const MeasurementReading* phases[3] = {find(m_readings[0]), find(m_readings[1]), find(m_readings[2])};
    const bool available[3] = {m_readings[0].available, m_readings[1].available, m_readings[2].available};
    // Drawn whenever its page is, so the pie is right when the page comes up.
    m_form->showPhaseShares(phases, available, this);
    // The elapsed time is renewed even when no reading was found.
    updateDuration(energy);
}

void PowerPieChartPage::updateDuration(const model::EnergyReadings& energy)
{
    m_form->labelMeasurementDuration->setText(formatting::formatElapsedTime(energy.getDurationSec()));
}

void PowerPieChartPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
