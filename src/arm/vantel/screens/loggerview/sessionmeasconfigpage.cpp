/*
 * Shows a logging session's setup as a table of titles and values. An enum of rows ties it
 * together: it indexes the list of grid rows and names, from which the labels are built, and the
 * label arrays that setSession fills. setSession reads the configurations stored in the session
 * and swaps the nominal voltage row for the voltage ratio row according to the study. The page
 * keeps nothing of the session, so a change in it shows only after another call.
 */
#include "screens/loggerview/sessionmeasconfigpage.h"

#include "kova/kovastructures.h"
#include "session/loggingsession.h"
#include "system/instrumentconfig.h"
#include "widgets/formwidgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The bold values are addressed by the names setupUi forms from ROWS, so Topology gives
// labelTopologyValue; a new row needs its selector added here.
const char* const PAGE_STYLE_SHEET =
    "* { font-family: \"Tahoma\"; background-color: white; }\n"
    "QLabel { font-size: 14px; font-weight: normal; padding-right: 3px; }\n"
    "#labelStudyTypeValue, #labelTopologyValue, #labelNominalVoltageValue, #labelCurrentRangeValue,\n"
    "#labelVoltageRatioValue, #labelCurrentRatioValue, #labelAux1Value, #labelAux2Value {\n"
    "    font-weight: bold; min-height: 23px; padding-left: 5px; padding-right: 5px; }\n";

// Indexes ROWS as well as the title and value arrays, so a new row goes before ROW_COUNT and at
// the same place in ROWS.
enum Row { STUDY, TOPOLOGY, NOMINAL_VOLTAGE, CURRENT_RANGE, VOLTAGE_RATIO, CURRENT_RATIO, AUX1, AUX2, ROW_COUNT };

const struct
{
    int gridRow;
    const char* name;
} ROWS[ROW_COUNT] = {{2, "StudyType"},    {4, "Topology"},     {5, "NominalVoltage"}, {6, "CurrentRange"},
                     {7, "VoltageRatio"}, {8, "CurrentRatio"}, {9, "Aux1"},           {10, "Aux2"}};

// The 'g' format drops trailing zeros, so 230.0 becomes 230 and a ratio of 1.0 appears as 1:1.
QString number(float value)
{
    return QString::number(double(value), 'g', -1);
}

// The name of custom sensor `index`, or the built-in sensor's type text.
QString auxText(const nivra_system::INSTRUMENT_CONFIG& instrument, int32_t type)
{
    // Numbers from 0 up to CUSTOM_SENSOR_COUNT - 1 index the custom sensors, and the check keeps a
    // stored number outside that range from reading past the array. So 0 gives the name of
    // customSensors[0], while -1 goes on to auxSensorTypeText.
    if (type >= 0 && type < nivra_system::CUSTOM_SENSOR_COUNT)
        return nivra_system::wideFieldText(instrument.aux.customSensors[type].name);
    if (type < 0)
        return nivra_system::auxSensorTypeText(type);
    // A type past the custom sensors names no record to read.
    return QString();
}

} // namespace

struct SessionMeasConfigPage::Form
{
    QLabel* title[ROW_COUNT];
    QLabel* value[ROW_COUNT];

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("SessionMeasConfigPage"));
        page->resize(480, 221);
        page->setWindowTitle(QStringLiteral("Form"));
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));
        auto* verticalLayout = new QVBoxLayout(page);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        QFrame* frameOptions = namedFrame(page, QStringLiteral("frameOptions"), FrameLook::RAISED_PANEL);
        auto* gridLayout = new QGridLayout(frameOptions);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(0);
        for (int row = 0; row < ROW_COUNT; ++row) {
            const QString name = QString::fromLatin1(ROWS[row].name);
            title[row] = namedLabel(frameOptions, QStringLiteral("label") + name);
            title[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value[row] = namedLabel(frameOptions, QStringLiteral("label%1Value").arg(name));
            gridLayout->addWidget(title[row], ROWS[row].gridRow, 1);
            gridLayout->addWidget(value[row], ROWS[row].gridRow, 2);
        }
        // These two titles are set once and are not part of retranslateUi, so a language change
        // leaves them as they are.
        title[AUX1]->setText(QStringLiteral("Aux-1:"));
        title[AUX2]->setText(QStringLiteral("Aux-2:"));
        verticalLayout->addWidget(frameOptions);
        retranslateUi();
        QMetaObject::connectSlotsByName(page);
    }

    void retranslateUi()
    {
        const auto tr = [](const char* text) { return QCoreApplication::translate("SessionMeasConfigPage", text); };
        title[STUDY]->setText(tr("Study Type:"));
        title[TOPOLOGY]->setText(tr("Topology:"));
        title[NOMINAL_VOLTAGE]->setText(tr("Nominal Voltage:"));
        title[CURRENT_RANGE]->setText(tr("Current Range:"));
        title[VOLTAGE_RATIO]->setText(tr("Voltage Ratio:"));
        title[CURRENT_RATIO]->setText(tr("Current Ratio:"));
        value[STUDY]->setText(tr("Energy Study"));
        value[TOPOLOGY]->setText(tr("3 ɸ Wye"));
        value[NOMINAL_VOLTAGE]->setText(tr("230V"));
        value[CURRENT_RANGE]->setText(tr("Auto"));
        value[VOLTAGE_RATIO]->setText(tr("1:1"));
        value[CURRENT_RATIO]->setText(tr("1:1"));
        value[AUX1]->setText(tr("V"));
        value[AUX2]->setText(tr("V"));
    }
};

