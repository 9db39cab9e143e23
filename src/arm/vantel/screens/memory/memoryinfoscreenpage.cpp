/*
 * Fills an information page with the instrument's identity, a table of current probes and the
 * battery's state. The constructor connects the model buffers to the update slots without
 * arguments, which do their work only while the page is visible. setInstrumentIdentity runs the
 * same updates with force set, so the page is complete even when it is filled before it shows.
 * Battery values are turned into base units and passed through the measurement formatter, whereas
 * the probe rows are deleted and built again on each update.
 */
#include "screens/memory/memoryinfoscreenpage.h"

#include "formatting/durationformatting.h"
#include "formatting/valueformatting.h"
#include "kova/kovastructures.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "model/measurementtype.h"
#include "records/batterystatus.h"
#include "system/instrumentmodel.h"
#include "views/guibuffers.h"
#include "widgets/formwidgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace nivra_ui {

namespace {

const char* const PAGE_STYLE_SHEET = "* { font-family: \"Tahoma\"; }\n"
                                     "QFrame { border: none; }\n"
                                     "QLabel { font-size: 10px; font-weight: bold; }\n"
                                     "#frameMain { background-color: white; }\n";
// Set on frameMain itself, so it wins over the page's sheet where both name the same property:
// labels inside come out at 12px instead of 10px, and still take their bold weight from the page's
// sheet.
const char* const MAIN_STYLE_SHEET =
    "QLabel { font-size: 12px; }\n"
    "#labelChannel, #labelModel, #labelRange, #labelSerialNo { font-weight: bold; font-size: 12px; }\n"
    "#labelSerialNumber, #valueInstrumentModel, #labelAttachedCurrentSensors, #labelHeaderBatteryStatus "
    "{ font-weight: bold; font-size: 14px; }\n";

// Serves as the number of inputs as well as of probe entries. The channel tables in
// updateCurrentSensorInformation and addCurrentSensorRow list three initial values by hand and
// must change together with it.
const int SENSOR_ROWS = 3;
// Watt-hours per 100 % of charge: charging fills the whole battery, on
// battery only the charge above 10 % is usable before the shutdown.
const float CHARGE_WATT_HOURS = 10.6375f;
const float DISCHARGE_WATT_HOURS = 9.25f;
// Doubles as the cap of batterySeconds and as its answer when there is no end in sight.
const int DAY_SECONDS = 24 * 60 * 60;

// Hours of `wattHours` at `watts` as whole seconds. No power left to draw
// means no end in sight, which shows as a day or more; a negative time
// means none is left.
int batterySeconds(float wattHours, float watts)
{
    // Also covers a charge at or below the level where the usable part ends, for which the
    // caller's subtraction gives zero or less.
    if (wattHours <= 0.0f)
        return 0;
    // Energy over power gives hours: 5 Wh at 10 W is 0.5 h, or 1800 seconds. Zero power would
    // divide by zero, and a NaN power fails the comparison too, so both take the infinite branch.
    const float seconds = watts > 0.0f ? wattHours / watts * 60.0f * 60.0f : INFINITY;
    // Written as a negated comparison so that NaN is caught along with infinity and long times;
    // converting any of those to int below would be undefined.
    if (!(seconds < float(DAY_SECONDS)))
        return DAY_SECONDS;
    return int(seconds);
}

// Two translation contexts are in use: this one for the fixed labels set in retranslateUi, and
// pageText for texts chosen at run time. A text moved from one helper to the other loses its
// translation unless the translation files follow.
QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryInfoScreenPage", text);
}

QString pageText(const char* text)
{
    return QCoreApplication::translate("nivra_ui::MemoryInfoScreenPage", text);
}

} // namespace

