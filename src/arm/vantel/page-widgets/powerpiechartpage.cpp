/*
 * Shows the energy of one measurement type: a title line with the elapsed time, the total, the
 * three phases beside a pie chart, and forward and reverse energy. The constructor builds the
 * widgets and sorts them into six fixed rows held by two parallel arrays: m_readings says what a
 * row shows and whether it is available, m_rows has its widgets. setMeasurementType has to come
 * first, because it picks the type and the rows that the DSP configuration offers; updateValues
 * then fills those rows and the pie from a set of energy readings.
 */
#include "page-widgets/powerpiechartpage.h"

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

namespace {

// The descendant selectors give 20px to the QLabels nested at whatever depth in the total and
// phase frames, while the other labels stay at 12px. They go by object name, so the names given in
// setupUi must stay in step with them.
const char* const PAGE_STYLE_SHEET =
    "* { font-family: \"Tahoma\"; background-color: white; }\n"
    "QLabel { font-size: 12px; font-weight: normal; }\n"
    "#frameEnergyTotal QLabel, #frameEnergyValues QLabel { font-size: 20px; font-weight: normal; }\n"
    "#frameEnergySummary { min-width: 120px; }\n"
    "#widgetEnergyValueTotal, #widgetEnergyValueA, #widgetEnergyValueB, #widgetEnergyValueC "
    "{ min-width: 110px; max-width: 110px; }\n"
    "#widgetPieChart { min-width: 120px; max-width: 120px; min-height: 120px; max-height: 120px; }\n"
    "#labelEnergyTitleA, #labelEnergyTitleB, #labelEnergyTitleC, #labelEnergyTitleTotal { margin-bottom: -3px; }\n";

QLabel* titleLabel(const char* name, QWidget* parent)
{
    QLabel* label = namedLabel(parent, QLatin1String(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

SimpleReadingWidget* readingWidget(const char* name, QWidget* parent)
{
    auto* widget = new SimpleReadingWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    // The phase values are only 110 px wide; the widget's default layout
    // margins would leave too little room for a value and its unit.
    widget->dropLayoutMargins();
    return widget;
}

// Returns a new item on each call because the layout that receives it takes ownership; one item
// must not go into two layouts.
QSpacerItem* horizontalSpacer()
{
    return new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem* verticalSpacer()
{
    return new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

// The pointers have no initial value, so nothing may read them before setupUi has set them. The
// widgets belong to their Qt parents and not to the Form. In the arrays of three, index 0 is phase
// A, 1 is B and 2 is C.
struct PowerPieChartPage::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* frameTopLine;
    QLabel* labelMeasurementTitle;
    QLabel* labelMeasurementDuration;
    QFrame* frameEnergyTotal;
    QLabel* labelEnergyTitleTotal;
    SimpleReadingWidget* widgetEnergyValueTotal;
    QFrame* frameEnergyPieChartAndSummary;
    QFrame* frameEnergySummary;
    QLabel* labelForwardEnergy;
    SimpleReadingWidget* widgetForwardEnergy;
    QLabel* labelReverseEnergy;
    SimpleReadingWidget* widgetReverseEnergy;
    QFrame* frameEnergyValues;
    QFrame* frameEnergyValue[3];
    QLabel* labelEnergyTitle[3];
    SimpleReadingWidget* widgetEnergyValue[3];
    QFrame* frameEnergyPieChart;
    PieChartWidget* widgetPieChart;

    // Stacks three lines: title and elapsed time, total, and the block with summary, phases and
    // pie. On 213 px of height the margins of 2 and the two gaps of 5 leave 199, of which the 120
    // px pie leaves 79 for the two upper lines. The texts come last because retranslateUi needs
    // the labels to exist.
    void setupUi(QWidget* page)
    {
        page->setObjectName(QStringLiteral("PowerPieChartPage"));
        page->resize(480, 213);
        page->setWindowTitle(QStringLiteral("Form"));
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));

        verticalLayout = new QVBoxLayout(page);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(5);
        verticalLayout->setContentsMargins(6, 2, 6, 2);

        frameTopLine = namedFrame(page, QStringLiteral("frameTopLine"));
        auto* horizontalLayout_20 = new QHBoxLayout(frameTopLine);
        horizontalLayout_20->setObjectName(QStringLiteral("horizontalLayout_20"));
        horizontalLayout_20->setContentsMargins(0, 0, 0, 0);
        labelMeasurementTitle = titleLabel("labelMeasurementTitle", frameTopLine);
        labelMeasurementDuration = titleLabel("labelMeasurementDuration", frameTopLine);
        // Placeholder until updateDuration writes the real time.
        labelMeasurementDuration->setText(QStringLiteral("Elapsed Time = 10 days, 15 hours"));
        horizontalLayout_20->addWidget(labelMeasurementTitle);
        horizontalLayout_20->addItem(horizontalSpacer());
        horizontalLayout_20->addWidget(labelMeasurementDuration);
        verticalLayout->addWidget(frameTopLine);

        frameEnergyTotal = namedFrame(page, QStringLiteral("frameEnergyTotal"));
        auto* horizontalLayout_21 = new QHBoxLayout(frameEnergyTotal);
        horizontalLayout_21->setObjectName(QStringLiteral("horizontalLayout_21"));
        horizontalLayout_21->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_21->setSpacing(5);
        labelEnergyTitleTotal = titleLabel("labelEnergyTitleTotal", frameEnergyTotal);
        widgetEnergyValueTotal = readingWidget("widgetEnergyValueTotal", frameEnergyTotal);
        horizontalLayout_21->addWidget(labelEnergyTitleTotal);
        horizontalLayout_21->addWidget(widgetEnergyValueTotal);
        horizontalLayout_21->addItem(horizontalSpacer());
        verticalLayout->addWidget(frameEnergyTotal);

        frameEnergyPieChartAndSummary = namedFrame(page, QStringLiteral("frameEnergyPieChartAndSummary"));
        auto* horizontalLayout = new QHBoxLayout(frameEnergyPieChartAndSummary);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        horizontalLayout->setSpacing(10);

        frameEnergySummary = namedFrame(frameEnergyPieChartAndSummary, QStringLiteral("frameEnergySummary"));
        auto* verticalLayout_9 = new QVBoxLayout(frameEnergySummary);
        verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
        verticalLayout_9->setContentsMargins(0, 0, 0, 0);
        verticalLayout_9->setSpacing(0);
        labelForwardEnergy = titleLabel("labelForwardEnergy", frameEnergySummary);
        widgetForwardEnergy = readingWidget("widgetForwardEnergy", frameEnergySummary);
        labelReverseEnergy = titleLabel("labelReverseEnergy", frameEnergySummary);
        widgetReverseEnergy = readingWidget("widgetReverseEnergy", frameEnergySummary);
        // The expanding spacers above and below keep the four widgets centred vertically; the
        // pie's column does the same.
        verticalLayout_9->addItem(verticalSpacer());
        verticalLayout_9->addWidget(labelForwardEnergy);
        verticalLayout_9->addWidget(widgetForwardEnergy);
        verticalLayout_9->addWidget(labelReverseEnergy);
        verticalLayout_9->addWidget(widgetReverseEnergy);
        verticalLayout_9->addItem(verticalSpacer());

        frameEnergyValues = namedFrame(frameEnergyPieChartAndSummary, QStringLiteral("frameEnergyValues"));
        auto* verticalLayout_2 = new QVBoxLayout(frameEnergyValues);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        verticalLayout_2->setSpacing(10);
        // Parallel tables read with one index: phase 1 takes the names that end in B.
        // initializeRows ties index 0 to channel A, 1 to B and 2 to C, so the order must not
        // change.
        const char* const frames[] = {"frameEnergyValueA", "frameEnergyValueB", "frameEnergyValueC"};
        const char* const layouts[] = {"horizontalLayout_23", "horizontalLayout_24", "horizontalLayout_25"};
        const char* const titles[] = {"labelEnergyTitleA", "labelEnergyTitleB", "labelEnergyTitleC"};
        const char* const values[] = {"widgetEnergyValueA", "widgetEnergyValueB", "widgetEnergyValueC"};
        for (int phase = 0; phase < 3; ++phase) {
            frameEnergyValue[phase] = namedFrame(frameEnergyValues, QString::fromLatin1(frames[phase]));
            auto* line = new QHBoxLayout(frameEnergyValue[phase]);
            line->setObjectName(QString::fromLatin1(layouts[phase]));
            line->setSpacing(1);
            line->setContentsMargins(0, 0, 0, 0);
            labelEnergyTitle[phase] = titleLabel(titles[phase], frameEnergyValue[phase]);
            // Starting text L1 to L3, until setMeasurementType labels the rows by channel.
            labelEnergyTitle[phase]->setText(QStringLiteral("L%1").arg(phase + 1));
            widgetEnergyValue[phase] = readingWidget(values[phase], frameEnergyValue[phase]);
            line->addWidget(labelEnergyTitle[phase]);
            line->addWidget(widgetEnergyValue[phase]);
            verticalLayout_2->addWidget(frameEnergyValue[phase]);
        }

        frameEnergyPieChart = namedFrame(frameEnergyPieChartAndSummary, QStringLiteral("frameEnergyPieChart"));
        auto* verticalLayout_3 = new QVBoxLayout(frameEnergyPieChart);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        verticalLayout_3->setSpacing(0);
        widgetPieChart = new PieChartWidget(frameEnergyPieChart);
        widgetPieChart->setObjectName(QStringLiteral("widgetPieChart"));
        verticalLayout_3->addItem(verticalSpacer());
        verticalLayout_3->addWidget(widgetPieChart);
        verticalLayout_3->addItem(verticalSpacer());

        horizontalLayout->addWidget(frameEnergySummary);
        horizontalLayout->addItem(horizontalSpacer());
        horizontalLayout->addWidget(frameEnergyValues);
        horizontalLayout->addItem(horizontalSpacer());
        horizontalLayout->addWidget(frameEnergyPieChart);
        verticalLayout->addWidget(frameEnergyPieChartAndSummary);

        retranslateUi();
    }

    // The phase titles are absent here because setMeasurementType sets them through
    // setChannelLabel.
    void retranslateUi()
    {
        labelMeasurementTitle->setText(QCoreApplication::translate("PowerPieChartPage", "Active Energy"));
        labelEnergyTitleTotal->setText(QCoreApplication::translate("PowerPieChartPage", "Total"));
        labelForwardEnergy->setText(QCoreApplication::translate("PowerPieChartPage", "Forward Energy:"));
        labelReverseEnergy->setText(QCoreApplication::translate("PowerPieChartPage", "Reverse Energy:"));
    }
};

// The form has to exist before initializeRows, which copies its widget pointers into the row
// tables. No type is chosen yet, so the rows stay marked unavailable until setMeasurementType.
PowerPieChartPage::PowerPieChartPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    initializeRows();
    for (SimpleReadingWidget* widget : {m_form->widgetForwardEnergy, m_form->widgetReverseEnergy}) {
        widget->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
        widget->setUnitFrameWidth(40);
    }
    for (SimpleReadingWidget* widget : m_form->widgetEnergyValue)
        widget->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
    // The style sheet's fixed sizes, also for widgets it does not size.
    for (SimpleReadingWidget* widget : {m_form->widgetEnergyValueTotal, m_form->widgetEnergyValue[0],
                                        m_form->widgetEnergyValue[1], m_form->widgetEnergyValue[2]})
        widget->setFixedWidth(110);
    // The same 120 px as #widgetPieChart in the style sheet; change both together.
    m_form->widgetPieChart->setFixedSize(120, 120);
}

PowerPieChartPage::~PowerPieChartPage() = default;

// Ties each row index to its channel and widgets. Other methods rely on the order: rows 0 to 2 are
// the phases the pie draws, 3 is the total, and these four take whatever type is chosen; rows 4
// and 5 keep the received and delivered energy types set here.
void PowerPieChartPage::initializeRows()
{
    const struct
    {
        model::MEASUREMENT type;
        model::CHANNEL channel;
        QLabel* label;
        SimpleReadingWidget* widget;
    } rows[ROW_COUNT] = {
        {model::MEASUREMENT_NONE, model::CHANNEL_A, m_form->labelEnergyTitle[0], m_form->widgetEnergyValue[0]},
        {model::MEASUREMENT_NONE, model::CHANNEL_B, m_form->labelEnergyTitle[1], m_form->widgetEnergyValue[1]},
        {model::MEASUREMENT_NONE, model::CHANNEL_C, m_form->labelEnergyTitle[2], m_form->widgetEnergyValue[2]},
        {model::MEASUREMENT_NONE, model::CHANNEL_TOTAL, m_form->labelEnergyTitleTotal, m_form->widgetEnergyValueTotal},
        {model::ACTIVE_ENERGY_RECEIVED, model::CHANNEL_TOTAL, m_form->labelForwardEnergy, m_form->widgetForwardEnergy},
        {model::ACTIVE_ENERGY_DELIVERED, model::CHANNEL_TOTAL, m_form->labelReverseEnergy, m_form->widgetReverseEnergy},
    };
    // widgets repeats the label and the value as one list, so that setMeasurementType can show or
    // hide the pair in one loop.
    for (int row = 0; row < ROW_COUNT; ++row) {
        m_readings[row] = {rows[row].type, rows[row].channel, false};
        m_rows[row].label = rows[row].label;
        m_rows[row].widget = rows[row].widget;
        m_rows[row].widgets = {rows[row].label, rows[row].widget};
    }
}

// A row outside the table gives MEASUREMENT_NONE instead of an invalid read.
model::MEASUREMENT PowerPieChartPage::rowType(int row) const
{
    return row >= 0 && row < ROW_COUNT ? m_readings[row].type : model::MEASUREMENT_NONE;
}

bool PowerPieChartPage::isRowAvailable(int row) const
{
    return row >= 0 && row < ROW_COUNT && m_readings[row].available;
}

// Points the first four rows at the type, works out which rows the DSP configuration offers and
// hides the others. Values already on the widgets stay until the next updateValues. Availability
// is fixed here until the next call, so a later change of the configuration needs this method
// again.
void PowerPieChartPage::setMeasurementType(model::MEASUREMENT type)
{
    using namespace model;
    m_form->labelMeasurementTitle->setText(QCoreApplication::translate(
        "MeasurementType", Measured::getMeasurementType(type).getName().toUtf8().constData()));
    for (int row = 0; row < 4; ++row) {
        m_readings[row].type = type;
        m_readings[row].available = false;
    }
    // Forward and reverse exist only for active energy.
    m_readings[4].available = type == ACTIVE_ENERGY;
    m_readings[5].available = type == ACTIVE_ENERGY;
    for (int row = 0; row < 4; ++row)
        setChannelLabel(m_rows[row].label, m_readings[row].channel);

    // One copy serves both the availability checks and the topology test, so they agree even if
    // the configuration changes meanwhile.
    const KOVA_DSP_CONFIG config = BufferTable::snapshot<ModelBuffer<KOVA_DSP_CONFIG>>(DEFAULT_DSP_CONFIG);
    for (int row = 0; row < 4; ++row)
        m_readings[row].available = Measured::isMeasurementAvailable(type, m_readings[row].channel, config);
    // Label and value go together, and a hidden widget gives up its place in the layout.
    for (int row = 0; row < ROW_COUNT; ++row)
        for (QWidget* widget : qAsConst(m_rows[row].widgets))
            widget->setVisible(m_readings[row].available);

    // Under the balanced wye the phases are one measurement; a pie of it
    // would say nothing.
    const bool anyPhase = m_readings[0].available || m_readings[1].available || m_readings[2].available;
    // One available phase is enough for the pie to show; when just the total exists, it goes.
    m_form->widgetPieChart->setVisible(anyPhase && config.topology != TOPOLOGY_WYE_BALANCED);
}

// Fills the available rows, then the pie, then the elapsed time. A reading that the set lacks
// leaves the widget's former value standing.
void PowerPieChartPage::updateValues(const model::EnergyReadings& energy)
{
    using namespace model;
    // Finds the reading for a row's type and channel. Null stands for a set that is not created or
    // a reading it does not hold, and the code below tests for it.
    const auto find = [&energy](const ShownReading& row) -> const MeasurementReading* {
        return energy.isCreated() ? energy.readings().value(Measured::getReading(row.type, row.channel), nullptr)
                                  : nullptr;
    };
    for (int row = 0; row < ROW_COUNT; ++row) {
        if (!m_readings[row].available)
            continue;
        if (const MeasurementReading* reading = find(m_readings[row]))
            m_rows[row].widget->updateFromReading(reading);
    }

    // The pie needs a reading for all three phases, even for one that is not available.
    // isVisibleTo(this) asks whether the pie would show if the page did, so it can hold on a
    // hidden page, where isVisible() would be false.
    const MeasurementReading* phases[3] = {find(m_readings[0]), find(m_readings[1]), find(m_readings[2])};
    // Drawn whenever its page is, so the pie is right when the page comes up.
    if (phases[0] && phases[1] && phases[2] && m_form->widgetPieChart->isVisibleTo(this)) {
        // With 120 on A, 80 on B and C unavailable, the pie gets 120, 80 and 0, whatever the
        // reading for C holds.
        const auto value = [&](int phase) { return m_readings[phase].available ? phases[phase]->getValue() : 0.0f; };
        m_form->widgetPieChart->setValues(value(0), QColor(Measured::CHANNEL_A.getColor()), value(1),
                                          QColor(Measured::CHANNEL_B.getColor()), value(2),
                                          QColor(Measured::CHANNEL_C.getColor()));
    }
    // Runs even when the set is not created, so the time is rewritten on each call.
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
