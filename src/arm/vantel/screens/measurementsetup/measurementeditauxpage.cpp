/*
 * Lets the user edit one AUX sensor through six rows of a label and a button. A click opens a
 * keyboard or the sensor type page, an accepted entry goes through a setter of the host, and
 * showSensor then reads the sensor back and redraws the rows. The page keeps no sensor data of its
 * own, only the index and the input range it last showed. From that range showSensor notices a
 * change to or from the OTHER type and converts the two stored values. It must be called with a
 * sensor's index before an edit can reach that sensor.
 */
#include "screens/measurementsetup/measurementeditauxpage.h"

#include "formatting/valueformatting.h"
#include "keyboard/keyboardview.h"
#include "keyboard/numerickeyboardview.h"
#include "screens/measurementsetup/measurementauxhost.h"
#include "views/baseview.h"
#include "views/infomessageids.h"
#include "views/screenof.h"
#include "views/viewhost.h"
#include "widgets/hiddenwidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace nivra_ui {

namespace {

// The row rules are tied to "#frameEditAux", so the frame made in the constructor must keep that
// name. The focus rule is what marks the selected row.
const char* const PAGE_STYLE_SHEET =
    "#MeasurementEditAuxPage { font-family: \"Tahoma\"; font-weight: bold; }\n"
    "#frameEditAux QLabel { font-size: 14px; font-weight: normal; padding-right: 5px; }\n"
    "#frameEditAux QPushButton { font-size: 14px; font-weight: bold; color: black; background: white; "
    "border: none; border-radius: 0px; padding: 3px 5px; text-align: left; }\n"
    "#frameEditAux QPushButton:focus { background: #ffc20f; outline: none; "
    "image: url(:/images/vertical-arrows-black-on-orange.png); image-position: right; }\n";

// Entry r supplies the names of m_labels[r] and m_buttons[r], which the rest of the page reaches
// through the ROW_ constants; the order here must agree with those and with the texts in
// retranslateUi.
const struct
{
    const char* label;
    const char* button;
    // Stands on the button only until the first showSensor.
    const char* placeholder;
} ROWS[] = {
    {"labelName", "valueButtonName", "Name"},          {"labelSensorType", "valueButtonSensorType", "0-1V"},
    {"labelResistor", "valueButtonResistor", "50Ohm"}, {"labelUnit", "valueButtonUnit", "Custom1"},
    {"labelLowValue", "valueButtonLowValue", "0"},     {"labelHighValue", "valueButtonHighValue", "1000"},
};

// Values on the buttons and limits in the refusal messages both pass through here, so they appear
// in the same format.
QString number(float value)
{
    return formatting::formatNumber(value, -1);
}

QString keyboardTitle()
{
    return QCoreApplication::translate("MeasurementEditAuxPage", "Configuration");
}

} // namespace

