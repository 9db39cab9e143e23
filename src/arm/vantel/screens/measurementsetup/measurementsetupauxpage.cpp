/*
 * Lets the user pick the sensor of one AUX input and shows that sensor's record beside the list.
 * showAuxInput rebuilds the list from the host's configuration and selects the stored type; each
 * move of the cursor then runs updateAuxListSelectionItem, which refreshes the choice, the details
 * and the host's soft keys. Nothing is written to the host until applySelectedAuxType is called.
 * The choice is held in m_selectedType as well as in the list, and the two can differ right after
 * showAuxInput.
 */
#include "screens/measurementsetup/measurementsetupauxpage.h"

#include "screens/measurementsetup/measurementauxhost.h"
#include "screens/measurementsetup/measurementsetuplistform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace nivra_ui {

namespace {

const char* const DETAILS_STYLE_SHEET =
    "#frameDetails QLabel { font-size: 16px; font-weight: bold; outline: none; }\n"
    "#frameDetails QPushButton { font-size: 14px; color: black; border-radius: 0px; "
    "text-align: left; outline: none; }\n";

// The entries stand in the order of ROW, since the constructor indexes this table with the same
// number as the labels and buttons. The placeholder is a button's text until the first details
// update.
const struct
{
    const char* label;
    const char* button;
    const char* placeholder;
} ROWS[] = {
    {"labelName", "valueButtonName", "Custom1"},     {"labelSensorType", "valueButtonSensorType", "4-20mA"},
    {"labelResistor", "valueButtonResistor", "100"}, {"labelUnit", "valueButtonUnit", "Unit1"},
    {"labelLowValue", "valueButtonLowValue", "0"},   {"labelHighValue", "valueButtonHighValue", "1000"},
};

// Six significant digits without trailing zeros: 0.5 gives "0.5" and 1000 gives "1000", while
// 1234567 becomes "1.23457e+06".
QString number(float value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

MeasurementSetupAuxPage::MeasurementSetupAuxPage(MeasurementAuxHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_form(new MeasurementSetupListForm)
    , m_labels{}
    , m_buttons{}
    , m_selectedType(nivra_system::AUX_TYPE(-3))
    , m_auxIndex(0)
{
    qRegisterMetaType<nivra_system::AUX_TYPE>("nivra_system::AUX_TYPE");
    m_form->setupUi(this, QStringLiteral("MeasurementSetupAuxPage"), QStringLiteral("listAuxConfig"), 213);
    m_form->label->setText(QStringLiteral("AUX"));
    m_form->addDetailsFrame(this);
    m_form->frameDetails->setMinimumWidth(255);
    m_form->frameDetails->setStyleSheet(QString::fromLatin1(DETAILS_STYLE_SHEET));
    auto* grid = new QGridLayout(m_form->frameDetails);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    // Grid row 0 holds the two spacers above, so the six fields take grid rows 1 to 6 and the
    // stretching spacers go into row 7. A new ROW entry means moving that 7 too.
    for (int row = 0; row < ROW_COUNT; ++row) {
        m_labels[row] = new QLabel(m_form->frameDetails);
        m_labels[row]->setObjectName(QString::fromLatin1(ROWS[row].label));
        m_labels[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_buttons[row] = new QPushButton(QString::fromLatin1(ROWS[row].placeholder), m_form->frameDetails);
        m_buttons[row]->setObjectName(QString::fromLatin1(ROWS[row].button));
        m_buttons[row]->setAutoDefault(true);
        grid->addWidget(m_labels[row], row + 1, 0);
        grid->addWidget(m_buttons[row], row + 1, 1);
    }
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 1);
    retranslateUi();
    QMetaObject::connectSlotsByName(this);
    connect(m_form->list, &SelectionList::itemWasAcceptedByEnter, this,
            &MeasurementSetupAuxPage::itemWasAcceptedByEnter);
    connect(m_form->list, &QListWidget::currentItemChanged, this, &MeasurementSetupAuxPage::updateAuxListSelectionItem);
}

MeasurementSetupAuxPage::~MeasurementSetupAuxPage() = default;

void MeasurementSetupAuxPage::showAuxInput(int auxIndex)
{
    m_auxIndex = auxIndex;
    const nivra_system::AUX_CONFIG& aux = m_host.auxConfiguration();
    m_form->list->clear();
    // The plain input is added first because selectByValue falls back to row 0 when it finds no
    // match.
    m_form->addRow(nivra_system::auxSensorTypeText(-3), nivra_system::AUX_TYPE(-3));
    for (int k = 0; k < nivra_system::CUSTOM_SENSOR_COUNT; ++k)
        m_form->addRow(nivra_system::wideFieldText(aux.customSensors[k].name), nivra_system::AUX_TYPE(k));
    // Only inputs 0 and 1 have an entry that is read here; for another index the plain input is
    // selected.
    const nivra_system::AUX_TYPE stored =
        auxIndex == 0 || auxIndex == 1 ? aux.auxType[auxIndex] : nivra_system::AUX_TYPE(-3);
    // Moving the cursor runs updateAuxListSelectionItem, which sets m_selectedType from the row.
    // The assignment below must therefore come last: a stored type of -1, say, matches no row, the
    // cursor lands on row 0 and the slot sets -3, and only then is -1 put back.
    m_form->selectByValue(stored);
    // A stored type the list does not offer stays the choice until the
    // user moves the cursor.
    m_selectedType = stored;
    m_form->label->setText(nivra_system::auxInputName(auxIndex));
}

// Writes to the input last given to showAuxInput. It uses m_selectedType and not the list's row,
// so a stored type that has no row goes back unchanged while the cursor has not moved.
const nivra_system::AUX_SENSOR& MeasurementSetupAuxPage::applySelectedAuxType()
{
    m_host.setAuxSensorType(m_auxIndex, m_selectedType);
    return m_host.auxSensor(m_selectedType);
}

// The fields low and high serve two meanings. For the type Other they are gain and offset, so low
// 2.5 with unit "A" shows as "2.5 A/V" and high 10 as "10 A"; for the other types they are the
// minimum and maximum, both in the plain unit. The resistor row shows only for a 4-20 mA sensor.
void MeasurementSetupAuxPage::updateAuxListSelectionItem()
{
    m_selectedType = m_form->selectedValue(nivra_system::AUX_TYPE(-3));
    const nivra_system::AUX_SENSOR& sensor = m_host.auxSensor(m_selectedType);
    const bool loop = sensor.sensorType == nivra_system::AUX_SENSOR_TYPE_4_20MA;
    m_labels[ROW_RESISTOR]->setVisible(loop);
    m_buttons[ROW_RESISTOR]->setVisible(loop);
    const QString unit = nivra_system::wideFieldText(sensor.unit);
    if (sensor.sensorType == nivra_system::AUX_SENSOR_TYPE_OTHER) {
        m_labels[ROW_LOW]->setText(tr("Gain:"));
        m_labels[ROW_HIGH]->setText(tr("Offset:"));
        m_buttons[ROW_LOW]->setText(QStringLiteral("%1 %2/V").arg(number(sensor.low), unit));
    } else {
        m_labels[ROW_LOW]->setText(tr("Minimum:"));
        m_labels[ROW_HIGH]->setText(tr("Maximum:"));
        m_buttons[ROW_LOW]->setText(QStringLiteral("%1 %2").arg(number(sensor.low), unit));
    }
    m_buttons[ROW_NAME]->setText(nivra_system::wideFieldText(sensor.name));
    m_buttons[ROW_TYPE]->setText(nivra_system::auxInputRangeText(sensor.sensorType));
    m_buttons[ROW_RESISTOR]->setText(QStringLiteral("%1 Ohm").arg(number(sensor.resistor)));
    m_buttons[ROW_UNIT]->setText(unit);
    m_buttons[ROW_HIGH]->setText(QStringLiteral("%1 %2").arg(number(sensor.high), unit));
    // The host is told last, when m_selectedType and the details already belong to the current
    // row.
    m_host.updateSoftKeys();
}

void MeasurementSetupAuxPage::retranslateUi()
{
    // In the order of ROW, like the table of object names.
    const char* const texts[ROW_COUNT] = {"Name:", "Type:", "Resistor:", "Unit:", "Minimum:", "Maximum:"};
    for (int row = 0; row < ROW_COUNT; ++row)
        m_labels[row]->setText(QCoreApplication::translate("MeasurementSetupAuxPage", texts[row]));
}

void MeasurementSetupAuxPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