// The labels named value are rewritten by the updates, and sensorsLayout is emptied and refilled
// by them; the remaining labels are captions. All widgets belong to the page's widget tree, not to
// this struct.
struct MemoryInfoScreenPage::Form
{
    QLabel* labelSerialNumber = nullptr;
    QLabel* valueSerialNumber = nullptr;
    QLabel* valueInstrumentModel = nullptr;
    QLabel* labelAttachedCurrentSensors = nullptr;
    QLabel* labelChannel = nullptr;
    QLabel* labelModel = nullptr;
    QLabel* labelRange = nullptr;
    QLabel* labelSerialNo = nullptr;
    QFrame* frameCurrentSensor = nullptr;
    QVBoxLayout* sensorsLayout = nullptr;
    QLabel* labelHeaderBatteryStatus = nullptr;
    QLabel* labelCharging = nullptr;
    QLabel* valueCharging = nullptr;
    QLabel* labelStatus = nullptr;
    QLabel* valueStatus = nullptr;
    QLabel* labelTime = nullptr;
    QLabel* valueTime = nullptr;
    QLabel* labelVoltage = nullptr;
    QLabel* valueVoltage = nullptr;
    QLabel* labelCurrent = nullptr;
    QLabel* valueCurrent = nullptr;
    QLabel* labelTemperature = nullptr;
    QLabel* valueTemperature = nullptr;