// The aux host is abstract and therefore held by reference, so it must outlive the page. Both
// sensor indexes start negative: no sensor is read for such an index when a value is edited, and
// the first real sensor shown differs from m_shownSensor and is not converted.
MeasurementEditAuxPage::MeasurementEditAuxPage(ViewHost& host, MeasurementAuxHost& aux, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_aux(aux)
    , m_frameMain(nullptr)
    , m_labels{}
    , m_buttons{}
    , m_sensorIndex(-3)
    , m_shownInputRange(1)
    , m_shownSensor(-3)
    , m_focusButton(nullptr)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MeasurementEditAuxPage"));
    resize(480, 213);
    setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_frameMain = new QFrame(this);
    m_frameMain->setObjectName(QStringLiteral("frameMain"));
    column->addWidget(m_frameMain);
    auto* row = new QHBoxLayout(m_frameMain);
    row->setSpacing(6);
    row->setContentsMargins(11, 11, 11, 11);
    auto* frame = new QFrame(m_frameMain);
    frame->setObjectName(QStringLiteral("frameEditAux"));
    row->addWidget(frame);
    auto* grid = new QGridLayout(frame);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // Grid row 0 holds only spacers, which set the column widths: a fixed 140 for the labels and
    // the rest for the buttons.
    grid->addItem(new QSpacerItem(140, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    // Row r goes into grid row r + 1, below the spacers. The six rows thus fill grid rows 1 to 6,
    // and the spacer in row 7 pushes them up.
    for (int r = 0; r < ROW_COUNT; ++r) {
        m_labels[r] = new QLabel(frame);
        m_labels[r]->setObjectName(QString::fromLatin1(ROWS[r].label));
        m_labels[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_buttons[r] = new QPushButton(QString::fromLatin1(ROWS[r].placeholder), frame);
        m_buttons[r]->setObjectName(QString::fromLatin1(ROWS[r].button));
        // Without this a QPushButton answers to Space but not to Enter or Return.
        m_buttons[r]->setAutoDefault(true);
        grid->addWidget(m_labels[r], r + 1, 0);
        grid->addWidget(m_buttons[r], r + 1, 1);
    }
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0);
    retranslateUi();
    connect(m_buttons[ROW_NAME], &QPushButton::clicked, this, &MeasurementEditAuxPage::setCustomAuxName);
    connect(m_buttons[ROW_TYPE], &QPushButton::clicked, this, &MeasurementEditAuxPage::setCustomAuxSensorType);
    connect(m_buttons[ROW_RESISTOR], &QPushButton::clicked, this, &MeasurementEditAuxPage::setCustomAuxResistor);
    connect(m_buttons[ROW_UNIT], &QPushButton::clicked, this, &MeasurementEditAuxPage::setCustomAuxUnit);
    connect(m_buttons[ROW_LOW], &QPushButton::clicked, this, &MeasurementEditAuxPage::setCustomAuxGain);
    connect(m_buttons[ROW_HIGH], &QPushButton::clicked, this, &MeasurementEditAuxPage::setCustomAuxOffset);
    // The signal reports focus changes in the whole application, so backupOptionFocus has to sort
    // out those of this page.
    connect(qApp, &QApplication::focusChanged, this, &MeasurementEditAuxPage::backupOptionFocus);
    // Gives the first showSensor a button to focus before the user has chosen one.
    m_focusButton = m_buttons[ROW_NAME];
}

MeasurementEditAuxPage::~MeasurementEditAuxPage()
{
    // The widget's own destructor deletes the children after this body,
    // and the focus that leaves them is announced then: this page is no
    // longer one to follow it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    m_focusButton = nullptr;
}

// Texts are in row order. The last two suit a minimum and a maximum; showSensor sets them again
// according to the input range.
void MeasurementEditAuxPage::retranslateUi()
{
    const char* const texts[ROW_COUNT] = {"Name:", "Sensor Type:", "Resistor:", "Unit:", "Minimum:", "Maximum:"};
    for (int r = 0; r < ROW_COUNT; ++r)
        m_labels[r]->setText(QCoreApplication::translate("MeasurementEditAuxPage", texts[r]));
}

void MeasurementEditAuxPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// Turns the two stored values into gain and offset, so that reading = volts * gain + offset. For a
// 4-20 mA sensor the volts are those across the resistor. With 50 ohms, low 0 and high 1000 the
// input runs from 0.2 V to 1 V, so the gain is 1000 / 0.8 = 1250 and the offset 0 - 0.2 * 1250 =
// -250.
bool MeasurementEditAuxPage::gainAndOffset(const nivra_system::AUX_SENSOR& sensor, float& gain, float& offset)
{
    const float low = sensor.low;
    const float high = sensor.high;
    switch (sensor.sensorType) {
    case nivra_system::AUX_SENSOR_TYPE_4_20MA: {
        const float at4mA = 0.004f * sensor.resistor;
        gain = (high - low) / (0.02f * sensor.resistor - at4mA);
        offset = low - at4mA * gain;
        break;
    }
    // This type already stores its gain in low and its offset in high.
    case nivra_system::AUX_SENSOR_TYPE_OTHER:
        gain = low;
        offset = high;
        break;
    case nivra_system::AUX_SENSOR_TYPE_0_1V:
        gain = high - low;
        offset = low;
        break;
    // The remaining ranges are taken as 10 V wide: low 0 and high 1000 give a gain of 100 per
    // volt.
    default:
        gain = (high - low) / 10.0f;
        offset = low;
        break;
    }
    // A resistor of 0 makes the loop case divide by zero. The outputs are written even then, so
    // callers must look at the result before using them.
    return std::isfinite(gain) && std::isfinite(offset);
}

// The inverse of gainAndOffset: gain 1250 and offset -250 at 50 ohms give 1250 * 0.2 - 250 = 0 and
// 1250 * 0.8 + 0 = 1000. It reports no failure, so the caller checks that the results are finite.
void MeasurementEditAuxPage::minimumAndMaximum(int range, float resistor, float gain, float offset, float& minimum,
                                               float& maximum)
{
    switch (range) {
    case nivra_system::AUX_SENSOR_TYPE_4_20MA:
        minimum = gain * 0.004f * resistor + offset;
        maximum = gain * (0.02f * resistor - 0.004f * resistor) + minimum;
        break;
    case nivra_system::AUX_SENSOR_TYPE_0_1V:
        minimum = offset;
        maximum = gain + minimum;
        break;
    default:
        minimum = offset;
        maximum = gain * 10.0f + minimum;
        break;
    }
}

// Redraws all rows from the host's working copy, and is also the place where stored values are
// converted after a change of type. The editors call it when they finish, whether the entry was
// accepted or cancelled.
void MeasurementEditAuxPage::showSensor(int index)
{
    m_sensorIndex = index;
    // A copy, because the conversion below changes the host's sensor while the old values are
    // still needed.
    nivra_system::AUX_SENSOR sensor = m_aux.auxSensor(index);
    const int range = sensor.sensorType;
    // The resistor matters only where a current has to be turned into a voltage, so other ranges
    // hide its row.
    const bool loop = range == nivra_system::AUX_SENSOR_TYPE_4_20MA;
    m_labels[ROW_RESISTOR]->setVisible(loop);
    m_buttons[ROW_RESISTOR]->setVisible(loop);
    const int other = nivra_system::AUX_SENSOR_TYPE_OTHER;
    // Converts only if the same sensor was shown last, its range has changed, and either the old
    // or the new range is OTHER. Another sensor is just displayed, and between two ordinary ranges
    // the minimum and maximum keep their meaning.
    if (index == m_shownSensor && range != m_shownInputRange && (range == other || m_shownInputRange == other)) {
        float low = sensor.low;
        float high = sensor.high;
        bool converted = false;
        if (range == other) {
            // The old range's minimum and maximum become gain and offset.
            nivra_system::AUX_SENSOR before = sensor;
            // The copy now pairs the old range with the values entered for it, which is what
            // gainAndOffset needs.
            before.sensorType = nivra_system::AUX_SENSOR_TYPE(m_shownInputRange);
            converted = gainAndOffset(before, low, high);
        } else {
            // Here sensor.low and sensor.high still hold the gain and offset of the OTHER type.
            minimumAndMaximum(range, sensor.resistor, sensor.low, sensor.high, low, high);
            converted = std::isfinite(low) && std::isfinite(high);
        }
        // A loop sensor stored without a usable resistor has no gain to
        // convert from or to; its values stay as they are until the user
        // gives it one, rather than become inf, NaN or one value twice.
        const int loopRange = nivra_system::AUX_SENSOR_TYPE_4_20MA;
        // Written as a negated >= so that a NaN resistor is caught as well.
        if ((range == loopRange || m_shownInputRange == loopRange) && !(sensor.resistor >= RESISTOR_MIN))
            converted = false;
        // Both values are stored together, since one converted and one old value would not
        // describe the same line. The sensor is then read again so the buttons show what the host
        // holds.
        if (converted) {
            m_aux.setCustomAuxSensorLowValue(index, low);
            m_aux.setCustomAuxSensorHighValue(index, high);
            sensor = m_aux.auxSensor(index);
        }
    }
    const QString unit = nivra_system::wideFieldText(sensor.unit);
    // A gain is a quantity per volt, hence the "/V" after its unit; the offset is in the unit
    // itself, like a minimum or maximum.
    if (range == other) {
        m_labels[ROW_LOW]->setText(tr("Gain:"));
        m_labels[ROW_HIGH]->setText(tr("Offset:"));
        m_buttons[ROW_LOW]->setText(tr("%1 %2/V").arg(number(sensor.low), unit));
    } else {
        m_labels[ROW_LOW]->setText(tr("Minimum:"));
        m_labels[ROW_HIGH]->setText(tr("Maximum:"));
        m_buttons[ROW_LOW]->setText(QStringLiteral("%1 %2").arg(number(sensor.low), unit));
    }
    m_buttons[ROW_HIGH]->setText(QStringLiteral("%1 %2").arg(number(sensor.high), unit));
    m_buttons[ROW_NAME]->setText(nivra_system::wideFieldText(sensor.name));
    m_buttons[ROW_TYPE]->setText(nivra_system::auxInputRangeText(range));
    m_buttons[ROW_RESISTOR]->setText(tr("%1 Ohm").arg(number(sensor.resistor)));
    m_buttons[ROW_UNIT]->setText(unit);
    // Returns the user to the row last used, which backupOptionFocus remembered before a keyboard
    // or another page took the focus.
    if (m_focusButton)
        m_focusButton->setFocus(Qt::OtherFocusReason);
    // Recorded last because the conversion test above compares with the previous range. Once it is
    // stored, a repeated call finds no change and does not convert a second time.
    m_shownInputRange = range;
    m_shownSensor = index;
}

// Shared by name and unit, which differ only in row, length limit and the host setter passed as
// store. The inner block ends the life of hidden before showSensor runs.
void MeasurementEditAuxPage::editText(int row, int maxLength, void (MeasurementAuxHost::*store)(int, const QString&))
{
    {
        HiddenWidget hidden(m_aux.auxScreen());
        KeyboardView* keyboard = screenOf<KeyboardView>(m_host);
        keyboard->setUp(keyboardTitle(), m_labels[row]->text(), m_buttons[row]->text(), maxLength);
        // Cut to the limit here too, because the host's setters rely on callers to keep texts
        // short enough.
        if (m_host.execModalView(keyboard) == BaseView::VIEW_ACCEPTED)
            (m_aux.*store)(m_sensorIndex, keyboard->getText().left(maxLength));
    }
    showSensor(m_sensorIndex);
}

void MeasurementEditAuxPage::setCustomAuxName()
{
    editText(ROW_NAME, NAME_MAX_LENGTH, &MeasurementAuxHost::setCustomAuxSensorName);
}

void MeasurementEditAuxPage::setCustomAuxUnit()
{
    editText(ROW_UNIT, UNIT_MAX_LENGTH, &MeasurementAuxHost::setCustomAuxSensorUnit);
}

// Only opens the page where the type is chosen. The values are converted when showSensor next runs
// for this sensor and sees the new range.
void MeasurementEditAuxPage::setCustomAuxSensorType()
{
    HiddenWidget hidden(m_aux.auxScreen());
    m_aux.showPage(MeasurementAuxHost::AUX_PAGE_SENSOR_TYPE);
}

// Returns 0 to accept the value, or the id of the message that explains the refusal, with argument
// set to the number it quotes: the limit that was passed or the value itself. The limits
// themselves are accepted.
int MeasurementEditAuxPage::refusal(FIELD field, float value, float& argument) const
{
    // With a negative index no sensor is read, and the checks that depend on its type or its other
    // value drop out.
    const bool other =
        m_sensorIndex >= 0 && m_aux.auxSensor(m_sensorIndex).sensorType == nivra_system::AUX_SENSOR_TYPE_OTHER;
    const nivra_system::AUX_SENSOR* sensor = m_sensorIndex >= 0 ? &m_aux.auxSensor(m_sensorIndex) : nullptr;
    switch (field) {
    case FIELD_RESISTOR:
        if (value < RESISTOR_MIN) {
            argument = RESISTOR_MIN;
            return InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_RESISTOR_TOO_LOW;
        }
        if (value > RESISTOR_MAX) {
            argument = RESISTOR_MAX;
            return InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_RESISTOR_TOO_HIGH;
        }
        return 0;
    case FIELD_LOW:
        if (value < -VALUE_LIMIT) {
            argument = -VALUE_LIMIT;
            return other ? InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_TOO_LOW
                         : InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_LOW_VALUE_TOO_LOW;
        }
        if (value > VALUE_LIMIT) {
            argument = VALUE_LIMIT;
            return other ? InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_TOO_HIGH
                         : InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_LOW_VALUE_TOO_HIGH;
        }
        argument = value;
        // A gain of 0 would turn any voltage into the offset alone.
        if (other && value == 0.0f)
            return InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_IS_NOT_VALID;
        // Equal ends, such as 5 and 5, leave no span and so a gain of 0. A minimum above the
        // maximum is accepted and gives a falling line.
        if (!other && sensor && value == sensor->high)
            return InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_LOW_VALUE_EQUAL;
        return 0;
    case FIELD_HIGH:
        if (value < -VALUE_LIMIT) {
            argument = -VALUE_LIMIT;
            return other ? InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_OFFSET_TOO_LOW
                         : InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_VALUE_TOO_LOW;
        }
        if (value > VALUE_LIMIT) {
            argument = VALUE_LIMIT;
            return other ? InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_OFFSET_TOO_HIGH
                         : InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_VALUE_TOO_HIGH;
        }
        argument = value;
        // Not applied to OTHER, where low is a gain and may well equal the offset.
        if (!other && sensor && value == sensor->low)
            return InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_LOW_VALUE_EQUAL;
        return 0;
    }
    return 0;
}

// Runs the numeric keyboard for one of the three number fields until a value is accepted or the
// user cancels, then redraws the sensor.
void MeasurementEditAuxPage::editNumber(FIELD field)
{
    // Indexed by FIELD, so the order must follow that enumeration: resistor, low, high.
    const int rows[] = {ROW_RESISTOR, ROW_LOW, ROW_HIGH};
    const int row = rows[field];
    {
        HiddenWidget hidden(m_aux.auxScreen());
        float initial = 0.0f;
        if (m_sensorIndex >= 0) {
            const nivra_system::AUX_SENSOR& sensor = m_aux.auxSensor(m_sensorIndex);
            initial = field == FIELD_RESISTOR ? sensor.resistor : field == FIELD_LOW ? sensor.low : sensor.high;
        }
        NumericKeyboardView* keyboard = screenOf<NumericKeyboardView>(m_host);
        // The keyboard gets no limits of its own, so that refusal judges the value and can name
        // the reason.
        keyboard->setUpFloat(keyboardTitle(), m_labels[row]->text(), initial, -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity());
        // After a refusal the same keyboard is run again without being set up anew; cancelling
        // leaves the stored value alone.
        for (;;) {
            if (m_host.execModalView(keyboard) != BaseView::VIEW_ACCEPTED)
                break;
            const float value = keyboard->getFloatValue();
            float argument = 0.0f;
            if (const int message = refusal(field, value, argument)) {
                m_host.execMessage(message, {number(argument)});
                continue;
            }
            m_buttons[row]->setText(number(value));
            if (field == FIELD_RESISTOR)
                m_aux.setCustomAuxSensorResistor(m_sensorIndex, value);
            else if (field == FIELD_LOW)
                m_aux.setCustomAuxSensorLowValue(m_sensorIndex, value);
            else
                m_aux.setCustomAuxSensorHighValue(m_sensorIndex, value);
            break;
        }
    }
    showSensor(m_sensorIndex);
}

void MeasurementEditAuxPage::setCustomAuxResistor()
{
    editNumber(FIELD_RESISTOR);
}

// Edits the low value for whatever range is set, so the same button serves as minimum or as gain.
void MeasurementEditAuxPage::setCustomAuxGain()
{
    editNumber(FIELD_LOW);
}

// Likewise for the high value, which is the maximum or the offset.
void MeasurementEditAuxPage::setCustomAuxOffset()
{
    editNumber(FIELD_HIGH);
}

// Keeps the last focused button of this page for showSensor to restore.
void MeasurementEditAuxPage::backupOptionFocus()
{
    QWidget* focus = QApplication::focusWidget();
    // Focus that is lost, or that moves to a keyboard or another page, must not replace the
    // remembered row.
    if (!focus || !m_frameMain->isVisible() || !m_frameMain->isAncestorOf(focus))
        return;
    if (auto* button = qobject_cast<QPushButton*>(focus))
        m_focusButton = button;
}

} // namespace nivra_ui
