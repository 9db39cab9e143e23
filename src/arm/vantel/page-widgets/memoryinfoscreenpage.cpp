/*
 * Builds a page with the instrument's serial number and model above a table of three current
 * sensor rows. The constructor lays out the fixed widgets and connects the configuration buffers
 * to the refresh, so an update from them rebuilds the table while the page shows. A refresh throws
 * the old rows away, copies the probe and DSP configurations, works out which input serves which
 * probe entry and adds one row per entry. setInstrumentIdentity fills the header line and forces a
 * refresh, since updates that arrive while the page is hidden are dropped.
 */
#include "page-widgets/memoryinfoscreenpage.h"

#include "kova/kovastructures.h"
#include "model/measured.h"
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
#include <QVariant>

#include <cstring>

namespace nivra_ui {

namespace {

const char* const PAGE_STYLE_SHEET = "* { font-family: \"Tahoma\"; }\n"
                                     "QFrame { border: none; }\n"
                                     "QLabel { font-size: 10px; font-weight: bold; }\n"
                                     "#frameMain { background-color: white; }\n";
// Set on frameMain, so for the labels inside it this sheet wins over the page's: a plain label
// gets 12px and not 10px, but keeps the page's bold weight.
const char* const MAIN_STYLE_SHEET =
    "QLabel { font-size: 12px; }\n"
    "#labelChannel, #labelModel, #labelRange, #labelSerialNo { font-weight: bold; font-size: 12px; }\n"
    "#labelSerialNumber, #valueInstrumentModel, #labelAttachedCurrentSensors, #labelHeaderBatteryStatus "
    "{ font-weight: bold; font-size: 14px; }\n";

// Also bounds the indexes into probe, probeIndex and the channels array of addCurrentSensorRow, so
// raising it needs a further entry in each.
const int SENSOR_ROWS = 3;

// Context of the fixed labels; pageText uses the class name with its namespace. A text looked up
// under the wrong context shows untranslated.
QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryInfoScreenPage", text);
}

QString pageText(const char* text)
{
    return QCoreApplication::translate("nivra_ui::MemoryInfoScreenPage", text);
}

} // namespace

// Keeps pointers to the widgets that are written after setup. They belong to their Qt parents, so
// deleting the Form frees none of them.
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

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("MemoryInfoScreenPage"));
        page->resize(480, 213);
        QFont font(QStringLiteral("Tahoma"));
        font.setBold(true);
        page->setFont(font);
        page->setWindowTitle(QString());
        page->setLayoutDirection(Qt::LeftToRight);
        page->setProperty("dockNestingEnabled", QVariant(false));
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));

        auto* layout = new QVBoxLayout(page);
        layout->setObjectName(QStringLiteral("verticalLayout"));
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        QFrame* frameMain = namedFrame(page, QStringLiteral("frameMain"));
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
        // Stores the new label through the reference into the Form member. The widths are the caps
        // the row cells get in addCurrentSensorRow, so change both together. On a 480 px page the
        // main margins of 20 and 10 leave 450, and the header's two margins of 5 leave 440, which
        // is 90 + 150 + 90 + 110.
        const auto column = [&](QLabel*& label, const char* name, int width) {
            label = namedLabel(header, QString::fromLatin1(name));
            label->setMaximumSize(width, 15);
            label->setAlignment(Qt::AlignCenter);
            headerLayout->addWidget(label);
        };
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
        // Fills the frame until the first refresh, which takes it out together with the rows and
        // does not put it back.
        sensorsLayout->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));
        mainLayout->addWidget(frameCurrentSensor);
        mainLayout->addStretch();
        layout->addWidget(frameMain);
    }
};

// The cast picks the slot overload without arguments. A buffer that does not exist yet is skipped
// for good: its later updates do not reach this page, though a forced refresh still asks for it.
MemoryInfoScreenPage::MemoryInfoScreenPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    retranslateUi();
    const auto follow = [this](model::ModelBufferBase* buffer) {
        if (buffer)
            connect(
                buffer, &model::ModelBufferBase::updated, this,
                static_cast<void (MemoryInfoScreenPage::*)()>(&MemoryInfoScreenPage::updateCurrentSensorInformation));
    };
    follow(ProbeConfigBuffer::getInstance());
    follow(DspConfigBuffer::getInstance());
    follow(InstrumentConfigBuffer::getInstance());
}