    void setupUi(QWidget* page)
    {
        QFont font(QStringLiteral("Tahoma"));
        font.setBold(true);
        QFrame* frameMain =
            setUpMainFramePage(page, QStringLiteral("MemoryInfoScreenPage"), QSize(480, 213), font, PAGE_STYLE_SHEET);
        // The frame fills the page to its edges, left to right in every language.
        page->setLayoutDirection(Qt::LeftToRight);
        // Relies on setUpMainFramePage having given the page a layout; without one this would
        // dereference null.
        page->layout()->setContentsMargins(0, 0, 0, 0);
        frameMain->setStyleSheet(QString::fromLatin1(MAIN_STYLE_SHEET));
        auto* mainLayout = new QVBoxLayout(frameMain);
        mainLayout->setObjectName(QStringLiteral("verticalLayout_2"));
        mainLayout->setSpacing(5);
        mainLayout->setContentsMargins(20, 5, 10, 5);

        QFrame* frameSerialNumber = namedFrame(frameMain, QStringLiteral("frameSerialNumber"));
        auto* serialLayout = new QHBoxLayout(frameSerialNumber);
        serialLayout->setObjectName(QStringLiteral("horizontalLayout_6"));
        serialLayout->setSpacing(0);
        serialLayout->setContentsMargins(0, 0, 0, 0);
        labelSerialNumber = namedLabel(frameSerialNumber, QStringLiteral("labelSerialNumber"));
        valueSerialNumber = namedLabel(frameSerialNumber, QStringLiteral("valueSerialNumber"));
        valueInstrumentModel = namedLabel(frameSerialNumber, QStringLiteral("valueInstrumentModel"));
        serialLayout->addWidget(labelSerialNumber);
        serialLayout->addWidget(valueSerialNumber);
        serialLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        serialLayout->addWidget(valueInstrumentModel);
        mainLayout->addWidget(frameSerialNumber);

        labelAttachedCurrentSensors = namedLabel(frameMain, QStringLiteral("labelAttachedCurrentSensors"));
        mainLayout->addWidget(labelAttachedCurrentSensors);

        QFrame* header = namedFrame(frameMain, QStringLiteral("frameCurrentSensorsHeader"));
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
        headerLayout->setSpacing(0);
        headerLayout->setContentsMargins(5, 0, 5, 0);
        // Takes the label pointer by reference, so that the call fills the form's own member.
        const auto column = [&](QLabel*& label, const char* name, int width) {
            label = namedLabel(header, QString::fromLatin1(name));
            label->setMaximumSize(width, 15);
            label->setAlignment(Qt::AlignCenter);
            headerLayout->addWidget(label);
        };
        // These four widths, 90, 150, 90 and 110, are repeated in the style sheets of the cells in
        // addCurrentSensorRow. Change both together, or the headings no longer line up with their
        // columns.
        column(labelChannel, "labelChannel", 90);
        column(labelModel, "labelModel", 150);
        column(labelRange, "labelRange", 90);
        column(labelSerialNo, "labelSerialNo", 110);
        mainLayout->addWidget(header);

        frameCurrentSensor = namedFrame(frameMain, QStringLiteral("frameCurrentSensor"));
        frameCurrentSensor->setMaximumHeight(60);
        sensorsLayout = new QVBoxLayout(frameCurrentSensor);
        sensorsLayout->setObjectName(QStringLiteral("verticalLayout_3"));
        sensorsLayout->setSpacing(5);
        sensorsLayout->setContentsMargins(0, 0, 0, 0);
        // Holds the space of the table until the first update, which removes this spacer like any
        // other item of the layout.
        sensorsLayout->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));
        mainLayout->addWidget(frameCurrentSensor);

        labelHeaderBatteryStatus = namedLabel(frameMain, QStringLiteral("labelHeaderBatteryStatus"));
        mainLayout->addWidget(labelHeaderBatteryStatus);
        QFrame* frameBatteryStatus = namedFrame(frameMain, QStringLiteral("frameBatteryStatus"));
        auto* batteryLayout = new QHBoxLayout(frameBatteryStatus);
        batteryLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
        batteryLayout->setSpacing(20);
        batteryLayout->setContentsMargins(0, 0, 0, 0);
        // Makes one of the two side-by-side battery columns. The vertical layout it installs is
        // what the row helper below casts to, so that helper may be given only frames made here.
        const auto columnFrame = [&](const char* name, const char* layoutName, int left, int right) {
            QFrame* frame = namedFrame(frameBatteryStatus, QString::fromLatin1(name));
            auto* rows = new QVBoxLayout(frame);
            rows->setObjectName(QString::fromLatin1(layoutName));
            rows->setContentsMargins(left, 0, right, 0);
            batteryLayout->addWidget(frame);
            return frame;
        };
        const auto row = [](QFrame* frame, QLabel*& label, const char* labelName, QLabel*& value,
                            const char* valueName) {
            auto* line = new QHBoxLayout;
            line->setSpacing(2);
            label = namedLabel(frame, QString::fromLatin1(labelName));
            value = namedLabel(frame, QString::fromLatin1(valueName));
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(label);
            line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
            line->addWidget(value);
            // The line was created without a parent; addLayout makes it a child of the column,
            // which then owns it.
            static_cast<QVBoxLayout*>(frame->layout())->addLayout(line);
        };
        QFrame* left = columnFrame("frameBatteryDetails2", "verticalLayout_9", 5, 0);
        row(left, labelCharging, "labelCharging", valueCharging, "valueCharging");
        row(left, labelStatus, "labelStatus", valueStatus, "valueStatus");
        row(left, labelTime, "labelTime", valueTime, "valueTime");
        QFrame* right = columnFrame("frameBattteryDetails1", "verticalLayout_8", 0, 5);
        row(right, labelVoltage, "labelVoltage", valueVoltage, "valueVoltage");
        row(right, labelCurrent, "labelCurrent", valueCurrent, "valueCurrent");
        row(right, labelTemperature, "labelTemperature", valueTemperature, "valueTemperature");
        mainLayout->addWidget(frameBatteryStatus);
        mainLayout->addStretch();
    }
};

