/*
 * Shows whether the voltage and current inputs are connected plausibly, and lets the user correct
 * their mapping and polarity. New live readings fill the value labels and request a check for the
 * chosen flow direction; its answer comes back through a buffer signal and refreshes icons,
 * arrows, messages and soft keys. The second page edits one-based copies of the mapping, which
 * reach the configuration on Enter. Soft keys run through a signal mapper into showPage(), which
 * handles page changes and other actions alike. A table of nine rows, three quantities for each of
 * three phases, decides which widgets are visible.
 */
#include "vantel/connectionscreen.h"

#include "formatting/valueformatting.h"
#include "images/imageresources.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "shared/logging.h"
#include "system/instrumentconfig.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/guibuffers.h"
#include "vantel/infoview.h"
#include "vantel/messagecatalogue.h"
#include "vantel/nivracoreapplication.h"
#include "vantel/viewform.h"
#include "widgets/channeltext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalMapper>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstring>

namespace nivra_ui {

namespace {

const char* const KEY_IMAGE_DIR = ":/images/keyboard-buttons/";
// Has no leading colon, unlike the key directory, because imageRule() adds it.
const char* const VERIFICATION_IMAGE_DIR = "/images/verification/";

// A status of the connection check whose proposal can be applied as it is.
constexpr int STATUS_APPLICABLE = 2;
// Stands for a voltage row whose channel is not yet known, until updateChannelsForTopology() fills
// it in; showChannelTitle() ignores it.
constexpr int NO_CHANNEL = 16;

// Returns the configuration by value, so autoCorrect() and applyCorrection() can edit their copy
// and send it off without touching what the buffer holds.
KOVA_DSP_CONFIG dspConfig()
{
    return model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG);
}

KOVA_RES_GET_CONNECTION_VERIFICATION connectionCheck()
{
    return model::BufferTable::snapshot<ConnectionVerificationBuffer>();
}

QLabel* label(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* widget = new QLabel(text, parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QFrame* frame(QWidget* parent, const QString& name)
{
    auto* widget = new QFrame(parent);
    widget->setObjectName(name);
    return widget;
}

void setTextIfDifferent(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// Setting a style sheet makes Qt restyle the widget even when the text is the same. These labels
// are refreshed with each live update or answer, so an unchanged sheet is left alone.
void setStyleIfDifferent(QWidget* widget, const QString& style)
{
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

// Compares with isHidden(), the widget's own flag, rather than isVisible(), which is also false
// while the page or the dialog is not shown. That way the state is right even on the page that is
// currently in the background.
void setVisibleIfDifferent(QWidget* widget, bool visible)
{
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

// The pressed rule comes as a second rule after the normal one and replaces its image while the
// key is held down.
QString keyStyle(const char* normal, const char* pressed)
{
    return QStringLiteral("QPushButton{background-image: url(%1%2)}\n")
               .arg(QLatin1String(KEY_IMAGE_DIR), QLatin1String(normal)) +
           QStringLiteral(" QPushButton:pressed{background-image: url(%1%2)}")
               .arg(QLatin1String(KEY_IMAGE_DIR), QLatin1String(pressed));
}

QString arrowPath(const char* name)
{
    return QLatin1String(VERIFICATION_IMAGE_DIR) + QLatin1String(name);
}

// Takes a path without the resource colon, as arrowPath() returns it.
QString imageRule(const QString& path)
{
    return QStringLiteral("image: url(:%1)").arg(path);
}

const char* const PHASE_LETTERS[] = {"A", "B", "C"};

// The look of the screen on top of the common header and footer.
QString screenStyleSheet()
{
    // Rules for single labels name their page too, so that they outweigh
    // the page's default for every label.
    QString sheet = QStringLiteral(
        "#frameMain QLabel { font: 14px \"Tahoma\"; font-weight: normal; }"
        "#pageVerification QLabel { font: bold 24px \"Tahoma\"; }"
        "#pageVerification QLabel#labelTitleA, #pageVerification QLabel#labelTitleB,"
        " #pageVerification QLabel#labelTitleC { font: 20px \"Tahoma\"; font-weight: normal;"
        " border-bottom: 2px solid black; }"
        "#pageVerification QLabel#labelTitleResult { font: 20px \"Tahoma\"; font-weight: normal; }"
        "#pageVerification QLabel#labelMessageCaption1, #pageVerification QLabel#labelMessageCaption2,"
        " #pageVerification QLabel#labelMessageCaption3 { font: bold 14px \"Tahoma\"; }"
        "#pageVerification QLabel#labelMessage1, #pageVerification QLabel#labelMessage2,"
        " #pageVerification QLabel#labelMessage3 { font: 14px \"Tahoma\"; font-weight: normal; }"
        "#pageVerification QLabel#labelLegendCaption { font: bold 12px \"Tahoma\"; }"
        "#pageVerification QLabel#labelLegend1Text, #pageVerification QLabel#labelLegend2Text"
        " { font: 12px \"Tahoma\"; min-width: 68px; }"
        "#pageVerification QLabel#labelExclamationIcon { min-width: 32px; max-width: 32px;"
        " image: url(:/images/verification/verification-result-error.png); }"
        "#pageCorrection QLabel { font: 18px \"Tahoma\"; font-weight: normal; }"
        "#frameVoltageTitles QLabel, #frameCurrentTitles QLabel, #frameInvertTitles QLabel { color: grey; }"
        "#pageCorrection QPushButton { font: 18px \"Tahoma\"; font-weight: normal; color: white; border: none;"
        " min-width: 42px; max-width: 42px; min-height: 36px; max-height: 36px;"
        " background-image: url(:/images/keyboard-buttons/static_keyboard_key_42px_x_36px.png); }"
        "#pageCorrection QPushButton:pressed {"
        " background-image: url(:/images/keyboard-buttons/click_keyboard_key_42px_x_36px.png); }");
    // Names the nine unit labels, labelUnitA1 to labelUnitC3, one by one. They must match the
    // names buildVerificationPage() gives, or the labels lose their small font and fixed width.
    QStringList units;
    for (const char* phase : PHASE_LETTERS)
        for (int line = 1; line <= 3; ++line)
            units << QStringLiteral("#pageVerification QLabel#labelUnit%1%2").arg(QLatin1String(phase)).arg(line);
    sheet += units.join(QStringLiteral(", ")) +
             QStringLiteral(" { font: 14px \"Tahoma\"; font-weight: normal; min-width: 26px; max-width: 26px; }");
    // The look before any mapping is loaded: each phase on the input of its own number. As soon as
    // styleCorrectionButton() gives a key its own style sheet, that one wins over these rules.
    QStringList selected;
    for (const char* name : {"buttonV11", "buttonV22", "buttonV33", "buttonI11", "buttonI22", "buttonI33",
                             "buttonInvert1", "buttonInvert3"})
        selected << QStringLiteral("#%1").arg(QLatin1String(name));
    sheet += selected.join(QStringLiteral(", ")) + QStringLiteral(" { background-image: url(:/images/keyboard-buttons/"
                                                                  "yellow_selection_key_pressed_42px_x_36px.png); }");
    return sheet;
}

} // namespace

// The form: header and footer of every view, the two pages in between.
struct ConnectionScreen::Form : public ViewForm
{
    // The order of the pages in the stack is fixed: index 0 is the verification page and index 1
    // the correction page.
    QStackedWidget* stack = nullptr;
    QWidget* pageVerification = nullptr;
    QWidget* pageCorrection = nullptr;
    QLabel* titles[3] = {};
    // The three lines of a phase are voltage, current and power, in the order that quantity() uses
    // for its rows.
    QLabel* values[3][3] = {}; // phase, line
    QLabel* units[3][3] = {};
    // One arrow per phase, on the current line, showing the sign of the power.
    QLabel* arrows[3] = {};
    QLabel* labelTitleResult = nullptr;
    QLabel* labelResult1 = nullptr;
    QLabel* labelResult2 = nullptr;
    QLabel* labelResult2Keeper = nullptr;
    QLabel* labelResult3 = nullptr;
    QLabel* labelExclamationIcon = nullptr;
    QLabel* captions[3] = {};
    QLabel* messages[3] = {};
    QLabel* labelLegendCaption = nullptr;
    QFrame* frameLegend = nullptr;
    QLabel* labelLegend1Pic = nullptr;
    QLabel* labelLegend1Text = nullptr;
    QLabel* labelLegend2Pic = nullptr;
    QLabel* labelLegend2Text = nullptr;
    QLabel* labelVoltageInput = nullptr;
    QLabel* labelVoltageInputs[3] = {};
    QLabel* labelCurrentInput = nullptr;
    QLabel* labelCurrentInputs[3] = {};
    QLabel* label_3 = nullptr;
    QLabel* labelInvertTitle = nullptr;
    QPushButton* voltageKeys[3][3] = {}; // phase row, input
    QPushButton* currentKeys[3][3] = {};
    QPushButton* invertKeys[3] = {};

    void build(QDialog* view);
    void buildVerificationPage();
    void buildCorrectionPage();
    QFrame* buildInputFrame(const char* name, const char* titleName, const char* columnsName, const char* columnName,
                            const char* gridName, const char* keyPrefix, QLabel*& title, QLabel** columns,
                            QPushButton* (&keys)[3][3]);
};

// Builds the widgets once. setupUi() has to come first, since it provides frameMain and the soft
// keys used below, and the verification page is built before the correction page because the order
// of adding gives the stack indices that showPage() and currentPage() rely on. The key texts set
// here are replaced by updateSoftKeys().
void ConnectionScreen::Form::build(QDialog* view)
{
    ensureImageResources();
    setupUi(view, QStringLiteral("ConnectionScreen"), screenStyleSheet());
    view->setMaximumSize(WIDTH, HEIGHT);
    view->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* holder = new QVBoxLayout(frameMain);
    holder->setContentsMargins(0, 0, 0, 0);
    stack = new QStackedWidget(frameMain);
    stack->setObjectName(QStringLiteral("stackedPages"));
    holder->addWidget(stack);
    buildVerificationPage();
    buildCorrectionPage();
    stack->setCurrentIndex(0);
    buttonF1->setText(QStringLiteral("Correct\nDigitally"));
    buttonF2->setText(QStringLiteral("Auto\nCorrect"));
    buttonF3->setText(QStringLiteral("Generator\nMode"));
    buttonF4->setText(QStringLiteral("Back"));
    for (QPushButton* key : {buttonF1, buttonF2, buttonF3, buttonF4})
        key->setCheckable(false);
}

// Lays out three phase columns and a result column above a row of messages and the legend. Object
// names are composed from the phase letter and the line number and are what the style sheet
// selects by, so the two must be changed together.
void ConnectionScreen::Form::buildVerificationPage()
{
    pageVerification = new QWidget(stack);
    pageVerification->setObjectName(QStringLiteral("pageVerification"));
    auto* column = new QVBoxLayout(pageVerification);
    column->setContentsMargins(7, 7, 7, 3);
    column->setSpacing(0);

    QFrame* valuesFrame = frame(pageVerification, QStringLiteral("frameVerificationValues"));
    auto* row = new QHBoxLayout(valuesFrame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // This local array of texts hides the member of the same name, which is why the labels below
    // are reached through this->units.
    const char* const units[] = {"V", "kA", "kW"};
    for (int phase = 0; phase < 3; ++phase) {
        const QString letter = QLatin1String(PHASE_LETTERS[phase]);
        QFrame* phaseFrame = frame(valuesFrame, QStringLiteral("frame") + letter);
        phaseFrame->setFixedWidth(114);
        phaseFrame->setMinimumHeight(143);
        auto* lines = new QVBoxLayout(phaseFrame);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        titles[phase] = new QLabel(letter, phaseFrame);
        titles[phase]->setObjectName(QStringLiteral("labelTitle") + letter);
        titles[phase]->setAlignment(Qt::AlignCenter);
        lines->addWidget(titles[phase]);
        for (int line = 0; line < 3; ++line) {
            auto* lineLayout = new QHBoxLayout;
            lineLayout->setSpacing(2);
            // The current line alone starts with an arrow; its value label gives up the width, so
            // the units still line up.
            if (line == 1) {
                arrows[phase] = new QLabel(phaseFrame);
                arrows[phase]->setObjectName(QStringLiteral("labelPowerArrow") + letter);
                arrows[phase]->setFixedWidth(17);
                arrows[phase]->setStyleSheet(QStringLiteral("image: url(:/images/verification/"
                                                            "verification-arrow-positive-black.png)"));
                lineLayout->addWidget(arrows[phase]);
            }
            values[phase][line] = new QLabel(QStringLiteral("0"), phaseFrame);
            values[phase][line]->setObjectName(QStringLiteral("labelValue%1%2").arg(letter).arg(line + 1));
            values[phase][line]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            this->units[phase][line] = new QLabel(QLatin1String(units[line]), phaseFrame);
            this->units[phase][line]->setObjectName(QStringLiteral("labelUnit%1%2").arg(letter).arg(line + 1));
            // The stretch gives the value the rest of the line and keeps the unit at the right
            // edge.
            lineLayout->addWidget(values[phase][line], 1);
            lineLayout->addWidget(this->units[phase][line]);
            lines->addLayout(lineLayout);
        }
        lines->addStretch();
        row->addWidget(phaseFrame);
    }
    QFrame* resultFrame = frame(valuesFrame, QStringLiteral("frameResult"));
    resultFrame->setFixedWidth(96);
    auto* results = new QVBoxLayout(resultFrame);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(2);
    labelTitleResult = label(resultFrame, "labelTitleResult", QStringLiteral("Result"));
    labelTitleResult->setAlignment(Qt::AlignCenter);
    labelResult1 = label(resultFrame, "labelResult1");
    labelResult1->setMinimumSize(32, 32);
    labelResult2 = label(resultFrame, "labelResult2");
    labelResult2->setMinimumSize(32, 32);
    labelResult2Keeper = label(resultFrame, "labelResult2Keeper");
    labelResult2Keeper->setFixedWidth(0);
    labelResult3 = label(resultFrame, "labelResult3");
    results->addWidget(labelTitleResult);
    results->addWidget(labelResult1);
    auto* secondResult = new QHBoxLayout;
    secondResult->addWidget(labelResult2);
    secondResult->addWidget(labelResult2Keeper);
    results->addLayout(secondResult);
    results->addWidget(labelResult3);
    results->addStretch();
    row->addWidget(resultFrame);
    column->addWidget(valuesFrame);

    QFrame* info = frame(pageVerification, QStringLiteral("frameVerificationInfo"));
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(4);
    // The icon's picture comes from the style sheet, so clearing the label's text does not remove
    // it; it is shown or hidden as a widget.
    labelExclamationIcon = label(info, "labelExclamationIcon");
    labelExclamationIcon->setFixedSize(32, 32);
    infoRow->addWidget(labelExclamationIcon, 0, Qt::AlignTop);
    auto* messageColumn = new QVBoxLayout;
    messageColumn->setSpacing(0);
    for (int line = 0; line < 3; ++line) {
        auto* messageLine = new QHBoxLayout;
        messageLine->setSpacing(3);
        captions[line] = new QLabel(info);
        captions[line]->setObjectName(QStringLiteral("labelMessageCaption%1").arg(line + 1));
        messages[line] = new QLabel(info);
        messages[line]->setObjectName(QStringLiteral("labelMessage%1").arg(line + 1));
        // A long message is cut at the legend rather than pushing it away.
        messages[line]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        messageLine->addWidget(captions[line]);
        messageLine->addWidget(messages[line], 1);
        messageColumn->addLayout(messageLine);
    }
    messageColumn->addStretch();
    infoRow->addLayout(messageColumn, 1);
    auto* legendColumn = new QVBoxLayout;
    legendColumn->setSpacing(0);
    labelLegendCaption = label(info, "labelLegendCaption", QStringLiteral("Current flow"));
    frameLegend = frame(info, QStringLiteral("frameLegend"));
    auto* legend = new QGridLayout(frameLegend);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(2);
    labelLegend1Pic = label(frameLegend, "labelLegend1Pic");
    labelLegend1Pic->setFixedSize(21, 17);
    labelLegend1Text = label(frameLegend, "labelLegend1Text", QStringLiteral("load"));
    labelLegend2Pic = label(frameLegend, "labelLegend2Pic");
    labelLegend2Pic->setFixedSize(21, 17);
    labelLegend2Text = label(frameLegend, "labelLegend2Text", QStringLiteral("generator"));
    legend->addWidget(labelLegend1Pic, 0, 0);
    legend->addWidget(labelLegend1Text, 0, 1);
    legend->addWidget(labelLegend2Pic, 1, 0);
    legend->addWidget(labelLegend2Text, 1, 1);
    legendColumn->addWidget(labelLegendCaption);
    legendColumn->addWidget(frameLegend);
    legendColumn->addStretch();
    infoRow->addLayout(legendColumn);
    column->addWidget(info, 1);
    stack->addWidget(pageVerification);
}

// Builds the voltage and the current block of the correction page, which differ only in names. The
// new widgets are handed back through title, columns and keys; columns must have room for three
// labels. The caller adds the returned frame to its layout.
QFrame* ConnectionScreen::Form::buildInputFrame(const char* name, const char* titleName, const char* columnsName,
                                                const char* columnName, const char* gridName, const char* keyPrefix,
                                                QLabel*& title, QLabel** columns, QPushButton* (&keys)[3][3])
{
    QFrame* inputFrame = frame(pageCorrection, QLatin1String(name));
    inputFrame->setMinimumWidth(152);
    inputFrame->setMaximumWidth(172);
    auto* column = new QVBoxLayout(inputFrame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    title = label(inputFrame, titleName);
    column->addWidget(title);
    QFrame* titles = frame(inputFrame, QLatin1String(columnsName));
    auto* titleRow = new QHBoxLayout(titles);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(13);
    for (int input = 0; input < 3; ++input) {
        columns[input] = new QLabel(QString::number(input + 1), titles);
        columns[input]->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(columnName)).arg(input + 1));
        columns[input]->setFixedWidth(42);
        columns[input]->setAlignment(Qt::AlignCenter);
        titleRow->addWidget(columns[input]);
    }
    titleRow->addStretch();
    column->addWidget(titles);
    QFrame* gridFrame = frame(inputFrame, QLatin1String(gridName));
    auto* grid = new QGridLayout(gridFrame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(13);
    grid->setVerticalSpacing(12);
    for (int phase = 0; phase < 3; ++phase)
        for (int input = 0; input < 3; ++input) {
            // The text is a placeholder until setChannelButtonText() puts the channel's label on
            // the key.
            auto* key = new QPushButton(QStringLiteral("L%1").arg(phase + 1), gridFrame);
            // The name carries the key's meaning: prefix, phase, input, both counted from 1.
            // buttonV12 is phase 1 on voltage input 2, and connectCorrectionButton() later reads
            // the command from it.
            key->setObjectName(QStringLiteral("%1%2%3").arg(QLatin1String(keyPrefix)).arg(phase + 1).arg(input + 1));
            // Keeps a click from moving the keyboard focus onto the key.
            key->setFocusPolicy(Qt::NoFocus);
            key->setCheckable(false);
            grid->addWidget(key, phase, input);
            keys[phase][input] = key;
        }
    column->addWidget(gridFrame);
    column->addStretch();
    return inputFrame;
}

// Puts the voltage block, the current block and the invert column side by side. The key names
// given here are parsed by correctionButtonClicked(), so a renamed key stops working there.
void ConnectionScreen::Form::buildCorrectionPage()
{
    pageCorrection = new QWidget(stack);
    pageCorrection->setObjectName(QStringLiteral("pageCorrection"));
    auto* row = new QHBoxLayout(pageCorrection);
    row->setContentsMargins(39, 5, 7, 5);
    row->setSpacing(26);
    row->addWidget(buildInputFrame("frameVoltageInput", "labelVoltageInput", "frameVoltageTitles", "labelVoltageInput",
                                   "frameVoltageGrid", "buttonV", labelVoltageInput, labelVoltageInputs, voltageKeys));
    row->addWidget(buildInputFrame("frameCurrentInput", "labelCurrentInput", "frameCurrentTitles", "labelCurentInput",
                                   "frameCurrentGrid", "buttonI", labelCurrentInput, labelCurrentInputs, currentKeys));
    QFrame* invertFrame = frame(pageCorrection, QStringLiteral("frameInvert"));
    auto* column = new QVBoxLayout(invertFrame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    label_3 = label(invertFrame, "label_3");
    column->addWidget(label_3);
    QFrame* titles = frame(invertFrame, QStringLiteral("frameInvertTitles"));
    auto* titleRow = new QHBoxLayout(titles);
    titleRow->setContentsMargins(0, 0, 0, 0);
    labelInvertTitle = label(titles, "labelInvertTitle");
    titleRow->addWidget(labelInvertTitle);
    column->addWidget(titles);
    QFrame* gridFrame = frame(invertFrame, QStringLiteral("frameInvertGrid"));
    auto* grid = new QGridLayout(gridFrame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(12);
    const char* const texts[] = {"1", "0", "1"};
    for (int phase = 0; phase < 3; ++phase) {
        invertKeys[phase] = new QPushButton(QLatin1String(texts[phase]), gridFrame);
        invertKeys[phase]->setObjectName(QStringLiteral("buttonInvert%1").arg(phase + 1));
        invertKeys[phase]->setFocusPolicy(Qt::NoFocus);
        invertKeys[phase]->setCheckable(false);
        grid->addWidget(invertKeys[phase], phase + 1, 0);
    }
    column->addWidget(gridFrame);
    column->addStretch();
    row->addWidget(invertFrame);
    row->addStretch();
    stack->addWidget(pageCorrection);
}

// The widgets must exist before retranslateUi() and the status bar use them, and
// connectAndInitialize() comes last because its first updates already write to the labels. The
// quantities are zeroed first, so no row counts as available until the topology has been looked
// at.
ConnectionScreen::ConnectionScreen()
    : BaseView(FrontPanelManager::getInstance())
    , m_form(new Form)
    , m_softKeyMapper(new QSignalMapper(this))
    , m_dim(false)
    , m_voltageMapping{1, 2, 3}
    , m_currentMapping{1, 2, 3}
    , m_inversion{0, 0, 0}
    , m_correctionMapper(new QSignalMapper(this))
    , m_flowDirection(FLOW_LOAD)
    , m_correctionWired(false)
{
    std::memset(m_quantities, 0, sizeof(m_quantities));
    m_form->build(this);
    retranslateUi();
    initStatusBar();
    setStatusBarLabels(m_form->labelLoggerStatus, m_form->labelDate, m_form->labelWirelessStatus,
                       m_form->labelBatteryStatus);
    connectAndInitialize();
}

// The form is a plain struct outside Qt's ownership and has to be deleted here. The widgets it
// points to belong to their Qt parents and go with the view.
ConnectionScreen::~ConnectionScreen()
{
    delete m_form;
}

// Maps a row number to its quantity: the phase is row / 3 and the line row % 3. Row 5 is the power
// of the second phase, since 5 / 3 is 1 and 5 % 3 is 2.
verification::Quantity& ConnectionScreen::quantity(int row)
{
    verification::PhaseQuantities& phase = m_quantities[row / 3];
    switch (row % 3) {
    case 0:
        return phase.voltage;
    case 1:
        return phase.current;
    default:
        return phase.power;
    }
}

// Wires the buffers and brings the screen to its first state. A buffer that does not exist is
// passed over and simply never triggers an update. The connections are direct, so each slot runs
// inside the buffer's signal, in the thread that emits it, and delays the emitter while it works.
void ConnectionScreen::connectAndInitialize()
{
    connect(m_softKeyMapper, &QSignalMapper::mappedInt, this, &ConnectionScreen::showPage);
    if (DspConfigBuffer* buffer = DspConfigBuffer::getInstance())
        connect(buffer, &DspConfigBuffer::updated, this, &ConnectionScreen::onUpdatedDspConfiguration,
                Qt::DirectConnection);
    if (ProbeConfigBuffer* buffer = ProbeConfigBuffer::getInstance())
        connect(buffer, &ProbeConfigBuffer::updated, this, &ConnectionScreen::onUpdatedProbeConfiguration,
                Qt::DirectConnection);
    if (InstrumentConfigBuffer* buffer = InstrumentConfigBuffer::getInstance())
        connect(buffer, &InstrumentConfigBuffer::updated, this, &ConnectionScreen::onUpdatedInstrumentConfiguration,
                Qt::DirectConnection);
    if (LiveReadingsBuffer* buffer = LiveReadingsBuffer::getInstance())
        connect(buffer, &LiveReadingsBuffer::updated, this, &ConnectionScreen::updateLiveData, Qt::DirectConnection);
    if (ConnectionVerificationBuffer* buffer = ConnectionVerificationBuffer::getInstance())
        connect(buffer, &ConnectionVerificationBuffer::updated, this,
                &ConnectionScreen::onUpdatedConnectionVerification, Qt::DirectConnection);
    m_readings.ensureReadingsCreated();
    // The row table has to exist before updateChannelsForTopology() runs, which reads each row's
    // type and switches its widgets.
    buildRowTable();
    updateTitles();
    {
        // The lock ends with this block, because updateLiveData() below takes the same mutex
        // again.
        QMutexLocker lock(&m_readings.mutex());
        const KOVA_DSP_PROBE_CONFIG probes = model::BufferTable::snapshot<ProbeConfigBuffer>(DEFAULT_DSP_PROBE_CONFIG);
        m_readings.updateRanges(dspConfig(), &probes);
    }
    updateChannelsForTopology();
    updateLiveData();
    // Comes before showPage(), whose updateSoftKeys() uses the flow key text that is set here.
    updateCurrentFlowDisplay();
    showPage(ACTION_SHOW_VERIFICATION);
}

// Fills the nine rows with their measurement type, channel and widgets. It is called once, from
// connectAndInitialize(), and it appends to widget lists that updateChannelsForTopology() then
// shows or hides as a whole.
void ConnectionScreen::buildRowTable()
{
    static const model::MEASUREMENT TYPES[] = {model::VOLTAGE, model::CURRENT, model::ACTIVE_POWER};
    static const model::CHANNEL CHANNELS[] = {model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C};
    Form& f = *m_form;
    for (int row = 0; row < ROW_COUNT; ++row) {
        const int phase = row / 3;
        const int line = row % 3;
        verification::Quantity& entry = quantity(row);
        entry.type = TYPES[line];
        // Current and power have a fixed channel per phase. The channel of a voltage depends on
        // the wiring and is filled in by updateChannelsForTopology().
        entry.channel = line == 0 ? NO_CHANNEL : CHANNELS[phase];
        entry.available = 0;
        RowWidgets& widgets = m_rows[row];
        widgets.value = f.values[phase][line];
        widgets.unit = f.units[phase][line];
        widgets.widgets = {widgets.value, widgets.unit};
    }
    // Every widget that only makes sense while its row is measured.
    m_rows[0].widgets << f.labelResult1 << f.voltageKeys[0][0] << f.voltageKeys[0][1] << f.voltageKeys[0][2]
                      << f.labelVoltageInput << f.labelVoltageInputs[0] << f.labelVoltageInputs[1]
                      << f.labelVoltageInputs[2];
    // A phase's title, current keys and invert key follow its current row, while its voltage keys
    // follow the voltage row. Icons and captions shared by the phases hang on the rows of the
    // first phase.
    m_rows[1].widgets << f.titles[0] << f.labelResult2 << f.currentKeys[0][0] << f.currentKeys[0][1]
                      << f.currentKeys[0][2] << f.invertKeys[0];
    // The legend explains the arrows, so it appears together with the power of the first phase.
    m_rows[2].widgets << f.arrows[0] << f.frameLegend << f.labelLegendCaption;
    m_rows[3].widgets << f.voltageKeys[1][0] << f.voltageKeys[1][1] << f.voltageKeys[1][2];
    m_rows[4].widgets << f.titles[1] << f.currentKeys[1][0] << f.currentKeys[1][1] << f.currentKeys[1][2]
                      << f.invertKeys[1];
    m_rows[5].widgets << f.arrows[1];
    m_rows[6].widgets << f.voltageKeys[2][0] << f.voltageKeys[2][1] << f.voltageKeys[2][2];
    m_rows[7].widgets << f.titles[2] << f.currentKeys[2][0] << f.currentKeys[2][1] << f.currentKeys[2][2]
                      << f.invertKeys[2];
    m_rows[8].widgets << f.arrows[2];
}

void ConnectionScreen::resetToFirstPage()
{
    showPage(ACTION_SHOW_VERIFICATION);
}

void ConnectionScreen::showInitialPage()
{
    showPage(ACTION_SHOW_VERIFICATION);
}

int ConnectionScreen::currentPage() const
{
    return m_form->stack->currentIndex();
}

void ConnectionScreen::updateTitles()
{
    setTextIfDifferent(m_form->labelTitle, QStringLiteral("Meter"));
    setTextIfDifferent(m_form->labelMidTitle, nivra_system::topologyText(dspConfig().topology));
}

// Handles each soft key action, not only the changes of page. Actions that end in break refresh
// title, keys and channels afterwards; going back and resetting the correction return at once, as
// the page shown and its keys stay as they are.
void ConnectionScreen::showPage(int action)
{
    switch (action) {
    case ACTION_SHOW_VERIFICATION:
        m_form->stack->setCurrentIndex(0);
        break;
    case ACTION_SHOW_CORRECTION:
        // Reloads the edit copies before the page appears, so it opens with the present
        // configuration and not with edits left from an earlier, cancelled visit.
        initCorrectionPage();
        m_form->stack->setCurrentIndex(1);
        break;
    case ACTION_AUTO_CORRECT:
        autoCorrect();
        break;
    case ACTION_TOGGLE_FLOW:
        // Changes only the display here. The new direction goes out with the next
        // requestVerification(), which updateLiveData() makes when new readings arrive.
        m_flowDirection = m_flowDirection == FLOW_LOAD ? FLOW_GENERATOR : FLOW_LOAD;
        updateCurrentFlowDisplay();
        break;
    case ACTION_BACK:
        if (FrontPanelManager* window = FrontPanelManager::getInstance())
            window->requestInstrumentMode(FrontPanelManager::MODE_METER);
        return;
    case ACTION_RESET_CORRECTION:
        resetCorrection();
        return;
    default:
        // The stack has no such page; asking keeps the one shown.
        m_form->stack->setCurrentIndex(action);
        break;
    }
    updateTitles();
    updateSoftKeys();
    updateChannelsForTopology();
}

// Gives a soft key its text and the action that showPage() will receive. A key with ACTION_NONE
// loses its mapping, so pressing it does nothing.
void ConnectionScreen::setSoftKeyAction(int key, QPushButton* button, const QString& text, int action)
{
    setSoftKey(key, button, text, m_softKeyMapper, SLOT(map()));
    // Remaps only when the action moves to another key. F1, for example, means
    // ACTION_SHOW_CORRECTION on the first page and ACTION_SHOW_VERIFICATION on the second; the old
    // mapping is removed first, as it would otherwise stay attached to the button.
    if (m_softKeyMapper->mapping(action) != button) {
        m_softKeyMapper->removeMappings(button);
        if (action != ACTION_NONE)
            m_softKeyMapper->setMapping(button, action);
    }
}

// Works out the texts and actions of the four keys from the page, the last check and the study
// type. Whatever is not filled in stays empty with ACTION_NONE, such as F3 and F4 on the
// correction page. It has to run again whenever one of these inputs changes.
void ConnectionScreen::updateSoftKeys()
{
    QString texts[4];
    int actions[4] = {ACTION_NONE, ACTION_NONE, ACTION_NONE, ACTION_NONE};
    if (currentPage() == 0) {
        const KOVA_RES_GET_CONNECTION_VERIFICATION check = connectionCheck();
        const int study = dspConfig().studyType;
        texts[0] = tr("Correct\nDigitally", "ConnectionScreen");
        actions[0] = ACTION_SHOW_CORRECTION;
        // A load study has no nominal voltage mapping to trust, so only the
        // current and polarity proposals offer the key there.
        if ((check.voltageMappingStatus == STATUS_APPLICABLE && study != STUDY_TYPE_LOAD) ||
            check.currentMappingStatus == STATUS_APPLICABLE || check.polarityStatus == STATUS_APPLICABLE) {
            texts[1] = tr("Auto\nCorrect", "ConnectionScreen");
            actions[1] = ACTION_AUTO_CORRECT;
        }
        // The flow direction can be switched in an energy study only; in other studies the key
        // stays empty.
        if (study == STUDY_TYPE_ENERGY) {
            texts[2] = m_flowKeyText;
            actions[2] = ACTION_TOGGLE_FLOW;
        }
        texts[3] = tr("Back", "ConnectionScreen");
        actions[3] = ACTION_BACK;
    } else if (currentPage() == 1) {
        // Cancel is no more than a return to the first page: the edits were never sent, and the
        // next visit reloads them.
        texts[0] = tr("Cancel", "ConnectionScreen");
        actions[0] = ACTION_SHOW_VERIFICATION;
        texts[1] = tr("Reset", "ConnectionScreen");
        actions[1] = ACTION_RESET_CORRECTION;
    }
    QPushButton* const buttons[] = {m_form->buttonF1, m_form->buttonF2, m_form->buttonF3, m_form->buttonF4};
    // The Qt codes of the function keys are consecutive, so the loop index can be added to the
    // first.
    for (int i = 0; i < 4; ++i)
        setSoftKeyAction(Qt::Key_F1 + i, buttons[i], texts[i], actions[i]);
}

// Puts the channel's label and colour style on a title. Without a channel the title keeps what it
// showed before.
void ConnectionScreen::showChannelTitle(QLabel* label, int channel)
{
    if (channel == NO_CHANNEL)
        return;
    const model::MeasurementChannel& measured =
        model::Measured::getMeasurementChannel(static_cast<model::CHANNEL>(channel));
    setTextIfDifferent(label, channelText(measured));
    setStyleIfDifferent(label, channelLabelStyle(measured));
}

// Labels each row of keys with its phase; the columns stand for the inputs. In the two-element
// wiring the current keys of the middle phase stay blank, matching updateCorrectionButtons(),
// which disables them.
void ConnectionScreen::setChannelButtonText(int topology)
{
    auto text = [](model::CHANNEL channel) {
        // The label is only known at run time, so it is looked up as a translation source in the
        // context named here.
        return QCoreApplication::translate(
            "MeasurementChannel", model::Measured::getMeasurementChannel(channel).getLabel().toUtf8().constData());
    };
    const QString phases[] = {text(model::CHANNEL_A), text(model::CHANNEL_B), text(model::CHANNEL_C)};
    for (int phase = 0; phase < 3; ++phase)
        for (int input = 0; input < 3; ++input) {
            m_form->voltageKeys[phase][input]->setText(phases[phase]);
            const bool blank = phase == 1 && topology == TOPOLOGY_TWO_ELEMENT;
            m_form->currentKeys[phase][input]->setText(blank ? QString() : phases[phase]);
        }
}

// Asks for a new connection check. The result does not come back from this call but through the
// verification buffer, which triggers onUpdatedConnectionVerification().
void ConnectionScreen::requestVerification()
{
    // Passed on as the raw bytes of a 32-bit integer, hence the fixed-width copy. It lives only
    // until this method returns.
    const int32_t direction = m_flowDirection;
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        app->meltraRequests().requestConnectionVerification(reinterpret_cast<const char*>(&direction));
}

// Dimming lightens the colour but does not hide an error: a dimmed error is pale red, a dimmed
// normal value grey.
void ConnectionScreen::setValueLabelColour(QLabel* label, bool error, bool dim)
{
    QString style;
    if (error)
        style = dim ? QStringLiteral("QLabel {color : rgb(255,140,140)}") : QStringLiteral("QLabel {color : red}");
    else
        style = dim ? QStringLiteral("QLabel {color: gray}") : QStringLiteral("QLabel {color: black}");
    setStyleIfDifferent(label, style);
}

// Any check result other than a positive or negative power hides the arrow. Which image belongs to
// which sign is decided by updateCurrentFlowDisplay(), so that must have run before the first
// arrow is shown.
void ConnectionScreen::showPowerArrow(QLabel* label, int currentCheck)
{
    const bool visible = currentCheck == verification::Verification::CURRENT_POWER_POSITIVE ||
                         currentCheck == verification::Verification::CURRENT_POWER_NEGATIVE;
    setVisibleIfDifferent(label, visible);
    if (visible)
        setStyleIfDifferent(label, imageRule(currentCheck == verification::Verification::CURRENT_POWER_POSITIVE
                                                 ? m_positiveArrowPath
                                                 : m_negativeArrowPath));
}

// The result is an index into the image list, so the order of the names matters: 0 shows the error
// image, 3 the ok image. A value outside 0 to 4 clears the style and with it the icon.
void ConnectionScreen::showResultIcon(QLabel* label, int result)
{
    static const char* const IMAGES[] = {"verification-result-error.png", "verification-result-cw-black.png",
                                         "verification-result-ccw-red.png", "verification-result-ok.png",
                                         "verification-result-no.png"};
    QString style;
    if (result >= 0 && result <= 4)
        style = QStringLiteral("%1 %2").arg(QStringLiteral("min-width: 32px; "), imageRule(arrowPath(IMAGES[result])));
    setStyleIfDifferent(label, style);
}

// Splits a message into a bold caption and the text after it. If the message starts with the
// voltage or current caption, that part moves to the caption label; with a caption of 3 characters
// the text starts at character 3. Without a known caption the whole message goes to the text
// label. An empty message hides both labels.
void ConnectionScreen::showMessageLine(QLabel* caption, QLabel* text, const QString& message)
{
    if (message.isEmpty()) {
        setVisibleIfDifferent(caption, false);
        setVisibleIfDifferent(text, false);
        return;
    }
    setVisibleIfDifferent(caption, true);
    setVisibleIfDifferent(text, true);
    QString prefix;
    for (const QString& candidate :
         {verification::Verification::getVoltageCaption(), verification::Verification::getCurrentCaption()})
        if (message.startsWith(candidate, Qt::CaseSensitive)) {
            prefix = candidate;
            break;
        }
    setTextIfDifferent(caption, prefix);
    setTextIfDifferent(text, message.mid(prefix.size()));
}

// Sets what depends on the flow direction: the key's text, the two arrow images and the bold
// legend entry. Black marks the expected direction and red the other one, so with a load the
// negative arrow is red and with a generator the positive one. Arrows already on the screen change
// with the next updateVerificationDisplay().
void ConnectionScreen::updateCurrentFlowDisplay()
{
    const bool load = m_flowDirection == FLOW_LOAD;
    // The key names the mode it switches to, not the present one.
    m_flowKeyText = load ? tr("Generator\nMode", "ConnectionScreen") : tr("Load\nMode", "ConnectionScreen");
    m_positiveArrowPath =
        arrowPath(load ? "verification-arrow-positive-black.png" : "verification-arrow-positive-red.png");
    m_negativeArrowPath =
        arrowPath(load ? "verification-arrow-negative-red.png" : "verification-arrow-negative-black.png");
    setStyleIfDifferent(m_form->labelLegend1Text,
                        load ? QStringLiteral("font-weight: bold") : QStringLiteral("font-weight: normal"));
    setStyleIfDifferent(m_form->labelLegend2Text,
                        load ? QStringLiteral("font-weight: normal") : QStringLiteral("font-weight: bold"));
    setStyleIfDifferent(m_form->labelLegend1Pic, imageRule(m_positiveArrowPath));
    setStyleIfDifferent(m_form->labelLegend2Pic, imageRule(m_negativeArrowPath));
}

// Returns true, after telling the user, when a logging session is pending or active; callers must
// then leave the configuration alone. Without a session buffer nothing is refused.
bool ConnectionScreen::refuseDuringSession()
{
    session::LoggingSession current;
    {
        // The session is copied under the lock and judged afterwards, so that the lock is not held
        // while the message is on the screen.
        thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
        const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance();
        if (!buffer)
            return false;
        current.copyFrom(buffer->getData());
    }
    if (!current.isPendingOrActive())
        return false;
    InfoView::execMessage(buildInfoMessage(InfoView::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION));
    return true;
}

// Takes over the proposals of the last check that are marked applicable. The other parts keep
// their present values, because the new configuration starts as a copy of the current one. A new
// check is requested at the end, so that the display follows the change.
void ConnectionScreen::autoCorrect()
{
    if (refuseDuringSession())
        return;
    KOVA_DSP_CONFIG config = dspConfig();
    const KOVA_RES_GET_CONNECTION_VERIFICATION check = connectionCheck();
    for (int phase = 0; phase < 3; ++phase) {
        // Proposals and configuration count inputs the same way, so the values are copied without
        // the shift by one that the correction page needs.
        if (check.voltageMappingStatus == STATUS_APPLICABLE)
            config.voltageMapping[phase] = check.voltageMapping[phase];
        if (check.currentMappingStatus == STATUS_APPLICABLE)
            config.probeIndex[phase] = check.currentMapping[phase];
        if (check.polarityStatus == STATUS_APPLICABLE)
            config.currentPolarity[phase] = check.currentPolarity[phase];
    }
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        app->meltraRequests().setDspConfig(config);
    requestVerification();
}

void ConnectionScreen::connectCorrectionButton(QPushButton* button)
{
    // Queued, so the command runs from the event loop after the key has finished handling its
    // click; the command restyles that same key and may open a message.
    connect(button, SIGNAL(clicked()), m_correctionMapper, SLOT(map()), Qt::QueuedConnection);
    // Drops the six letters of "button" from the object name: buttonV12 becomes "V12" and
    // buttonInvert2 becomes "Invert2".
    m_correctionMapper->setMapping(button, button->objectName().mid(6));
}

// Disabled takes precedence over selected: a blank key shows no selection and looks the same when
// pressed.
void ConnectionScreen::styleCorrectionButton(QPushButton* button, bool selected, bool disabled)
{
    if (disabled)
        button->setStyleSheet(keyStyle("blank_key_42px_x_36px.png", "blank_key_42px_x_36px.png"));
    else if (selected)
        button->setStyleSheet(
            keyStyle("yellow_selection_key_pressed_42px_x_36px.png", "yellow_selection_key_click_42px_x_36px.png"));
    else
        button->setStyleSheet(keyStyle("static_keyboard_key_42px_x_36px.png", "click_keyboard_key_42px_x_36px.png"));
    button->setEnabled(!disabled);
}

// Redraws the correction keys from the edit copies and must follow each change to them. The copies
// count inputs from 1 and the key array from 0, hence input + 1: a voltage mapping of 2, 1, 3
// lights the second key of the first row, the first of the second row and the third of the third.
void ConnectionScreen::updateCorrectionButtons()
{
    const bool twoElement = dspConfig().topology == TOPOLOGY_TWO_ELEMENT;
    for (int phase = 0; phase < 3; ++phase) {
        for (int input = 0; input < 3; ++input) {
            styleCorrectionButton(m_form->voltageKeys[phase][input], m_voltageMapping[phase] == input + 1, false);
            styleCorrectionButton(m_form->currentKeys[phase][input], m_currentMapping[phase] == input + 1,
                                  phase == 1 && twoElement);
        }
        QPushButton* invert = m_form->invertKeys[phase];
        // In the two-element wiring the current and invert keys of the middle phase are blank and
        // disabled, while its voltage keys stay in use.
        const bool blank = phase == 1 && twoElement;
        invert->setText(blank ? QString() : QString::number(m_inversion[phase] ? 1 : 0));
        styleCorrectionButton(invert, m_inversion[phase] != 0, blank);
    }
}

// Loads the present configuration into the edit copies and redraws the keys. It runs when the
// correction page opens and again when the configuration changes, so edits not yet applied are
// replaced in both cases.
void ConnectionScreen::initCorrectionPage()
{
    // Once per screen: a second connection would apply a key twice.
    if (!m_correctionWired) {
        m_correctionWired = true;
        connect(m_correctionMapper, &QSignalMapper::mappedString, this, &ConnectionScreen::correctionButtonClicked);
        for (int phase = 0; phase < 3; ++phase)
            for (int input = 0; input < 3; ++input)
                connectCorrectionButton(m_form->voltageKeys[phase][input]);
        for (int phase = 0; phase < 3; ++phase)
            for (int input = 0; input < 3; ++input)
                connectCorrectionButton(m_form->currentKeys[phase][input]);
        for (QPushButton* key : m_form->invertKeys)
            connectCorrectionButton(key);
        // Stays connected on both pages, which is why applyCorrection() itself checks that the
        // correction page is showing.
        connect(this, &BaseView::enterKeyPressed, this, &ConnectionScreen::applyCorrection);
    }
    const KOVA_DSP_CONFIG config = dspConfig();
    for (int phase = 0; phase < 3; ++phase) {
        // The configuration counts inputs from 0, the page from 1, as the column titles do;
        // applyCorrection() takes the 1 off again.
        m_voltageMapping[phase] = static_cast<uint16_t>(config.voltageMapping[phase] + 1);
        m_currentMapping[phase] = static_cast<uint16_t>(config.probeIndex[phase] + 1);
        // Any polarity other than 0 counts as inverted, so the copy holds just 0 or 1.
        m_inversion[phase] = config.currentPolarity[phase] != 0 ? 1 : 0;
    }
    updateCorrectionButtons();
}

// Carries out one key of the correction page, named as "V12", "I31" or "Invert2". The change stays
// in the edit copies until applyCorrection() sends it. During a logging session the key is refused
// with a message.
void ConnectionScreen::correctionButtonClicked(QString key)
{
    if (refuseDuringSession())
        return;
    // Only the keys of the form count; anything else would index outside
    // the three phases or inputs.
    auto digit = [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('3') ? c.digitValue() : 0; };
    if (key.startsWith(QLatin1String("Invert"))) {
        // A valid name is the six letters plus one digit, 7 characters in all, with the phase at
        // index 6.
        const int phase = key.size() == 7 ? digit(key.at(6)) : 0;
        if (phase == 0)
            return;
        m_inversion[phase - 1] = m_inversion[phase - 1] ? 0 : 1;
    } else {
        if (key.size() != 3 || (key.at(0) != QLatin1Char('V') && key.at(0) != QLatin1Char('I')))
            return;
        const int phase = digit(key.at(1));
        const int input = digit(key.at(2));
        if (phase == 0 || input == 0)
            return;
        uint16_t* mapping = key.at(0) == QLatin1Char('V') ? m_voltageMapping : m_currentMapping;
        const uint16_t present = mapping[phase - 1];
        // The key is already the selected one; an input can be moved but not taken away from a
        // phase.
        if (present == input)
            return;
        // A swap with the phase that has the input; with no phase on it the
        // edit would leave one input on two phases, so nothing changes.
        bool found = false;
        for (int other = 0; other < 3; ++other)
            if (mapping[other] == input) {
                // The other phase takes over the input that this one gives up. From 1, 2, 3 the
                // key "V12" has present = 1 and input = 2: the second phase gets 1, then the first
                // gets 2, and the result is 2, 1, 3.
                mapping[other] = present;
                found = true;
            }
        if (found)
            mapping[phase - 1] = static_cast<uint16_t>(input);
    }
    updateCorrectionButtons();
}

// Puts each phase on the input of its own number with no inversion, in the edit copies alone. The
// configuration stays as it is until Enter applies the page.
void ConnectionScreen::resetCorrection()
{
    if (refuseDuringSession())
        return;
    for (int phase = 0; phase < 3; ++phase) {
        m_inversion[phase] = 0;
        m_voltageMapping[phase] = static_cast<uint16_t>(phase + 1);
        m_currentMapping[phase] = static_cast<uint16_t>(phase + 1);
    }
    updateCorrectionButtons();
}

void ConnectionScreen::applyCorrection()
{
    // This label sits on the correction page and is not in the row table, so its visibility tells
    // whether that page is showing. On the verification page Enter therefore changes nothing.
    if (!m_form->labelCurrentInput->isVisible())
        return;
    // Starts from a fresh copy of the configuration, so settings that this page does not edit are
    // sent back unchanged.
    KOVA_DSP_CONFIG config = dspConfig();
    for (int phase = 0; phase < 3; ++phase) {
        // Back to counting from 0: input 3 on the page is 2 in the configuration.
        config.voltageMapping[phase] = static_cast<uint16_t>(m_voltageMapping[phase] - 1);
        config.probeIndex[phase] = static_cast<uint16_t>(m_currentMapping[phase] - 1);
        config.currentPolarity[phase] = m_inversion[phase];
    }
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        app->meltraRequests().setDspConfig(config);
    // Follows the new configuration, so that the page shown next is refreshed by a check of the
    // corrected mapping.
    requestVerification();
    showPage(ACTION_SHOW_VERIFICATION);
    updateSoftKeys();
}

// Brings the screen in line with a configuration changed here or elsewhere. The edit copies are
// reloaded even while the correction page is open, and wiring and study type are evaluated again
// for the visible rows.
void ConnectionScreen::onUpdatedDspConfiguration()
{
    initCorrectionPage();
    updateTitles();
    {
        // The block limits the lock to the range update; updateChannelsForTopology() runs without
        // it.
        QMutexLocker lock(&m_readings.mutex());
        const KOVA_DSP_PROBE_CONFIG probes = model::BufferTable::snapshot<ProbeConfigBuffer>(DEFAULT_DSP_PROBE_CONFIG);
        m_readings.updateRanges(dspConfig(), &probes);
    }
    updateChannelsForTopology();
}

// The ranges depend on the configuration and the probes together, so both are read afresh although
// only the probes have changed.
void ConnectionScreen::onUpdatedProbeConfiguration()
{
    QMutexLocker lock(&m_readings.mutex());
    const KOVA_DSP_PROBE_CONFIG probes = model::BufferTable::snapshot<ProbeConfigBuffer>(DEFAULT_DSP_PROBE_CONFIG);
    m_readings.updateRanges(dspConfig(), &probes);
}

void ConnectionScreen::onUpdatedInstrumentConfiguration()
{
    updateSoftKeys();
    updateTitles();
    updateCurrentFlowDisplay();
}

// Refreshes the nine values and then requests the next check, so checks keep pace with the live
// readings. While the verification page is not visible it does nothing, and no checks are
// requested from here either.
void ConnectionScreen::updateLiveData()
{
    if (!m_form->pageVerification->isVisible())
        return;
    {
        // Released before the loop, since showReading() locks the same mutex for each label.
        QMutexLocker lock(&m_readings.mutex());
        m_readings.updateValues(model::BufferTable::snapshot<LiveReadingsBuffer>());
    }
    for (int row = 0; row < ROW_COUNT; ++row) {
        const verification::Quantity& entry = quantity(row);
        const model::READING reading = model::Measured::getReading(static_cast<model::MEASUREMENT>(entry.type),
                                                                   static_cast<model::CHANNEL>(entry.channel));
        // A type and channel without a reading of their own give READING_GUARD; the labels of that
        // row then keep their text.
        if (reading != model::READING_GUARD)
            showReading(m_rows[row].value, m_rows[row].unit, reading);
    }
    requestVerification();
}

void ConnectionScreen::showReading(QLabel* value, QLabel* unit, model::READING reading)
{
    // Held to the end of the method, because the reading found is used through a pointer into the
    // shared set, which updateValues() may change.
    QMutexLocker lock(&m_readings.mutex());
    const model::MeasurementReading* found = m_readings.getReading(reading);
    if (!found)
        return;
    setTextIfDifferent(value, formatting::formatReadingValue(*found, 4, false, false, false));
    setTextIfDifferent(unit, formatting::formatReadingUnit(*found));
}

// Evaluates the answer against the stored readings and the row table, whose channels and
// availability must be up to date. The soft keys are refreshed too, because the offer to correct
// automatically depends on the status values of the new answer.
void ConnectionScreen::onUpdatedConnectionVerification()
{
    m_verification.verify(m_readings, m_quantities);
    updateVerificationDisplay();
    updateSoftKeys();
}

// Transfers the evaluated check to the widgets. It may run while the correction page is on top, so
// it has to judge visibility relative to its own page.
void ConnectionScreen::updateVerificationDisplay()
{
    Form& f = *m_form;
    const verification::Verification& v = m_verification;
    setValueLabelColour(f.values[0][0], v.isVoltageLowA(), false);
    setValueLabelColour(f.values[1][0], v.isVoltageLowB(), false);
    setValueLabelColour(f.values[2][0], v.isVoltageLowC(), false);
    showResultIcon(f.labelResult1, v.getVoltageResult());
    const int checks[] = {v.getCurrentCheckA(), v.getCurrentCheckB(), v.getCurrentCheckC()};
    // A row that is not measured keeps its arrow hidden; the page itself
    // may be hidden when an answer comes while the correction is shown.
    for (int phase = 0; phase < 3; ++phase)
        if (f.values[phase][2]->isVisibleTo(f.pageVerification))
            showPowerArrow(f.arrows[phase], checks[phase]);
    showResultIcon(f.labelResult2, v.getCurrentResult());
    const bool negative[] = {v.isPowerNegativeA(), v.isPowerNegativeB(), v.isPowerNegativeC()};
    // Which sign counts as wrong depends on the flow direction: with a load a negative power is
    // marked red, with a generator a power that is not negative.
    for (int phase = 0; phase < 3; ++phase)
        setValueLabelColour(f.values[phase][2], m_flowDirection == FLOW_LOAD ? negative[phase] : !negative[phase],
                            m_dim);
    const QStringList messages = v.getMessages();
    // value() gives an empty string past the end of the list, and showMessageLine() hides such a
    // line. A fourth message or later ones would not be shown.
    for (int line = 0; line < 3; ++line)
        showMessageLine(f.captions[line], f.messages[line], messages.value(line));
    setVisibleIfDifferent(f.labelExclamationIcon, !v.isWithoutErrors());
}

// Works out from the wiring and the study type which rows are measured, and shows or hides their
// widgets. The order matters: voltage channels first, as availability is asked per channel, then
// the exceptions for energy studies, then the visibility.
void ConnectionScreen::updateChannelsForTopology()
{
    const KOVA_DSP_CONFIG config = dspConfig();
    model::CHANNEL first;
    model::CHANNEL second;
    model::CHANNEL third;
    model::Measured::getTopologyChannels(config.topology, model::VOLTAGE, first, second, third);
    m_quantities[0].voltage.channel = first;
    m_quantities[1].voltage.channel = second;
    m_quantities[2].voltage.channel = third;
    for (int row = 0; row < ROW_COUNT; ++row) {
        verification::Quantity& entry = quantity(row);
        entry.available = model::Measured::isMeasurementAvailable(static_cast<model::MEASUREMENT>(entry.type),
                                                                  static_cast<model::CHANNEL>(entry.channel), config)
                              ? 1
                              : 0;
    }
    // An energy study shows the phase powers dimmed under the wirings that
    // do not measure them per phase.
    m_dim = false;
    // Here rows are made available although the check above may have said no, so that the power
    // labels and arrows appear. m_dim takes effect in updateVerificationDisplay(), with the next
    // answer.
    if (config.studyType == STUDY_TYPE_ENERGY) {
        switch (config.topology) {
        case TOPOLOGY_DELTA:
        case TOPOLOGY_HIGH_LEG_DELTA:
        case TOPOLOGY_DELTA_OPEN_LEG:
        case TOPOLOGY_TWO_ELEMENT:
            m_dim = true;
            for (int phase = 0; phase < 3; ++phase)
                m_quantities[phase].power.available = 1;
            break;
        // In this wiring just the power of the first phase is switched on; the other two keep the
        // result from above.
        case TOPOLOGY_DELTA_BALANCED:
            m_dim = true;
            m_quantities[0].power.available = 1;
            break;
        default:
            break;
        }
    }
    for (int row = 0; row < ROW_COUNT; ++row)
        for (QWidget* widget : m_rows[row].widgets)
            setVisibleIfDifferent(widget, (quantity(row).available & 0xff) != 0);
    // The voltage keys of the middle row are shown even when that voltage is not measured, so this
    // must follow the loop, which may just have hidden them.
    if (config.topology == TOPOLOGY_DELTA_BALANCED)
        for (QPushButton* key : m_form->voltageKeys[1])
            setVisibleIfDifferent(key, true);
    // The titles carry the voltage channels of the wiring, although the title labels are shown and
    // hidden with the current rows.
    showChannelTitle(m_form->titles[0], first);
    showChannelTitle(m_form->titles[1], second);
    showChannelTitle(m_form->titles[2], third);
    setChannelButtonText(config.topology);
}

// Sets the fixed texts in the current language, at construction and after a change of language.
// Soft keys and the middle title are not handled here but in updateSoftKeys() and updateTitles().
void ConnectionScreen::retranslateUi()
{
    Form& f = *m_form;
    const auto text = [](const char* source) { return QCoreApplication::translate("ConnectionScreen", source); };
    f.labelTitleResult->setText(text("Result"));
    f.labelLegendCaption->setText(text("Current flow"));
    f.labelLegend2Text->setText(text("generator"));
    f.labelLegend1Text->setText(text("load"));
    f.labelVoltageInput->setText(text("Voltage Input"));
    f.labelCurrentInput->setText(text("Current Input"));
    f.labelInvertTitle->setText(text("invert"));
    // Empties the labels that have no fixed text. Message lines cleared this way fill again with
    // the next updateVerificationDisplay(), because their text then differs from the empty one;
    // pictures set through style sheets are not affected.
    for (QLabel* empty : {f.labelLoggerStatus, f.arrows[0], f.arrows[1], f.arrows[2], f.labelResult2Keeper,
                          f.labelResult3, f.labelExclamationIcon, f.captions[0], f.captions[1], f.captions[2],
                          f.messages[0], f.messages[1], f.messages[2], f.labelLegend1Pic, f.labelLegend2Pic, f.label_3})
        empty->clear();
}

void ConnectionScreen::changeEvent(QEvent* event)
{
    // A change of language is dealt with here and not passed on; other events go to QWidget.
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
