/*
 * Shows on one page whether the voltage leads and current probes are connected rightly, and lets
 * the user correct the mapping on a second page. While the first page is visible, each live update
 * refreshes the rows and asks for a new check; an updated check result is evaluated into
 * m_verification, drawn, and may change the soft keys. Manual edits stay in m_correction until
 * Enter sends them as part of a whole DSP configuration. Page changes and DSP configuration
 * updates both work out again which rows are measured.
 */
#include "screens/connection/connectionscreen.h"

#include "formatting/valueformatting.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "nivra/logging.h"
#include "screens/connection/connectionlook.h"
#include "screens/connection/connectionscreenform.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "views/viewhost.h"
#include "views/viewform.h"
#include "widgets/channeltext.h"
#include "widgets/formwidgets.h"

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

// A copy by value, so autoCorrect and applyCorrection can alter it freely; the change takes effect
// only through setDspConfig.
kova::KOVA_DSP_CONFIG dspConfig()
{
    return model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
}

kova::KOVA_RES_GET_CONNECTION_VERIFICATION connectionCheck()
{
    return model::BufferTable::snapshot<ConnectionVerificationBuffer>();
}

} // namespace

ConnectionScreen::ConnectionScreen(ViewHost& host)
    : BaseView(host)
    , m_form(new ConnectionScreenForm)
    , m_dim(false)
    , m_correctionMapper(new QSignalMapper(this))
    , m_flowDirection(FLOW_LOAD)
    , m_correctionWired(false)
{
    // The order matters from here on: build creates the labels that the calls below fill, and
    // connectAndInitialize comes last because it draws into them.
    std::memset(m_quantities, 0, sizeof(m_quantities));
    m_form->build(this);
    retranslateUi();
    initStatusBar();
    setStatusBarLabels(m_form->labelLoggerStatus, m_form->labelDate, m_form->labelWirelessStatus,
                       m_form->labelBatteryStatus);
    connectAndInitialize();
}

ConnectionScreen::~ConnectionScreen()
{
    delete m_form;
}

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

// Wires the buffers to the screen, then fills it for the first time. A buffer without an instance
// is skipped, and no updates arrive from it. The buffer connections are direct, so a slot runs
// inside the emit, in the thread that emits.
void ConnectionScreen::connectAndInitialize()
{
    connect(this, &BaseView::softKeyActionChosen, this, &ConnectionScreen::showPage);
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
    // The readings and the row table have to exist before the ranges, channels and values below
    // are worked out from them.
    m_readings.ensureReadingsCreated();
    buildRowTable();
    updateTitles();
    {
        // The lock ends with this block, since updateLiveData and showReading take the same mutex
        // themselves.
        QMutexLocker lock(&m_readings.mutex());
        const kova::KOVA_DSP_PROBE_CONFIG probes =
            model::BufferTable::snapshot<ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
        m_readings.updateRanges(dspConfig(), &probes);
    }
    updateChannelsForTopology();
    updateLiveData();
    // Comes before showPage because it sets m_flowKeyText, which the soft keys of an energy study
    // show.
    updateCurrentFlowDisplay();
    showPage(ACTION_SHOW_VERIFICATION);
}