// The labels are created and given their texts before any buffer is connected, so an update always
// finds the form complete. A buffer that does not exist at this moment is skipped and is not
// connected later.
MemoryInfoScreenPage::MemoryInfoScreenPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    retranslateUi();
    // The cast picks the overload without arguments, since a plain member pointer would be
    // ambiguous. That overload passes force as false, so a buffer update does no work on a hidden
    // page.
    const auto follow = [this](model::ModelBufferBase* buffer) {
        if (buffer)
            connect(
                buffer, &model::ModelBufferBase::updated, this,
                static_cast<void (MemoryInfoScreenPage::*)()>(&MemoryInfoScreenPage::updateCurrentSensorInformation));
    };
    if (BatteryStatusBuffer* battery = BatteryStatusBuffer::getInstance())
        connect(battery, &model::ModelBufferBase::updated, this,
                static_cast<void (MemoryInfoScreenPage::*)()>(&MemoryInfoScreenPage::updateBatteryInformation));
    follow(ProbeConfigBuffer::getInstance());
    follow(DspConfigBuffer::getInstance());
    follow(InstrumentConfigBuffer::getInstance());
}

MemoryInfoScreenPage::~MemoryInfoScreenPage() = default;

// Call it after the texts are set, since retranslateUi clears both identity values. The forced
// updates matter because a host may call this while the page is still hidden, and unforced ones
// would then return at once.
void MemoryInfoScreenPage::setInstrumentIdentity(const QString& serialNumber)
{
    m_form->valueSerialNumber->setText(serialNumber);
    m_form->valueInstrumentModel->setText(
        QString::fromLatin1(nivra_system::InstrumentModelTarvo4719::getInstance()->displayName));
    updateCurrentSensorInformation(true);
    updateBatteryInformation(true);
}

void MemoryInfoScreenPage::updateBatteryInformation()
{
    updateBatteryInformation(false);
}

void MemoryInfoScreenPage::updateBatteryInformation(bool force)
{
    BatteryStatusBuffer* buffer = BatteryStatusBuffer::getInstance();
    // A hidden page keeps its old values, as skipped updates are not queued; the next forced or
    // visible update reads the buffer afresh.
    if (!buffer || (!force && !isVisible()))
        return;
    // One local copy is used throughout, so that status, time and values all describe the same
    // reading.
    const nivra_system::BATTERY_STATUS battery = buffer->getData();
    QString status = pageText("No battery");
    QString timeLabel;
    // A negative value means that no time applies and hides the time row. Zero is a real result
    // and is shown.
    int seconds = -1;
    // The four values stay NaN without a battery and are still handed to the formatter, so that
    // readings of a removed battery do not linger on the labels.
    float capacity = NAN;
    float voltage = NAN;
    float current = NAN;
    float temperature = NAN;
    if (battery.present) {
        status = pageText("Suspended");
        capacity = float(battery.capacityPercent);
        // The raw values are integers in millionths of a volt and of an ampere, and in tenths of a
        // degree: 7400000 becomes 7.4 V and 253 becomes 25.3 degrees.
        voltage = float(battery.voltage) / 1000000.0f;
        current = float(battery.current) / 1000000.0f;
        temperature = float(battery.temperature) / 10.0f;
        // The magnitude is taken so that the sign of the current does not matter; 1.5 A at 7.4 V
        // gives 11.1 W in either direction.
        const float watts = std::fabs(current) * voltage;
        // Charge state 3 leaves the status at "Suspended" and hides the time, whatever the charge
        // and the power source are.
        if (battery.chargeState != 3) {
            // Tested before charging, as a full battery on external power has no time left to
            // show. At 100 % without external power the last branch applies instead.
            if (battery.capacityPercent == 100 && battery.onExternalPower) {
                status = pageText("Full");
            } else if (battery.onExternalPower) {
                status = pageText("Charging");
                timeLabel = pageText("Time to full: ");
                // At 60 % the missing 40 % is 0.4 * 10.6375 = 4.255 Wh; charging at 8.51 W takes
                // about half an hour.
                seconds = batterySeconds((100.0f - capacity) / 100.0f * CHARGE_WATT_HOURS, watts);
            } else {
                status = pageText("Discharging");
                timeLabel = pageText("Time to shutdown: ");
                // At 55 % the usable 45 % is 0.45 * 9.25 = 4.1625 Wh, which lasts about half an
                // hour at 8.325 W. At 10 % or less the result is zero, and the row still shows.
                seconds = batterySeconds((capacity - 10.0f) / 100.0f * DISCHARGE_WATT_HOURS, watts);
            }
        }
    }
    const bool withTime = seconds >= 0;
    m_form->labelTime->setVisible(withTime);
    m_form->valueTime->setVisible(withTime);
    m_form->labelTime->setText(timeLabel);
    // The text is emptied along with hiding the row, so no earlier time is left in the label.
    m_form->valueTime->setText(withTime ? formatting::formatHoursMinutes(seconds) : QString());
    m_form->valueStatus->setText(status);
    showBatteryValue(1, 0, voltage, m_form->valueVoltage, 4, -3);
    showBatteryValue(3, -3, current, m_form->valueCurrent, 4, -3);
    showBatteryValue(17, 0, temperature, m_form->valueTemperature, 4, -3);
    // The charge is a whole percentage, so it asks for three significant digits and a resolution
    // exponent of 0, where the other three values ask for four digits and -3.
    showBatteryValue(16, 0, capacity, m_form->valueCharging, 3, 0);
}