// Defined here because deleting m_form needs the complete Form, which the header just declares.
MemoryInfoScreenPage::~MemoryInfoScreenPage() = default;

// Forces the refresh because an unforced one would return at once on a page that is not shown yet
// and leave the rows of an earlier visit.
void MemoryInfoScreenPage::setInstrumentIdentity(const QString& serialNumber)
{
    m_form->valueSerialNumber->setText(serialNumber);
    m_form->valueInstrumentModel->setText(QString::fromLatin1(InstrumentModelTarvo4719::getInstance()->displayName));
    updateCurrentSensorInformation(true);
}

void MemoryInfoScreenPage::updateCurrentSensorInformation()
{
    updateCurrentSensorInformation(false);
}

// Rebuilds the whole table instead of editing rows. The old rows go before the buffers are
// checked, so a missing probe or DSP buffer leaves the table empty rather than stale.
void MemoryInfoScreenPage::updateCurrentSensorInformation(bool force)
{
    if (!force && !isVisible())
        return;
    // takeAt detaches the item first, so deleting the widget cannot make the layout free the item
    // a second time. For the spacer widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = m_form->sensorsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    ProbeConfigBuffer* probes = ProbeConfigBuffer::getInstance();
    DspConfigBuffer* dsp = DspConfigBuffer::getInstance();
    if (!probes || !dsp)
        return;
    const KOVA_DSP_PROBE_CONFIG probeConfig = probes->getData();
    const KOVA_DSP_CONFIG dspConfig = dsp->getData();
    // The input each probe entry serves; an entry named by no input, or by an
    // index the table has no row for, stays on input 0.
    int channelOfEntry[SENSOR_ROWS] = {0, 0, 0};
    // Turns the input-to-entry table round. With probeIndex {2, 0, 1} entry 0 gets input 1, entry
    // 1 input 2 and entry 2 input 0. If two inputs name one entry the later one wins: {0, 0, 2}
    // puts entry 0 on input 1.
    for (int input = 0; input < SENSOR_ROWS; ++input) {
        const int entry = dspConfig.probeIndex[input];
        if (entry >= 0 && entry < SENSOR_ROWS)
            channelOfEntry[entry] = input;
    }
    for (int entry = 0; entry < SENSOR_ROWS; ++entry) {
        const KOVA_DSP_PROBE& probe = probeConfig.probe[entry];
        // A name that fills its whole field has no end marker.
        const QString model = QString::fromLatin1(probe.model, int(strnlen(probe.model, sizeof(probe.model))));
        addCurrentSensorRow(ushort(entry + 1), channelOfEntry[entry], model, probe.range, probe.serial);
    }
}

// An empty model name means that no probe is connected; range and serial then show "-" whatever
// the arguments hold. A channel outside the table leaves the first cell empty.
void MemoryInfoScreenPage::addCurrentSensorRow(ushort number, int channel, const QString& model, float range,
                                               uint serial)
{
    const model::MeasurementChannel* channels[SENSOR_ROWS] = {&model::Measured::CHANNEL_A, &model::Measured::CHANNEL_B,
                                                              &model::Measured::CHANNEL_C};
    QString channelText;
    if (channel >= 0 && channel < SENSOR_ROWS)
        channelText = QStringLiteral("%1 (%2)").arg(number).arg(
            QCoreApplication::translate("MeasurementChannel", channels[channel]->getLabel().toUtf8().constData()));
    QString modelText = model;
    QString rangeText = QStringLiteral("-");
    QString serialText = QStringLiteral("-");
    if (model.isEmpty()) {
        modelText = pageText("Not Connected");
    } else {
        // Six significant digits without trailing zeros: 0.5 gives 0.5A and 3000 gives 3000A, but
        // a million gives 1e+06A.
        rangeText = QStringLiteral("%1A").arg(QString::number(double(range), 'g', 6));
        serialText = QString::number(serial);
    }
    auto* row = new QFrame(m_form->frameCurrentSensor);
    // The row's own sheet overrides the page's bold, and qproperty-alignment centres the cells
    // like the header labels.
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
}

void MemoryInfoScreenPage::changeEvent(QEvent* event)
{
    if (event && event->type() == QEvent::LanguageChange) {
        retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
