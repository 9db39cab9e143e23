/*
 * Shows a session's energy per phase and in total next to a pie of the phase shares. The widgets
 * come from the shared EnergyPieForm, whose spacing the constructor adapts. setMeasurementType
 * fills m_rows, which says for each row what it shows and whether it is available; updateValues
 * writes the readings and uses the same flags for the pie. setMeasurementType therefore has to
 * come first: the constructor marks each row unavailable, and updateValues would then hide the
 * pie.
 */
#include "screens/loggerview/sessionpiechartpage.h"

#include "charts/piechartwidget.h"
#include "kova/kovastructures.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "page-widgets/energypieform.h"
#include "screens/loggerview/sessionpageparts.h"
#include "session/loggingsession.h"
#include "widgets/simplereadingwidget.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

const char* const PAGE_STYLE_SHEET =
    "* {\n    font-family: \"Tahoma\";\n\tbackground-color: white;\n}\n\nQLabel {\n    font-size: "
    "12px;\n\tfont-weight: "
    "normal;\n}\n\n#frameEnergyTotal QLabel, #frameEnergyValues QLabel {\n    font-size: 20px;\n\tfont-weight: "
    "normal;\n}\n\n#frameEnergySummary {\n    min-width: 120px;\n}\n\n#widgetEnergyValueTotal, #widgetEnergyValueA, "
    "#widgetEnergyValueB, #widgetEnergyValueC {\n    min-width: 110px;\n    max-width: 110px;\n}\n\n#widgetPieChart "
    "{\n    min-width: 120px;\n    max-width: 120px;\n\tmin-height: 120px;\n    max-height: 120px;\n}\n\n"
    "#labelEnergyTitleA, #labelEnergyTitleB, #labelEnergyTitleC, #labelEnergyTitleTotal {\n    margin-bottom: "
    "-3px;\n}";

} // namespace

SessionPieChartPage::SessionPieChartPage(QWidget* parent) : QWidget(parent), m_form(new EnergyPieForm)
{
    // The layout changes below work on members that setupUi creates, so it has to run first.
    m_form->setupUi(this, QStringLiteral("SessionPieChartPage"), "SessionPieChartPage");
    setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));
    // The session page's own spacing around the shared rows.
    m_form->verticalLayout->setContentsMargins(5, 5, 5, 5);
    m_form->horizontalLayout_21->setContentsMargins(5, 0, 5, 0);
    m_form->horizontalLayout->setContentsMargins(5, 0, 5, 0);
    m_form->verticalLayout_9->insertSpacing(m_form->verticalLayout_9->indexOf(m_form->labelReverseEnergy), 10);
    // The pie follows the phase values directly, with the room after it.
    delete m_form->horizontalLayout->takeAt(m_form->horizontalLayout->indexOf(m_form->frameEnergyPieChart) - 1);
    m_form->horizontalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Stretch goes by position, so it can be set only after the item before the pie is gone and
    // the new spacer stands at the end.
    const int stretches[] = {1, 2, 1, 1, 1};
    for (int item = 0; item < 5; ++item)
        m_form->horizontalLayout->setStretch(item, stretches[item]);

    // Rows 0 to 2 are the phases and 3 the total, left without a quantity until
    // setMeasurementType; rows 4 and 5 are received and delivered energy from the start.
    const model::MEASUREMENT types[ROW_COUNT] = {model::MEASUREMENT_NONE,       model::MEASUREMENT_NONE,
                                                 model::MEASUREMENT_NONE,       model::MEASUREMENT_NONE,
                                                 model::ACTIVE_ENERGY_RECEIVED, model::ACTIVE_ENERGY_DELIVERED};
    for (int row = 0; row < ROW_COUNT; ++row)
        m_rows[row] = {types[row], model::CHANNEL_TOTAL, false};
    for (SimpleReadingWidget* widget : {m_form->widgetForwardEnergy, m_form->widgetReverseEnergy}) {
        widget->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
        widget->setUnitFrameWidth(40);
    }
    for (SimpleReadingWidget* widget : m_form->widgetEnergyValue)
        widget->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
}

SessionPieChartPage::~SessionPieChartPage() = default;

void SessionPieChartPage::setMeasurementType(model::MEASUREMENT type, const session::LoggingSession& session)
{
    using namespace model;
    QLabel* const titles[4] = {m_form->rowLabel(0), m_form->rowLabel(1), m_form->rowLabel(2), m_form->rowLabel(3)};
    // Writes m_rows 0 to 3 and the matching titles; the two rows after them do not come from the
    // wiring and are set separately.
    showSessionQuantity(type, session, m_form->labelMeasurementTitle, m_rows, titles);
    // Received and delivered energy are shown only for ACTIVE_ENERGY; with another type both rows
    // are marked unavailable and the loop below hides them.
    m_rows[4] = {ACTIVE_ENERGY_RECEIVED, CHANNEL_TOTAL, type == ACTIVE_ENERGY};
    m_rows[5] = {ACTIVE_ENERGY_DELIVERED, CHANNEL_TOTAL, type == ACTIVE_ENERGY};
    for (int row = 0; row < ROW_COUNT; ++row) {
        m_form->rowLabel(row)->setVisible(m_rows[row].available);
        m_form->rowWidget(row)->setVisible(m_rows[row].available);
    }
    updateElapsedTime(session);
}

void SessionPieChartPage::updateValues(model::READING a, model::READING b, model::READING c, model::READING total,
                                       const model::MinMaxAvgReadingContainerBase& container,
                                       const session::LoggingSession& session)
{
    using namespace model;
    // A reading the container lacks is a null pointer here. Its cell keeps the earlier value,
    // while showPhaseShares is handed the null along with the rest.
    const MeasurementReading* const phases[3] = {container.getReading(a, CONTAINER_VALUE),
                                                 container.getReading(b, CONTAINER_VALUE),
                                                 container.getReading(c, CONTAINER_VALUE)};
    for (int phase = 0; phase < 3; ++phase)
        if (phases[phase])
            m_form->widgetEnergyValue[phase]->updateFromReading(phases[phase]);
    const READING others[3] = {total, READING_CONSUMED_ACTIVE_ENERGY, READING_SUPPLIED_ACTIVE_ENERGY};
    // Row 3 takes others[0], the total, row 4 the consumed and row 5 the supplied energy. The last
    // two are filled even while their rows are hidden.
    for (int row = 3; row < ROW_COUNT; ++row)
        if (const MeasurementReading* reading = container.getReading(others[row - 3], CONTAINER_VALUE))
            m_form->rowWidget(row)->updateFromReading(reading);

    // Under the balanced wye the phases are one measurement; a pie of it
    // would say nothing.
    const bool available[3] = {m_rows[0].available, m_rows[1].available, m_rows[2].available};
    // One available phase is enough to show the pie, unless the wiring is the balanced wye, which
    // hides it in any case.
    m_form->widgetPieChart->setVisible(session.getDspConfig().topology != kova::TOPOLOGY_WYE_BALANCED &&
                                       (available[0] || available[1] || available[2]));
    m_form->showPhaseShares(phases, available, this);
    updateElapsedTime(session);
}

void SessionPieChartPage::updateElapsedTime(const session::LoggingSession& session)
{
    m_form->labelMeasurementDuration->setText(sessionElapsedTimeText(session));
}

void SessionPieChartPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