// Wraps a bare number in a temporary measurement type, channel and reading, because the formatter
// accepts only a reading. Unit, digits and resolution travel in the type; the channel is a
// placeholder with no label.
void MemoryInfoScreenPage::showBatteryValue(int unitId, int minUnitExponent, float value, QLabel* label,
                                            int significantDigits, int minResolutionExponent)
{
    const model::MeasurementType type(3, QString(), unitId, {}, minUnitExponent, 2, significantDigits,
                                      minResolutionExponent, 0.0f, 2.0f);
    const model::MeasurementChannel channel(0, QString(), QStringLiteral("#00000"), QStringLiteral("#00000"));
    const model::MeasurementReading reading(type, channel, value);
    label->setText(formatting::formatReadingValue(reading, 4, true, false, false));
}

void MemoryInfoScreenPage::updateCurrentSensorInformation()
{
    updateCurrentSensorInformation(false);
}

void MemoryInfoScreenPage::updateCurrentSensorInformation(bool force)
{
    if (!force && !isVisible())
        return;
    // takeAt hands over the item, and the layout does not own the widget inside it, so both are
    // deleted here. Deleting the row frame takes its cells along; for the spacer widget() is null,
    // which delete accepts. The loop ends when takeAt returns null.
    while (QLayoutItem* item = m_form->sensorsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    ProbeConfigBuffer* probes = ProbeConfigBuffer::getInstance();
    DspConfigBuffer* dsp = DspConfigBuffer::getInstance();
    // Comes after the clearing, so without either buffer the table is left empty instead of
    // showing old probes.
    if (!probes || !dsp)
        return;
    const kova::KOVA_DSP_PROBE_CONFIG probeConfig = probes->getData();
    const kova::KOVA_DSP_CONFIG dspConfig = dsp->getData();
    // The input each probe entry serves; an entry named by no input, or by an
    // index the table has no row for, stays on input 0.
    int channelOfEntry[SENSOR_ROWS] = {0, 0, 0};
    for (int input = 0; input < SENSOR_ROWS; ++input) {
        // Turns the input-to-entry table around. With probeIndex {2, 0, 1}, input 0 uses entry 2,
        // input 1 entry 0 and input 2 entry 1, which gives channelOfEntry {1, 2, 0}. If two inputs
        // name the same entry, the higher input wins.
        const int entry = dspConfig.probeIndex[input];
        if (entry >= 0 && entry < SENSOR_ROWS)
            channelOfEntry[entry] = input;
    }
    // Each entry gets a row, connected or not, so the table keeps its height and its numbering
    // from 1 to 3.
    for (int entry = 0; entry < SENSOR_ROWS; ++entry) {
        const kova::KOVA_DSP_PROBE& probe = probeConfig.probe[entry];
        // A name that fills its whole field has no end marker.
        const QString model = QString::fromLatin1(probe.model, int(strnlen(probe.model, sizeof(probe.model))));
        addCurrentSensorRow(ushort(entry + 1), channelOfEntry[entry], model, probe.range, probe.serial);
    }
}

// Appends one row of four cells to the table. An empty model name is the sign of an input with no
// probe: range and serial number then show a dash, whatever values were passed.
void MemoryInfoScreenPage::addCurrentSensorRow(ushort number, int channel, const QString& model, float range,
                                               uint serial)
{
    const model::MeasurementChannel* channels[SENSOR_ROWS] = {&model::Measured::CHANNEL_A, &model::Measured::CHANNEL_B,
                                                              &model::Measured::CHANNEL_C};
    QString channelText;
    // Guards the table lookup; an index out of range leaves the channel cell blank. The channel's
    // label is itself a key, translated in the context of the measurement channels.
    if (channel >= 0 && channel < SENSOR_ROWS)
        channelText = QStringLiteral("%1 (%2)").arg(number).arg(
            QCoreApplication::translate("MeasurementChannel", channels[channel]->getLabel().toUtf8().constData()));
    QString modelText = model;
    QString rangeText = QStringLiteral("-");
    QString serialText = QStringLiteral("-");
    if (model.isEmpty()) {
        modelText = pageText("Not Connected");
    } else {
        // Up to six significant digits without trailing zeros: 100 reads "100A" and 0.5 reads
        // "0.5A".
        rangeText = QStringLiteral("%1A").arg(QString::number(double(range), 'g', 6));
        serialText = QString::number(serial);
    }
    // The row carries a sheet of its own, which undoes the bold type inherited from the page and
    // centres the cells under the headings.
    auto* row = new QFrame(m_form->frameCurrentSensor);
    row->setStyleSheet(QStringLiteral(
        "QFrame {font-weight: normal;}QLabel {font-weight: normal;font: 12px;qproperty-alignment: AlignCenter;}"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    const QString texts[4] = {channelText, modelText, rangeText, serialText};
    const char* const widths[4] = {" max-width: 90px;", "max-width: 150px;", "max-width: 90px;", "max-width: 110px;"};
    for (int cell = 0; cell < 4; ++cell) {
        auto* label = new QLabel(texts[cell], row);
        label->setStyleSheet(QString::fromLatin1(widths[cell]));
        rowLayout->addWidget(label);
    }
    m_form->sensorsLayout->addWidget(row);
}

// Sets only the captions and clears the identity. Status texts and probe rows are translated when
// they are built, so they follow a new language at their next update.
void MemoryInfoScreenPage::retranslateUi()
{
    m_form->labelSerialNumber->setText(formText("Serial Number: "));
    m_form->valueSerialNumber->clear();
    m_form->valueInstrumentModel->clear();
    m_form->labelAttachedCurrentSensors->setText(formText("Attached Current Sensors"));
    m_form->labelChannel->setText(formText("Channel"));
    m_form->labelModel->setText(formText("Model"));
    m_form->labelRange->setText(formText("Range"));
    m_form->labelSerialNo->setText(formText("Serial No"));
    m_form->labelHeaderBatteryStatus->setText(formText("Battery Status"));
    m_form->labelCharging->setText(formText("State of charge: "));
    m_form->labelStatus->setText(formText("Status: "));
    // A starting text only: updateBatteryInformation replaces it with the wording for charging or
    // discharging, or with nothing.
    m_form->labelTime->setText(formText("Time to empty: "));
    m_form->labelVoltage->setText(formText("Voltage: "));
    m_form->labelCurrent->setText(formText("Current: "));
    m_form->labelTemperature->setText(formText("Temperature: "));
}

void MemoryInfoScreenPage::changeEvent(QEvent* event)
{
    // A language change ends here and is not passed on to the base class; every other event is.
    if (event && event->type() == QEvent::LanguageChange) {
        retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