SessionMeasConfigPage::SessionMeasConfigPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
}

SessionMeasConfigPage::~SessionMeasConfigPage() = default;

void SessionMeasConfigPage::setSession(const session::LoggingSession& session)
{
    const kova::KOVA_DSP_CONFIG& dsp = session.getDspConfig();
    QLabel* const* title = m_form->title;
    QLabel* const* value = m_form->value;

    // A load study has its nominal voltage, an energy study measures the
    // voltage through its ratio; an unknown study changes nothing.
    if (dsp.studyType == kova::STUDY_TYPE_ENERGY || dsp.studyType == kova::STUDY_TYPE_LOAD) {
        // One of the two voltage rows is visible afterwards: the ratio for an energy study, the
        // nominal voltage for a load study. Both values are still written further down, whichever
        // row is hidden.
        const bool load = dsp.studyType == kova::STUDY_TYPE_LOAD;
        value[STUDY]->setText(nivra_system::studyTypeText(dsp.studyType));
        title[NOMINAL_VOLTAGE]->setVisible(load);
        value[NOMINAL_VOLTAGE]->setVisible(load);
        title[VOLTAGE_RATIO]->setVisible(!load);
        value[VOLTAGE_RATIO]->setVisible(!load);
    }
    value[TOPOLOGY]->setText(nivra_system::topologyLongText(dsp.topology));

    const kova::KOVA_DSP_PROBE_CONFIG& probes = session.getProbeConfig();
    const int common = nivra_system::commonCurrentProbe(dsp.topology, dsp.probeIndex, probes);
    // The setting of the first channel stands for all of them, as do the first voltage and current
    // scale below.
    const int16_t range = dsp.currentRange[0];
    QString rangeText;
    // A range of -1 has a text of its own, and so have 0 and 1 when the common probe index is
    // negative. With a common probe its value is shown: at a probe range of 1000, range 0 gives
    // 1000 and range 1 a tenth, 100. A different range number, or no probe at that index, leaves
    // the text empty, which clears the label.
    if (range == -1)
        rangeText = nivra_system::currentRangeText(-1);
    else if ((range == 0 || range == 1) && common < 0)
        rangeText = nivra_system::currentRangeText(range);
    else if (const kova::KOVA_DSP_PROBE* probe = range == 0 || range == 1 ? kova::probeAt(probes, common) : nullptr)
        rangeText = nivra_system::currentRangeValueText(probe->range / (range == 1 ? 10.0f : 1.0f));
    value[CURRENT_RANGE]->setText(rangeText);

    // A nominal voltage of exactly 1 is shown as None, while 230 is shown as 230V. The third
    // argument of translate is the disambiguation and is part of the lookup.
    value[NOMINAL_VOLTAGE]->setText(
        dsp.nominalVoltage == 1.0f
            ? QCoreApplication::translate("nivra_ui::SessionMeasConfigPage", "None", "MeasurementSetupScreen")
            : QStringLiteral("%1V").arg(number(dsp.nominalVoltage)));
    value[VOLTAGE_RATIO]->setText(QStringLiteral("1:%1").arg(number(dsp.voltageScale[0])));
    value[CURRENT_RATIO]->setText(QStringLiteral("1:%1").arg(number(dsp.currentScale[0])));

    const nivra_system::INSTRUMENT_CONFIG& instrument = session.getInstrumentConfig();
    value[AUX1]->setText(auxText(instrument, instrument.aux.auxType[0]));
    value[AUX2]->setText(auxText(instrument, instrument.aux.auxType[1]));
}

void SessionMeasConfigPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