// Gives each row its measurement type and the widgets that come and go with it. Current and power
// rows keep channels A, B and C; a voltage row starts without a channel because its channel
// depends on the topology, and updateChannelsForTopology fills it in.
void ConnectionScreen::buildRowTable()
{
    static const model::MEASUREMENT TYPES[] = {model::VOLTAGE, model::CURRENT, model::ACTIVE_POWER};
    static const model::CHANNEL CHANNELS[] = {model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C};
    ConnectionScreenForm& f = *m_form;
    for (int row = 0; row < ROW_COUNT; ++row) {
        const int phase = row / 3;
        const int line = row % 3;
        verification::Quantity& entry = quantity(row);
        entry.type = TYPES[line];
        entry.channel = line == 0 ? model::CHANNEL_NONE : CHANNELS[phase];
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
    m_rows[1].widgets << f.titles[0] << f.labelResult2 << f.currentKeys[0][0] << f.currentKeys[0][1]
                      << f.currentKeys[0][2] << f.invertKeys[0];
    // The legend hangs on the first phase's power row, so it disappears when that row is not
    // available, whatever the other two power rows show.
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
    setTextWhenDifferent(m_form->labelTitle, QStringLiteral("Meter"));
    setTextWhenDifferent(m_form->labelMidTitle, nivra_system::topologyText(dspConfig().topology));
}

// Carries out a soft key's action, and is also called directly to open a page. The cases that
// break run the refresh at the end, so titles, soft keys and visible rows fit the page and the
// configuration. Back and Reset return early: the first hands over to the host, the second redraws
// the correction keys itself and stays on its page.
void ConnectionScreen::showPage(int action)
{
    switch (action) {
    case ACTION_SHOW_VERIFICATION:
        m_form->stack->setCurrentIndex(PAGE_VERIFICATION);
        break;
    case ACTION_SHOW_CORRECTION:
        // Loads the present configuration and styles the keys before the page is turned, so it
        // does not appear with old edits.
        initCorrectionPage();
        m_form->stack->setCurrentIndex(PAGE_CORRECTION);
        break;
    case ACTION_AUTO_CORRECT:
        autoCorrect();
        break;
    case ACTION_TOGGLE_FLOW:
        // No check is requested here; the new direction goes out with the next one. The display is
        // updated before updateSoftKeys below, which reads the key text it sets: after a switch to
        // FLOW_GENERATOR the key offers Load Mode.
        m_flowDirection = m_flowDirection == FLOW_LOAD ? FLOW_GENERATOR : FLOW_LOAD;
        updateCurrentFlowDisplay();
        break;
    case ACTION_BACK:
        host().requestInstrumentMode(ViewHost::MODE_METER);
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

// Slots 0 to 3 stand for F1 to F4. They depend on the page, the check's result and the study type,
// so this has to run after a change of any of them. A slot that does not apply is left unset: a
// load study whose only applicable proposal is the voltage mapping gets no Auto Correct key, and
// no flow key either.
void ConnectionScreen::updateSoftKeys()
{
    SoftKeyRow row;
    if (currentPage() == PAGE_VERIFICATION) {
        const kova::KOVA_RES_GET_CONNECTION_VERIFICATION check = connectionCheck();
        const int study = dspConfig().studyType;
        row.set(0, tr("Correct\nDigitally", "ConnectionScreen"), ACTION_SHOW_CORRECTION);
        if (ConnectionCorrection::offersAutoCorrection(check, study))
            row.set(1, tr("Auto\nCorrect", "ConnectionScreen"), ACTION_AUTO_CORRECT);
        if (study == kova::STUDY_TYPE_ENERGY)
            row.set(2, m_flowKeyText, ACTION_TOGGLE_FLOW);
        row.set(3, tr("Back", "ConnectionScreen"), ACTION_BACK);
    } else if (currentPage() == PAGE_CORRECTION) {
        // Cancel only turns the page. The edits need no undoing, as opening the correction page
        // again loads m_correction from the configuration.
        row.set(0, tr("Cancel", "ConnectionScreen"), ACTION_SHOW_VERIFICATION);
        row.set(1, tr("Reset", "ConnectionScreen"), ACTION_RESET_CORRECTION);
    }
    showSoftKeys(row, {m_form->buttonF1, m_form->buttonF2, m_form->buttonF3, m_form->buttonF4});
}

// With CHANNEL_NONE the title keeps its last text; whether it is visible is settled by the phase's
// current row in updateChannelsForTopology.
void ConnectionScreen::showChannelTitle(QLabel* label, int channel)
{
    if (channel == model::CHANNEL_NONE)
        return;
    const model::MeasurementChannel& measured =
        model::Measured::getMeasurementChannel(static_cast<model::CHANNEL>(channel));
    setTextWhenDifferent(label, channelText(measured));
    setStyleSheetWhenDifferent(label, channelLabelStyle(measured));
}

// The three input keys of a phase all carry that phase's channel label, so the text does not tell
// which input a key stands for. With two elements the second phase's current keys are blank,
// matching updateCorrectionButtons, which disables them.
void ConnectionScreen::setChannelButtonText(int topology)
{
    auto text = [](model::CHANNEL channel) {
        return QCoreApplication::translate(
            "MeasurementChannel", model::Measured::getMeasurementChannel(channel).getLabel().toUtf8().constData());
    };
    const QString phases[] = {text(model::CHANNEL_A), text(model::CHANNEL_B), text(model::CHANNEL_C)};
    for (int phase = 0; phase < 3; ++phase)
        for (int input = 0; input < 3; ++input) {
            m_form->voltageKeys[phase][input]->setText(phases[phase]);
            const bool blank = phase == 1 && topology == kova::TOPOLOGY_TWO_ELEMENT;
            m_form->currentKeys[phase][input]->setText(blank ? QString() : phases[phase]);
        }
}

// The request takes a char pointer, so the direction is first put in an int32_t, which fixes its
// size at four bytes whatever the type of m_flowDirection. Without a MeltraRequests object no
// check is asked for.
void ConnectionScreen::requestVerification()
{
    const int32_t direction = m_flowDirection;
    if (MeltraRequests* meltra = host().meltraRequests())
        meltra->requestConnectionVerification(reinterpret_cast<const char*>(&direction));
}

// Only the two power states have a picture; any other check value hides the arrow. The paths come
// from updateCurrentFlowDisplay, so after a change of flow a phase's arrow takes its new colour
// when the next check is drawn.
void ConnectionScreen::showPowerArrow(QLabel* label, int currentCheck)
{
    const bool visible = currentCheck == verification::Verification::CURRENT_POWER_POSITIVE ||
                         currentCheck == verification::Verification::CURRENT_POWER_NEGATIVE;
    setVisibleWhenDifferent(label, visible);
    if (visible)
        setStyleSheetWhenDifferent(
            label, ConnectionLook::pictureRule(currentCheck == verification::Verification::CURRENT_POWER_POSITIVE
                                                   ? m_positiveArrowPath
                                                   : m_negativeArrowPath));
}

// Splits a message into a caption and the rest. The known captions are compared with the start of
// the message, and the first that fits is cut off: with a caption of 8 characters, the text begins
// at index 8. With no match the caption is emptied and the whole message goes to the text label.
// An empty message hides both labels.
void ConnectionScreen::showMessageLine(QLabel* caption, QLabel* text, const QString& message)
{
    if (message.isEmpty()) {
        setVisibleWhenDifferent(caption, false);
        setVisibleWhenDifferent(text, false);
        return;
    }
    setVisibleWhenDifferent(caption, true);
    setVisibleWhenDifferent(text, true);
    QString prefix;
    for (const QString& candidate :
         {verification::Verification::getVoltageCaption(), verification::Verification::getCurrentCaption()})
        if (message.startsWith(candidate, Qt::CaseSensitive)) {
            prefix = candidate;
            break;
        }
    setTextWhenDifferent(caption, prefix);
    setTextWhenDifferent(text, message.mid(prefix.size()));
}

// Derives the key text, arrow paths and legend from the flow direction. The key names the mode it
// switches to, not the present one. Legend and phase arrows share the same two paths, so the paths
// are set before the legend is drawn.
void ConnectionScreen::updateCurrentFlowDisplay()
{
    const bool load = m_flowDirection == FLOW_LOAD;
    m_flowKeyText = load ? tr("Generator\nMode", "ConnectionScreen") : tr("Load\nMode", "ConnectionScreen");
    m_positiveArrowPath = ConnectionLook::arrowPicture(true, load);
    m_negativeArrowPath = ConnectionLook::arrowPicture(false, load);
    setStyleSheetWhenDifferent(m_form->labelLegend1Text,
                               load ? QStringLiteral("font-weight: bold") : QStringLiteral("font-weight: normal"));
    setStyleSheetWhenDifferent(m_form->labelLegend2Text,
                               load ? QStringLiteral("font-weight: normal") : QStringLiteral("font-weight: bold"));
    setStyleSheetWhenDifferent(m_form->labelLegend1Pic, ConnectionLook::pictureRule(m_positiveArrowPath));
    setStyleSheetWhenDifferent(m_form->labelLegend2Pic, ConnectionLook::pictureRule(m_negativeArrowPath));
}

// Returns true when the caller has to stop, after telling the user why. A session counts as soon
// as it is pending. Without a session buffer nothing is refused.
bool ConnectionScreen::refuseDuringSession()
{
    session::LoggingSession current;
    {
        // The session is copied under the class lock and judged after its release, so the lock is
        // not held while the message is shown.
        thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
        const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance();
        if (!buffer)
            return false;
        current.copyFrom(buffer->getData());
    }
    if (!current.isPendingOrActive())
        return false;
    host().execMessage(InfoMessageIds::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION);
    return true;
}

// Starts from the configuration in use, so a part whose proposal cannot be applied keeps its
// present values. The manual edits in m_correction play no role here. The check is requested after
// the configuration is sent, so that it follows the change.
void ConnectionScreen::autoCorrect()
{
    if (refuseDuringSession())
        return;
    kova::KOVA_DSP_CONFIG config = dspConfig();
    ConnectionCorrection::applyProposal(config, connectionCheck());
    if (MeltraRequests* meltra = host().meltraRequests())
        meltra->setDspConfig(config);
    requestVerification();
}

// The object name without its first six characters is the key name, such as V12 or Invert2, that
// ConnectionCorrection::press parses, so renaming a button in the form changes what its key does.
// The queued connection lets the button finish its click before the key is handled and the button
// restyled.
void ConnectionScreen::connectCorrectionButton(QPushButton* button)
{
    connect(button, SIGNAL(clicked()), m_correctionMapper, SLOT(map()), Qt::QueuedConnection);
    m_correctionMapper->setMapping(button, button->objectName().mid(6));
}

void ConnectionScreen::styleCorrectionButton(QPushButton* button, bool selected, bool disabled)
{
    button->setStyleSheet(ConnectionLook::correctionKeyStyle(selected, disabled));
    button->setEnabled(!disabled);
}

// Draws m_correction onto the keys. The mappings are one-based and the loop is zero-based, hence
// the + 1: with the first phase on input 2, its key at index 1 is selected and the other two are
// not. With two elements the second phase's current and invert keys are disabled, but its values
// stay in m_correction and are still sent by applyCorrection.
void ConnectionScreen::updateCorrectionButtons()
{
    const bool twoElement = dspConfig().topology == kova::TOPOLOGY_TWO_ELEMENT;
    for (int phase = 0; phase < 3; ++phase) {
        for (int input = 0; input < 3; ++input) {
            styleCorrectionButton(m_form->voltageKeys[phase][input], m_correction.voltageMapping()[phase] == input + 1,
                                  false);
            styleCorrectionButton(m_form->currentKeys[phase][input], m_correction.currentMapping()[phase] == input + 1,
                                  phase == 1 && twoElement);
        }
        QPushButton* invert = m_form->invertKeys[phase];
        const bool blank = phase == 1 && twoElement;
        invert->setText(blank ? QString() : QString::number(m_correction.inversion()[phase] ? 1 : 0));
        styleCorrectionButton(invert, m_correction.inversion()[phase] != 0, blank);
    }
}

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
        // Enter stays connected after the page is left, so applyCorrection has to find out for
        // itself whether it applies.
        connect(this, &BaseView::enterKeyPressed, this, &ConnectionScreen::applyCorrection);
    }
    // Runs on each opening of the page and on each new DSP configuration, and replaces edits not
    // yet applied.
    m_correction.load(dspConfig());
    updateCorrectionButtons();
}

// The session is checked before the press, so a refused key leaves m_correction as it was. A press
// that changes nothing, such as V12 when phase 1 is already on input 2, returns false and skips
// the restyling.
void ConnectionScreen::correctionButtonClicked(QString key)
{
    if (refuseDuringSession())
        return;
    if (m_correction.press(key))
        updateCorrectionButtons();
}

// Resets the edits only; the configuration keeps its mapping until Enter sends the new one.
void ConnectionScreen::resetCorrection()
{
    if (refuseDuringSession())
        return;
    m_correction.reset();
    updateCorrectionButtons();
}

void ConnectionScreen::applyCorrection()
{
    // Without this test, Enter on another page would send whatever m_correction last held.
    if (!m_form->labelCurrentInput->isVisible())
        return;
    // Mappings and polarity are written into a fresh copy, so the other fields of the
    // configuration go back unchanged.
    kova::KOVA_DSP_CONFIG config = dspConfig();
    m_correction.applyTo(config);
    if (MeltraRequests* meltra = host().meltraRequests())
        meltra->setDspConfig(config);
    requestVerification();
    showPage(ACTION_SHOW_VERIFICATION);
    updateSoftKeys();
}

// The ranges depend on both the DSP and the probe configuration, so this slot and
// onUpdatedProbeConfiguration each work them out from new snapshots of the two. The correction
// keys are reloaded even while the other page is showing.
void ConnectionScreen::onUpdatedDspConfiguration()
{
    initCorrectionPage();
    updateTitles();
    {
        QMutexLocker lock(&m_readings.mutex());
        const kova::KOVA_DSP_PROBE_CONFIG probes =
            model::BufferTable::snapshot<ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
        m_readings.updateRanges(dspConfig(), &probes);
    }
    updateChannelsForTopology();
}

void ConnectionScreen::onUpdatedProbeConfiguration()
{
    QMutexLocker lock(&m_readings.mutex());
    const kova::KOVA_DSP_PROBE_CONFIG probes =
        model::BufferTable::snapshot<ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
    m_readings.updateRanges(dspConfig(), &probes);
}

void ConnectionScreen::onUpdatedInstrumentConfiguration()
{
    updateSoftKeys();
    updateTitles();
    updateCurrentFlowDisplay();
}

// Keeps the check going: each update that arrives while the verification page is visible ends in a
// request. While the page is hidden, neither values nor requests come from here.
void ConnectionScreen::updateLiveData()
{
    if (!m_form->pageVerification->isVisible())
        return;
    {
        // Released before the loop, as showReading takes the mutex again for each row.
        QMutexLocker lock(&m_readings.mutex());
        m_readings.updateValues(model::BufferTable::snapshot<LiveReadingsBuffer>());
    }
    for (int row = 0; row < ROW_COUNT; ++row) {
        const verification::Quantity& entry = quantity(row);
        const model::READING reading = model::Measured::getReading(static_cast<model::MEASUREMENT>(entry.type),
                                                                   static_cast<model::CHANNEL>(entry.channel));
        // A row whose type and channel give READING_GUARD keeps its last text.
        if (reading != model::READING_GUARD)
            showReading(m_rows[row].value, m_rows[row].unit, reading);
    }
    requestVerification();
}

void ConnectionScreen::showReading(QLabel* value, QLabel* unit, model::READING reading)
{
    // getReading hands back a pointer, so the lock is held until both texts have been formatted
    // from it.
    QMutexLocker lock(&m_readings.mutex());
    const model::MeasurementReading* found = m_readings.getReading(reading);
    if (!found)
        return;
    setTextWhenDifferent(value, formatting::formatReadingValue(*found, 4, false, false, false));
    setTextWhenDifferent(unit, formatting::formatReadingUnit(*found));
}

// The display only reads m_verification, so verify has to fill it first. The soft keys follow
// because a new check can offer or withdraw Auto Correct.
void ConnectionScreen::onUpdatedConnectionVerification()
{
    m_verification.verify(m_readings, m_quantities);
    updateVerificationDisplay();
    updateSoftKeys();
}

void ConnectionScreen::updateVerificationDisplay()
{
    ConnectionScreenForm& f = *m_form;
    const verification::Verification& v = m_verification;
    const bool low[] = {v.isVoltageLowA(), v.isVoltageLowB(), v.isVoltageLowC()};
    for (int phase = 0; phase < 3; ++phase)
        setStyleSheetWhenDifferent(f.values[phase][0], ConnectionLook::valueStyle(low[phase], false));
    setStyleSheetWhenDifferent(f.labelResult1, ConnectionLook::resultIconStyle(v.getVoltageResult()));
    const int checks[] = {v.getCurrentCheckA(), v.getCurrentCheckB(), v.getCurrentCheckC()};
    // A row that is not measured keeps its arrow hidden; the page itself
    // may be hidden when an answer comes while the correction is shown.
    for (int phase = 0; phase < 3; ++phase)
        if (f.values[phase][2]->isVisibleTo(f.pageVerification))
            showPowerArrow(f.arrows[phase], checks[phase]);
    setStyleSheetWhenDifferent(f.labelResult2, ConnectionLook::resultIconStyle(v.getCurrentResult()));
    // Which sign is wrong depends on the flow: for a load it is negative power, for a generator
    // power that is not negative. A phase with negative power is thus red in load flow and black
    // in generator flow, or the paler shade of each when m_dim is set.
    const bool negative[] = {v.isPowerNegativeA(), v.isPowerNegativeB(), v.isPowerNegativeC()};
    for (int phase = 0; phase < 3; ++phase)
        setStyleSheetWhenDifferent(
            f.values[phase][2],
            ConnectionLook::valueStyle(m_flowDirection == FLOW_LOAD ? negative[phase] : !negative[phase], m_dim));
    const QStringList messages = v.getMessages();
    for (int line = 0; line < 3; ++line)
        showMessageLine(f.captions[line], f.messages[line], messages.value(line));
    setVisibleWhenDifferent(f.labelExclamationIcon, !v.isWithoutErrors());
}

// Decides from one snapshot of the configuration which rows are measured, then shows or hides
// their widgets. The order is fixed: voltage channels first, since availability is asked per
// channel, then the dimmed powers, which override it, then visibility. The row types must already
// be set by buildRowTable.
void ConnectionScreen::updateChannelsForTopology()
{
    const kova::KOVA_DSP_CONFIG config = dspConfig();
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
    if (config.studyType == kova::STUDY_TYPE_ENERGY) {
        switch (config.topology) {
        case kova::TOPOLOGY_DELTA:
        case kova::TOPOLOGY_HIGH_LEG_DELTA:
        case kova::TOPOLOGY_DELTA_OPEN_LEG:
        case kova::TOPOLOGY_TWO_ELEMENT:
            m_dim = true;
            for (int phase = 0; phase < 3; ++phase)
                m_quantities[phase].power.available = 1;
            break;
        case kova::TOPOLOGY_DELTA_BALANCED:
            m_dim = true;
            // Here only the first phase's power is forced on; the other two keep what
            // isMeasurementAvailable gave.
            m_quantities[0].power.available = 1;
            break;
        default:
            break;
        }
    }
    for (int row = 0; row < ROW_COUNT; ++row)
        for (QWidget* widget : m_rows[row].widgets)
            setVisibleWhenDifferent(widget, (quantity(row).available & 0xff) != 0);
    // A balanced delta shows the second phase's voltage keys whatever its voltage row says, so
    // this has to follow the loop above, which may just have hidden them.
    if (config.topology == kova::TOPOLOGY_DELTA_BALANCED)
        for (QPushButton* key : m_form->voltageKeys[1])
            setVisibleWhenDifferent(key, true);
    showChannelTitle(m_form->titles[0], first);
    showChannelTitle(m_form->titles[1], second);
    showChannelTitle(m_form->titles[2], third);
    setChannelButtonText(config.topology);
}

// Sets the fixed texts, at construction and again on a language change. Titles, soft keys and
// channel labels are not among them; they are written by their own update methods.
void ConnectionScreen::retranslateUi()
{
    ConnectionScreenForm& f = *m_form;
    const auto text = [](const char* source) { return QCoreApplication::translate("ConnectionScreen", source); };
    f.labelTitleResult->setText(text("Result"));
    f.labelLegendCaption->setText(text("Current flow"));
    f.labelLegend2Text->setText(text("generator"));
    f.labelLegend1Text->setText(text("load"));
    f.labelVoltageInput->setText(text("Voltage Input"));
    f.labelCurrentInput->setText(text("Current Input"));
    f.labelInvertTitle->setText(text("invert"));
    // The message labels are filled from the check, so after a language change they stay blank
    // until the next result is drawn.
    for (QLabel* empty : {f.labelLoggerStatus, f.arrows[0], f.arrows[1], f.arrows[2], f.labelResult2Keeper,
                          f.labelResult3, f.labelExclamationIcon, f.captions[0], f.captions[1], f.captions[2],
                          f.messages[0], f.messages[1], f.messages[2], f.labelLegend1Pic, f.labelLegend2Pic, f.label_3})
        empty->clear();
}

void ConnectionScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
