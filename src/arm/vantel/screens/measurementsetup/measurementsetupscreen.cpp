/*
 * Lets the user set up a measurement through a stack of pages: a root page with buttons for the
 * settings, and list or editor pages opened from it. showPage is the hub for page changes and
 * fills a page from the working copies before showing it. Accepted choices change m_dspConfig,
 * which applyDspConfiguration sends through MeltraRequests. Buffer updates replace the working
 * copies, so edits not yet sent are lost then. AUX choices gather in m_instrumentConfig and go out
 * together with the gain and offset they produce. While a session is pending or active the option
 * buttons are disabled.
 */
#include "screens/measurementsetup/measurementsetupscreen.h"

#include "formatting/valueformatting.h"
#include "keyboard/numerickeyboardview.h"
#include "model/buffers/buffertable.h"
#include "screens/measurementsetup/measurementeditauxpage.h"
#include "screens/measurementsetup/measurementsensortypepage.h"
#include "screens/measurementsetup/measurementsetupauxpage.h"
#include "screens/measurementsetup/measurementsetupconfigdiagram.h"
#include "screens/measurementsetup/measurementsetupcurrentrangepage.h"
#include "screens/measurementsetup/measurementsetupnominalvoltagepage.h"
#include "screens/measurementsetup/measurementsetuppowerpage.h"
#include "screens/measurementsetup/measurementsetupstudypage.h"
#include "session/loggingsession.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "views/screenof.h"
#include "widgets/formwidgets.h"
#include "widgets/hiddenwidget.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <limits>

namespace nivra_ui {

namespace {

// Indexed by page number, so the order has to follow the page enumeration, in which ACTION_APPLY
// comes directly after the last page. The first name goes to the holder in the stack, the second
// to the widget inside it; nullptr means that the constructor's loop adds no named child.
const char* const PAGE_NAMES[MeasurementSetupScreen::ACTION_APPLY][2] = {
    {"pageRoot", nullptr},
    {"pageStudyType", "widgetStudyType"},
    {"pageTopology", "widgetTopology"},
    {"pageNominalVoltage", "widgetNominalVoltage"},
    {"pageCurrentRange", "widgetCurrentRange"},
    {"pageVoltageRatio", nullptr},
    {"pageCurrentRatio", nullptr},
    {"pageAuxConfig", "widgetAuxConfig"},
    {"pageAuxEdit", "widgetAuxEdit"},
    {"pageAuxSensorType", "widgetAuxSensorType"},
    {"pageConfigDiagram", "widgetConfigDiagram"},
};

// Describes one option row of the root page: the object names of its label and button, its row in
// the grid and the text the button starts with.
struct RowNames
{
    const char* label;
    const char* button;
    int gridRow;
    // Until the first refresh.
    const char* placeholder;
};

// Indexed by the ROW_ constants, so the order must match them. Grid rows 1 and 12 are taken by the
// spacers of buildRootPage. The placeholders are read as UTF-8 because the topology text holds a
// non-ASCII character.
const RowNames ROWS[] = {
    {"labelStudyType", "valueButtonStudyType", 2, "Energy Study"},
    {"labelTopology", "valueButtonTopology", 4, "3 ɸ Wye"},
    {"labelNominalVoltage", "valueButtonNominalVoltage", 5, "230V"},
    {"labelCurrentRange", "valueButtonCurrentRange", 6, "Auto"},
    {"labelVoltageRatio", "valueButtonVoltageRatio", 7, "1:1"},
    {"labelCurrentRatio", "valueButtonCurrentRatio", 8, "1:1"},
    {"labelAux1", "valueButtonAux1", 9, "V"},
    {"labelAux2", "valueButtonAux2", 11, "V"},
};

// The selectors match object names. Renaming frameOptions in buildRootPage, for example, would
// silently take the label and button styles away from the root page.
const char* const SCREEN_STYLE_SHEET =
    "#labelTitle, #labelMidTitle { min-width: 140px; max-width: 140px; font-size: 14px; font-weight: bold; }\n"
    "#frameMain { background-color: white; }\n"
    "#frameBottom QPushButton { min-width: 100px; min-height: 35px; }\n"
    "#frameOptions QLabel { font-size: 14px; font-weight: bold; color: black; }\n"
    "#frameOptions QPushButton { font-size: 14px; font-weight: bold; color: black; text-align: left; "
    "background: white; border: none; outline: none; padding: 2px 5px; }\n"
    "#frameOptions QPushButton:focus { background: #ffc20f; image: url(:/images/vertical-arrows-black-on-orange.png); "
    "image-position: right; }\n"
    "#frameOptions QPushButton:disabled { color: #9a9a9a; }\n";

constexpr int ROOT_PAGE_DELAY_MS = 200;

QString number(float value)
{
    return formatting::formatNumber(value, -1);
}

// Takes a new copy of the session at each call, so the answer describes this moment and should not
// be kept across events.
bool isSessionPendingOrActive()
{
    session::LoggingSession active;
    copyActiveSession(active);
    return active.isPendingOrActive();
}

} // namespace

// The order of the steps matters. The loop creates the pages, labels and buttons that the
// connections refer to, and the first onUpdatedDspConfiguration already writes into the range page
// and the root rows.
MeasurementSetupScreen::MeasurementSetupScreen(ViewHost& host)
    : BaseView(host)
    , m_options(nullptr)
    , m_labels{}
    , m_buttons{}
    , m_studyPage(nullptr)
    , m_topologyPage(nullptr)
    , m_nominalVoltagePage(nullptr)
    , m_currentRangePage(nullptr)
    , m_auxPage(nullptr)
    , m_editAuxPage(nullptr)
    , m_sensorTypePage(nullptr)
    , m_diagram(nullptr)
    , m_dspConfig(kova::DEFAULT_DSP_CONFIG)
    , m_probeConfig(kova::DEFAULT_DSP_PROBE_CONFIG)
    , m_instrumentConfig(model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG))
    , m_editVoltageAvailable(false)
    , m_auxInput(0)
    , m_focusButton(nullptr)
{
    ViewFormLayout layout;
    layout.stackedPages = true;
    m_form.setupUi(this, QStringLiteral("MeasurementSetupScreen"), QString::fromLatin1(SCREEN_STYLE_SHEET), layout);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_form.labelMidTitle->setAlignment(Qt::AlignCenter);
    // Holders are added in ascending page order, which makes the stack index equal to the page
    // number. getPage and showPage rely on that when they use currentIndex and setCurrentIndex
    // without any mapping.
    for (int page = 0; page < ACTION_APPLY; ++page) {
        QWidget* holder = namedWidget(m_form.pages, QString::fromLatin1(PAGE_NAMES[page][0]));
        // The layout has to exist before the switch, because buildRootPage adds its frame through
        // page->layout().
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QWidget* child = nullptr;
        switch (page) {
        case PAGE_ROOT:
            buildRootPage(holder);
            break;
        case PAGE_STUDY_TYPE:
            child = m_studyPage = new MeasurementSetupStudyPage(holder);
            break;
        case PAGE_TOPOLOGY:
            child = m_topologyPage = new MeasurementSetupPowerPage(holder);
            break;
        case PAGE_NOMINAL_VOLTAGE:
            child = m_nominalVoltagePage = new MeasurementSetupNominalVoltagePage(holder);
            break;
        case PAGE_CURRENT_RANGE:
            child = m_currentRangePage = new MeasurementSetupCurrentRangePage(holder);
            break;
        case PAGE_AUX_CONFIG:
            child = m_auxPage = new MeasurementSetupAuxPage(*this, holder);
            break;
        case PAGE_AUX_EDIT:
            child = m_editAuxPage = new MeasurementEditAuxPage(host, *this, holder);
            break;
        case PAGE_AUX_SENSOR_TYPE:
            child = m_sensorTypePage = new MeasurementSensorTypePage(*this, holder);
            break;
        case PAGE_CONFIG_DIAGRAM:
            child = m_diagram = new MeasurementSetupConfigDiagram(holder);
            break;
        // With the present table just the two ratio pages arrive here, and neither has a child
        // name, so their holders stay empty. Ratios are typed on the numeric keyboard, opened
        // straight from the root page.
        default:
            if (PAGE_NAMES[page][1])
                child = new QWidget(holder);
            break;
        }
        if (child) {
            child->setObjectName(QString::fromLatin1(PAGE_NAMES[page][1]));
            column->addWidget(child);
        }
        m_form.pages->addWidget(holder);
    }
    // Until the first refresh has placed every row the root page stays
    // empty, so that the user never sees it half-filled.
    m_form.pages->widget(PAGE_ROOT)->setVisible(false);
    // Starts in the layout of an energy study, where the voltage ratio is offered in place of the
    // nominal voltage; updateRootPage swaps the two for a load study.
    m_labels[ROW_NOMINAL]->hide();
    m_buttons[ROW_NOMINAL]->hide();
    initStatusBar();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);

    connect(this, &BaseView::softKeyActionChosen, this, &MeasurementSetupScreen::showPage);
    // Without a buffer instance the connection is left out, and the screen then simply gets no
    // updates from that source.
    if (InstrumentConfigBuffer* buffer = InstrumentConfigBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this,
                &MeasurementSetupScreen::onUpdatedInstrumentConfiguration);
    if (DspConfigBuffer* buffer = DspConfigBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &MeasurementSetupScreen::onUpdatedDspConfiguration);
    // Probe changes share the handler of the DSP configuration, since the texts of the low and
    // high current range are derived from both.
    if (ProbeConfigBuffer* buffer = ProbeConfigBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &MeasurementSetupScreen::onUpdatedDspConfiguration);
    // Just the first four entries are given; the others are zero. The loop below therefore has to
    // stop at ROW_RANGE, and the ratio and AUX rows get their own connections.
    const int pageOfButton[ROW_COUNT] = {PAGE_STUDY_TYPE, PAGE_TOPOLOGY, PAGE_NOMINAL_VOLTAGE, PAGE_CURRENT_RANGE};
    for (int row = ROW_STUDY; row <= ROW_RANGE; ++row) {
        const int page = pageOfButton[row];
        connect(m_buttons[row], &QPushButton::clicked, this, [this, page] { showPage(page); });
    }
    connect(m_buttons[ROW_VOLTAGE_RATIO], &QPushButton::clicked, this, &MeasurementSetupScreen::editVoltageRatio);
    connect(m_buttons[ROW_CURRENT_RATIO], &QPushButton::clicked, this, &MeasurementSetupScreen::editCurrentRatio);
    connect(m_studyPage, &MeasurementSetupStudyPage::itemWasAcceptedByEnter, this,
            &MeasurementSetupScreen::listSelectedStudyType);
    connect(m_topologyPage, &MeasurementSetupPowerPage::itemWasAcceptedByEnter, this,
            &MeasurementSetupScreen::listSelectedPowerTypes);
    connect(m_currentRangePage, &MeasurementSetupCurrentRangePage::itemWasAcceptedByEnter, this,
            &MeasurementSetupScreen::listSelectedInputRange);
    connect(m_nominalVoltagePage, &MeasurementSetupNominalVoltagePage::itemWasAcceptedByEnter, this,
            &MeasurementSetupScreen::listSelectedNominalVoltage);
    connect(m_nominalVoltagePage, &MeasurementSetupNominalVoltagePage::customNominalVoltageSelected, this,
            &MeasurementSetupScreen::setEditVoltageAvailable);
    connect(m_buttons[ROW_AUX1], &QPushButton::clicked, this, &MeasurementSetupScreen::selectAuxConfig1);
    connect(m_buttons[ROW_AUX2], &QPushButton::clicked, this, &MeasurementSetupScreen::selectAuxConfig2);
    connect(m_auxPage, &MeasurementSetupAuxPage::itemWasAcceptedByEnter, this,
            &MeasurementSetupScreen::updateSelectedAuxConfig);
    // The signal comes from the whole application, so the slot itself filters out focus changes
    // outside the option rows.
    connect(qApp, &QApplication::focusChanged, this, &MeasurementSetupScreen::backupOptionFocus);

    // Set before the first refresh, because updateRootPage ends in focusOption, which gives the
    // focus to this button.
    m_focusButton = m_buttons[ROW_STUDY];
    // Called directly once, as the buffers may have been filled before the connections were made
    // and need not report again.
    onUpdatedDspConfiguration();
    showPage(PAGE_ROOT);
    // With this as the context object, Qt drops the call if the screen is destroyed before the
    // delay has passed.
    QTimer::singleShot(ROOT_PAGE_DELAY_MS, this, &MeasurementSetupScreen::showRootPage);
}

MeasurementSetupScreen::~MeasurementSetupScreen()
{
    // The widget's own destructor deletes the children after this body,
    // and the focus that leaves them is announced then: this screen is no
    // longer one to follow it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    m_focusButton = nullptr;
}

// Builds the option rows from ROWS into the grid. The page must already have a layout, and
// m_labels and m_buttons are valid only after this has run.
void MeasurementSetupScreen::buildRootPage(QWidget* page)
{
    m_options = namedFrame(page, QStringLiteral("frameOptions"));
    page->layout()->addWidget(m_options);
    auto* grid = new QGridLayout(m_options);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 10, 0);
    // This spacer and the one in row 12 both expand, so they share the spare height and keep the
    // options vertically centred.
    grid->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 1);
    for (int row = 0; row < ROW_COUNT; ++row) {
        m_labels[row] = namedLabel(m_options, QString::fromLatin1(ROWS[row].label));
        m_labels[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_buttons[row] = new QPushButton(m_options);
        m_buttons[row]->setObjectName(QString::fromLatin1(ROWS[row].button));
        m_buttons[row]->setText(QString::fromUtf8(ROWS[row].placeholder));
        m_buttons[row]->setMinimumHeight(23);
        grid->addWidget(m_labels[row], ROWS[row].gridRow, 1);
        grid->addWidget(m_buttons[row], ROWS[row].gridRow, 2);
        // Links each button to the one before it, so the focus moves through the rows in the order
        // of ROWS and not in the order of creation of other widgets.
        if (row > 0)
            setTabOrder(m_buttons[row - 1], m_buttons[row]);
    }
    grid->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Expanding), 12, 1);
    grid->setColumnStretch(2, 1);
    // The AUX labels are not translated, so they are set once here and retranslateLabels leaves
    // them alone.
    m_labels[ROW_AUX1]->setText(QStringLiteral("Aux-1:"));
    m_labels[ROW_AUX2]->setText(QStringLiteral("Aux-2:"));
    retranslateLabels();
}

void MeasurementSetupScreen::retranslateLabels()
{
    m_labels[ROW_STUDY]->setText(tr("Study Type:"));
    m_labels[ROW_TOPOLOGY]->setText(tr("Topology:"));
    m_labels[ROW_NOMINAL]->setText(tr("Nominal Voltage:"));
    m_labels[ROW_RANGE]->setText(tr("Current Range:"));
    m_labels[ROW_VOLTAGE_RATIO]->setText(tr("Voltage Ratio:"));
    m_labels[ROW_CURRENT_RATIO]->setText(tr("Current Ratio:"));
}

void MeasurementSetupScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateLabels();
        // Removes a status text that may still be in the previous language.
        m_form.labelLoggerStatus->clear();
    }
    QWidget::changeEvent(event);
}

int MeasurementSetupScreen::getPage() const
{
    return m_form.pages->currentIndex();
}

void MeasurementSetupScreen::activateView()
{
    focusOption();
}

void MeasurementSetupScreen::showInitialPage()
{
    showPage(PAGE_ROOT);
}

void MeasurementSetupScreen::showRootPage()
{
    m_form.pages->widget(PAGE_ROOT)->setVisible(true);
    // A hidden button cannot take the focus: the cursor appears with the page.
    focusOption();
}

void MeasurementSetupScreen::focusOption()
{
    if (m_focusButton && m_focusButton->isEnabled()) {
        m_focusButton->setFocus(Qt::OtherFocusReason);
        return;
    }
    // While a session records every option is locked and none can take
    // the cursor. The screen keeps the keyboard itself, so that its soft
    // keys (the diagram, "Back") and the mode keys still reach it; without
    // a focus widget the keys would go nowhere.
    if (getPage() == PAGE_ROOT)
        setFocus(Qt::OtherFocusReason);
}

// Takes page numbers and action numbers alike, which lets a soft key name either one. A page case
// prepares its page first and then sets index; an action leaves index at -1, so the stack is not
// switched here. Title and soft keys are refreshed in both cases, after the switch, because they
// depend on the current page.
void MeasurementSetupScreen::showPage(int page)
{
    int index = -1;
    switch (page) {
    case PAGE_ROOT:
        updateRootPage();
        index = page;
        break;
    case PAGE_STUDY_TYPE:
        // Marks the row of the working copy at each opening, so a selection that was moved and
        // then cancelled does not come back.
        m_studyPage->selectStudyType(static_cast<kova::STUDY_TYPE>(m_dspConfig.studyType));
        index = page;
        break;
    case PAGE_TOPOLOGY:
        m_topologyPage->selectPowerType(powerTypeOfTopology(m_dspConfig.topology));
        index = page;
        break;
    case PAGE_NOMINAL_VOLTAGE:
        m_nominalVoltagePage->selectNominalVoltage(m_dspConfig.nominalVoltage);
        index = page;
        break;
    case PAGE_CURRENT_RANGE:
        // Input 0 stands for all inputs, as listSelectedInputRange writes the same range to each
        // of them.
        m_currentRangePage->selectCurrentRange(static_cast<I_RANGE>(m_dspConfig.currentRange[0]));
        index = page;
        break;
    case PAGE_AUX_CONFIG:
        m_auxPage->showAuxInput(m_auxInput);
        index = page;
        break;
    case PAGE_AUX_EDIT:
        // From the AUX page the chosen sensor becomes the input's first;
        // back from the range page the editor keeps its sensor.
        if (getPage() == PAGE_AUX_CONFIG) {
            // Without a custom sensor there is nothing to edit: index stays -1 and the AUX page
            // remains open.
            if (!m_auxPage->isCustomSensorSelected())
                break;
            m_auxPage->applySelectedAuxType();
            m_editAuxPage->showSensor(m_auxPage->selectedAuxType());
        } else {
            m_editAuxPage->showSensor(m_editAuxPage->sensorIndex());
        }
        index = page;
        break;
    case PAGE_AUX_SENSOR_TYPE:
        m_sensorTypePage->showForSensor(m_editAuxPage->sensorIndex());
        index = page;
        break;
    case PAGE_VOLTAGE_RATIO:
    case PAGE_CURRENT_RATIO:
        index = page;
        break;
    case PAGE_CONFIG_DIAGRAM:
        m_diagram->showConfigDiagram(powerTypeOfTopology(m_dspConfig.topology),
                                     static_cast<kova::STUDY_TYPE>(m_dspConfig.studyType));
        index = page;
        break;
    case ACTION_APPLY:
        // Switches to the root page through a nested showPage, so index needs no value here.
        applyDspConfiguration();
        break;
    case ACTION_CANCEL:
        // The DSP working copy needs no undoing, since the list pages change it only when a row is
        // accepted. Sensor edits left in m_instrumentConfig are dropped by the next
        // selectAuxConfig.
        showPage(PAGE_ROOT);
        break;
    case ACTION_CLOSE:
        QDialog::accept();
        host().requestInstrumentMode(ViewHost::MODE_METER);
        break;
    case ACTION_EDIT_NOMINAL_VOLTAGE:
        editCustomNominalVoltage();
        break;
    default:
        updateRootPage();
        break;
    }
    if (index >= 0)
        m_form.pages->setCurrentIndex(index);
    updateTitle();
    updateSoftKeys();
}

void MeasurementSetupScreen::updateTitle()
{
    m_form.labelTitle->setText(tr("Configuration"));
    // The middle title names the topology in the buffer, while the topology row shows the working
    // copy. The two can differ between sending a choice and the buffer's update.
    const kova::KOVA_DSP_CONFIG applied = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    setTextWhenDifferent(m_form.labelMidTitle, nivra_system::topologyText(applied.topology));
}

// Derives the keys from the page that is current now, so it has to run after the stack has been
// switched. Each key carries the page or action that showPage is to receive when it is pressed.
void MeasurementSetupScreen::updateSoftKeys()
{
    SoftKeyRow row;
    const auto set = [&row](int key, const QString& text, int page) { row.set(key, text, page); };
    switch (getPage()) {
    case PAGE_STUDY_TYPE:
    case PAGE_TOPOLOGY:
    case PAGE_CURRENT_RANGE:
    case PAGE_VOLTAGE_RATIO:
    case PAGE_CURRENT_RATIO:
        set(0, tr("Cancel"), PAGE_ROOT);
        break;
    case PAGE_NOMINAL_VOLTAGE:
        set(0, tr("Cancel"), PAGE_ROOT);
        if (m_editVoltageAvailable)
            set(3, tr("Edit\nVoltage"), ACTION_EDIT_NOMINAL_VOLTAGE);
        break;
    case PAGE_AUX_CONFIG:
        set(0, tr("Cancel"), PAGE_ROOT);
        if (m_auxPage->isCustomSensorSelected())
            set(3, tr("Edit"), PAGE_AUX_EDIT);
        break;
    case PAGE_AUX_EDIT:
        set(3, tr("Back"), PAGE_AUX_CONFIG);
        break;
    case PAGE_AUX_SENSOR_TYPE:
        set(3, tr("Back"), PAGE_AUX_EDIT);
        break;
    case PAGE_CONFIG_DIAGRAM:
        set(0, tr("Back"), PAGE_ROOT);
        break;
    default:
        set(0, tr("Configuration\nDiagram"), PAGE_CONFIG_DIAGRAM);
        set(3, tr("Back"), ACTION_CLOSE);
        break;
    }
    showSoftKeys(row, {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3, m_form.buttonF4});
}

void MeasurementSetupScreen::setEditVoltageAvailable(bool available)
{
    // The flag is kept, as the signal can come while another page is open, for example when the
    // list is refilled for a new topology. The key is offered once the nominal voltage page is
    // current.
    m_editVoltageAvailable = available;
    updateSoftKeys();
}

// Brings the option rows in line with the working copies, then locks or unlocks them and restores
// the cursor. It changes no configuration, so it can be called at any time once the pages are
// built.
void MeasurementSetupScreen::updateRootPage()
{
    bool rowsChanged = false;
    const auto showRow = [&](int row, bool visible) {
        // isHidden() reports the state of the button itself, so the test also works while the
        // whole root page is hidden. isVisible() would be false for all rows then, and each
        // refresh would look like a change.
        if (m_buttons[row]->isHidden() == visible) {
            m_labels[row]->setVisible(visible);
            m_buttons[row]->setVisible(visible);
            rowsChanged = true;
        }
    };
    // Nominal voltage and voltage ratio exclude each other: a load study shows the first, an
    // energy study the second. With any other study type both rows keep the visibility they had.
    if (m_dspConfig.studyType == kova::STUDY_TYPE_ENERGY || m_dspConfig.studyType == kova::STUDY_TYPE_LOAD) {
        const bool load = m_dspConfig.studyType == kova::STUDY_TYPE_LOAD;
        setTextWhenDifferent(m_buttons[ROW_STUDY], nivra_system::studyTypeText(m_dspConfig.studyType));
        showRow(ROW_NOMINAL, load);
        showRow(ROW_VOLTAGE_RATIO, !load);
    } else {
        // No study is chosen (a new instrument): nothing is measured, and
        // the form's placeholder would name a study that is not set.
        setTextWhenDifferent(m_buttons[ROW_STUDY], tr("None"));
    }
    if (rowsChanged)
        m_options->repaint();
    setTextWhenDifferent(m_buttons[ROW_TOPOLOGY], nivra_system::topologyLongText(m_dspConfig.topology));
    QString range;
    // A value outside the three known ranges leaves the text empty. The low and high texts were
    // prepared by onUpdatedDspConfiguration, so they name real limits when a common probe is
    // known.
    switch (m_dspConfig.currentRange[0]) {
    case I_RANGE_HIGH:
        range = m_highRangeText;
        break;
    case I_RANGE_LOW:
        range = m_lowRangeText;
        break;
    case I_RANGE_AUTO:
        range = nivra_system::currentRangeText(I_RANGE_AUTO);
        break;
    default:
        break;
    }
    setTextWhenDifferent(m_buttons[ROW_RANGE], range);
    setTextWhenDifferent(m_buttons[ROW_NOMINAL],
                         m_dspConfig.nominalVoltage == MeasurementSetupNominalVoltagePage::NONE_VALUE
                             ? tr("None")
                             : QStringLiteral("%1V").arg(number(m_dspConfig.nominalVoltage)));
    setTextWhenDifferent(m_buttons[ROW_VOLTAGE_RATIO], QStringLiteral("%1:1").arg(number(m_dspConfig.voltageScale[0])));
    setTextWhenDifferent(m_buttons[ROW_CURRENT_RATIO], QStringLiteral("%1:1").arg(number(m_dspConfig.currentScale[0])));
    // The AUX rows name what meltra applied, not the unsent working copy.
    const nivra_system::INSTRUMENT_CONFIG applied =
        model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    for (int input = 0; input < 2; ++input) {
        // A negative type stands for a setting without a sensor record and has a fixed text; from
        // zero on, the name is taken from the record, which also covers names the user has
        // entered.
        const int32_t type = applied.aux.auxType[input];
        const QString text = type < 0
                                 ? nivra_system::auxSensorTypeText(type)
                                 : nivra_system::wideFieldText(nivra_system::getAuxSensor(&applied.aux, type)->name);
        setTextWhenDifferent(m_buttons[ROW_AUX1 + input], text);
    }
    // The study button answers for all rows, because setOptionsEnabled treats them alike. Checking
    // it first avoids enabling the buttons again on each refresh.
    if (isSessionPendingOrActive())
        setOptionsEnabled(false);
    else if (!m_buttons[ROW_STUDY]->isEnabled())
        setOptionsEnabled(true);
    // Comes last, since a button that was just enabled can take the focus again and one that was
    // just disabled cannot.
    focusOption();
}

void MeasurementSetupScreen::setOptionsEnabled(bool enabled)
{
    for (QPushButton* button : m_buttons)
        button->setEnabled(enabled);
}

// Reloads the DSP working copy and then rebuilds the voltage list from it. The order counts, as
// the list depends on both the topology and the voltage that were just read.
void MeasurementSetupScreen::initializeConfiguration()
{
    m_dspConfig = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    m_nominalVoltagePage->fillNominalVoltageList(powerTypeOfTopology(m_dspConfig.topology), m_dspConfig.nominalVoltage);
}

void MeasurementSetupScreen::onUpdatedInstrumentConfiguration()
{
    // Replaces the whole working copy, including sensor edits that have not been sent.
    m_instrumentConfig = model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    updateRootPage();
}

// Reloads the DSP and probe working copies, works out the texts of the two fixed current ranges
// and passes them on to the range page and the root page. Changes to m_dspConfig that were not
// sent are overwritten.
void MeasurementSetupScreen::onUpdatedDspConfiguration()
{
    m_dspConfig = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    m_probeConfig = model::BufferTable::snapshot<ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
    // General texts, which stay in use when the inputs have no common probe.
    m_lowRangeText = nivra_system::currentRangeText(I_RANGE_LOW);
    m_highRangeText = nivra_system::currentRangeText(I_RANGE_HIGH);
    const int probe = nivra_system::commonCurrentProbe(m_dspConfig.topology, m_dspConfig.probeIndex, m_probeConfig);
    const kova::KOVA_DSP_PROBE* common = kova::probeAt(m_probeConfig, probe);
    // The high range is the probe's full range and the low one a tenth of it: a range of 500 gives
    // texts for 50 and 500.
    if (common) {
        m_lowRangeText = nivra_system::currentRangeValueText(common->range / 10.0f);
        m_highRangeText = nivra_system::currentRangeValueText(common->range);
    }
    // Items 1 and 2 are the low and the high range. The last argument tells the page whether the
    // texts come from a common probe.
    m_currentRangePage->setRangeItem(1, m_lowRangeText, common != nullptr);
    m_currentRangePage->setRangeItem(2, m_highRangeText, common != nullptr);
    updateRootPage();
    const int page = getPage();
    showPage(page > NO_PAGE ? PAGE_ROOT : page);
}

// Like the other handlers for accepted rows, this changes just its own field and then sends the
// complete configuration.
void MeasurementSetupScreen::listSelectedStudyType()
{
    m_dspConfig.studyType = m_studyPage->selectedStudyType();
    applyDspConfiguration();
}

void MeasurementSetupScreen::listSelectedPowerTypes()
{
    m_dspConfig.topology = topologyOfPowerType(m_topologyPage->selectedPowerType());
    // The voltages on offer depend on the topology. The list is refilled with the old voltage as
    // the wish, and the row it then has selected is read back, so that topology and voltage go out
    // together in one request.
    m_nominalVoltagePage->fillNominalVoltageList(powerTypeOfTopology(m_dspConfig.topology), m_dspConfig.nominalVoltage);
    m_dspConfig.nominalVoltage = m_nominalVoltagePage->selectedNominalVoltage();
    applyDspConfiguration();
}

void MeasurementSetupScreen::listSelectedInputRange()
{
    const int16_t range = static_cast<int16_t>(m_currentRangePage->selectedCurrentRange());
    // All inputs share one range, which is why showPage and updateRootPage need to look at input 0
    // only.
    for (int16_t& input : m_dspConfig.currentRange)
        input = range;
    applyDspConfiguration();
}

void MeasurementSetupScreen::listSelectedNominalVoltage()
{
    // CUSTOM_VALUE marks the row for a voltage that is still to be typed in and is no voltage
    // itself, so it must not reach m_dspConfig.
    if (m_nominalVoltagePage->selectedNominalVoltage() == MeasurementSetupNominalVoltagePage::CUSTOM_VALUE) {
        editCustomNominalVoltage();
        // Left without a value: the list stays and nothing goes out.
        if (m_nominalVoltagePage->selectedNominalVoltage() == MeasurementSetupNominalVoltagePage::CUSTOM_VALUE)
            return;
    }
    m_dspConfig.nominalVoltage = m_nominalVoltagePage->selectedNominalVoltage();
    applyDspConfiguration();
}

// Common end of the accepted choices: returns to the root page, which already shows the working
// copy, and then sends that copy. Without a request interface nothing is sent, and the working
// copy keeps the change until the next buffer update.
void MeasurementSetupScreen::applyDspConfiguration()
{
    showPage(PAGE_ROOT);
    if (MeltraRequests* meltra = host().meltraRequests())
        meltra->setDspConfig(m_dspConfig);
}

// Asks for a number until it lies within the limits or the user gives up. Both limits are
// themselves accepted: with 1 to 10, an input of 0.5 or 12 brings a message and then the keyboard
// again, while 10 is taken. On false, value may hold a refused number from an earlier round, so
// callers must not use it.
bool MeasurementSetupScreen::enterNumber(int row, float initial, float minimum, float maximum, int tooLowMessage,
                                         int tooHighMessage, float& value)
{
    // Lives until the function returns, so it spans all rounds of keyboard and messages.
    HiddenWidget hidden(this);
    NumericKeyboardView* keyboard = screenOf<NumericKeyboardView>(host());
    // The keyboard gets the open range from zero to infinity, so the limits are checked below,
    // where a message can name the one that was missed.
    keyboard->setUpFloat(tr("Configuration"), m_labels[row]->text(), initial, 0.0f,
                         std::numeric_limits<float>::infinity());
    for (;;) {
        if (host().execModalView(keyboard) != VIEW_ACCEPTED)
            return false;
        value = keyboard->getFloatValue();
        if (value < minimum)
            host().execMessage(tooLowMessage, {number(minimum)});
        else if (value > maximum)
            host().execMessage(tooHighMessage, {number(maximum)});
        else
            return true;
    }
}

// Only marks the typed voltage in the list and sends nothing. listSelectedNominalVoltage goes on
// to send it, whereas after the soft key the user still has to accept the row.
void MeasurementSetupScreen::editCustomNominalVoltage()
{
    float initial = m_nominalVoltagePage->selectedNominalVoltage();
    // The marker of the custom row would make no sense as a starting number, so the keyboard
    // starts from the default voltage.
    if (initial == MeasurementSetupNominalVoltagePage::CUSTOM_VALUE)
        initial = kova::DEFAULT_DSP_CONFIG.nominalVoltage;
    float value = 0.0f;
    if (enterNumber(ROW_NOMINAL, initial, NOMINAL_VOLTAGE_MIN, NOMINAL_VOLTAGE_MAX,
                    InfoMessageIds::MESSAGE_MEAS_CONFIG_NOMINAL_VOLTAGE_TOO_LOW,
                    InfoMessageIds::MESSAGE_MEAS_CONFIG_NOMINAL_VOLTAGE_TOO_HIGH, value))
        m_nominalVoltagePage->selectNominalVoltage(value);
}

void MeasurementSetupScreen::editVoltageRatio()
{
    float value = 0.0f;
    if (!enterNumber(ROW_VOLTAGE_RATIO, m_dspConfig.voltageScale[0], VOLTAGE_RATIO_MIN, VOLTAGE_RATIO_MAX,
                     InfoMessageIds::MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_LOW,
                     InfoMessageIds::MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_HIGH, value))
        return;
    // One ratio applies to all voltage channels, so the root page can show channel 0 for all of
    // them.
    for (float& scale : m_dspConfig.voltageScale)
        scale = value;
    // Has to come before applyDspConfiguration, whose return to the root page puts the cursor on
    // m_focusButton.
    m_focusButton = m_buttons[ROW_VOLTAGE_RATIO];
    applyDspConfiguration();
}

// Works as editVoltageRatio does, with its own limits and messages, and writes the ratio to all
// current channels.
void MeasurementSetupScreen::editCurrentRatio()
{
    float value = 0.0f;
    if (!enterNumber(ROW_CURRENT_RATIO, m_dspConfig.currentScale[0], CURRENT_RATIO_MIN, CURRENT_RATIO_MAX,
                     InfoMessageIds::MESSAGE_MEAS_CONFIG_CURRENT_RATIO_TOO_LOW,
                     InfoMessageIds::MESSAGE_MEAS_CONFIG_CURRENT_RATIO_TOO_HIGH, value))
        return;
    for (float& scale : m_dspConfig.currentScale)
        scale = value;
    m_focusButton = m_buttons[ROW_CURRENT_RATIO];
    applyDspConfiguration();
}

// Remembers the option button that last had the focus, so that focusOption can return to it. When
// the focus goes to another page, to the keyboard or nowhere, the remembered button stays as it
// is.
void MeasurementSetupScreen::backupOptionFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !m_options->isVisible() || !m_options->isAncestorOf(focus))
        return;
    if (auto* button = qobject_cast<QPushButton*>(focus))
        m_focusButton = button;
}

// Looks the type up in the working copy, so that sensor edits show before they are sent; the AUX
// rows of the root page use the applied configuration instead.
const nivra_system::AUX_SENSOR& MeasurementSetupScreen::auxSensor(int type) const
{
    return *nivra_system::getAuxSensor(&m_instrumentConfig.aux, type);
}

void MeasurementSetupScreen::setAuxSensorType(int input, int type)
{
    // Any other input number is ignored, which keeps the write inside the two entries used for
    // AUX-1 and AUX-2.
    if (input == 0 || input == 1)
        m_instrumentConfig.aux.auxType[input] = nivra_system::AUX_TYPE(type);
}

// Gives access to a custom sensor of the working copy, or nullptr when the index is out of range.
// The setters below test for that and then do nothing, and their changes stay local until
// updateSelectedAuxConfig sends them.
nivra_system::AUX_SENSOR* MeasurementSetupScreen::customSensor(int index)
{
    if (index < 0 || index >= nivra_system::CUSTOM_SENSOR_COUNT)
        return nullptr;
    return &m_instrumentConfig.aux.customSensors[index];
}

namespace {

// Clears the whole field first, so that no tail of a longer old text
// survives behind the new terminating zero.
template <std::size_t N> void storeWideField(wchar_t (&field)[N], const QString& text)
{
    std::fill(std::begin(field), std::end(field), L'\0');
    // toWCharArray writes no terminating zero, so one element has to stay free. In a field of 8
    // elements at most 7 characters are kept, and a zero from the fill ends the text.
    const QString kept = text.left(static_cast<int>(N) - 1);
    kept.toWCharArray(field);
}

} // namespace

void MeasurementSetupScreen::setCustomAuxSensorName(int index, const QString& name)
{
    if (nivra_system::AUX_SENSOR* sensor = customSensor(index))
        storeWideField(sensor->name, name);
}

void MeasurementSetupScreen::setCustomAuxSensorUnit(int index, const QString& unit)
{
    if (nivra_system::AUX_SENSOR* sensor = customSensor(index))
        storeWideField(sensor->unit, unit);
}

void MeasurementSetupScreen::setCustomAuxSensorInputRange(int index, int range)
{
    if (nivra_system::AUX_SENSOR* sensor = customSensor(index))
        sensor->sensorType = nivra_system::AUX_SENSOR_TYPE(range);
}

void MeasurementSetupScreen::setCustomAuxSensorResistor(int index, float resistor)
{
    if (nivra_system::AUX_SENSOR* sensor = customSensor(index))
        sensor->resistor = resistor;
}

void MeasurementSetupScreen::setCustomAuxSensorLowValue(int index, float value)
{
    if (nivra_system::AUX_SENSOR* sensor = customSensor(index))
        sensor->low = value;
}

void MeasurementSetupScreen::setCustomAuxSensorHighValue(int index, float value)
{
    if (nivra_system::AUX_SENSOR* sensor = customSensor(index))
        sensor->high = value;
}

void MeasurementSetupScreen::selectAuxConfig1()
{
    selectAuxConfig(0);
}

void MeasurementSetupScreen::selectAuxConfig2()
{
    selectAuxConfig(1);
}

void MeasurementSetupScreen::selectAuxConfig(int input)
{
    // Set before showPage, which passes it to the AUX page to tell which input is being
    // configured.
    m_auxInput = input;
    // Sensor edits that were never sent are dropped.
    m_instrumentConfig = model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    showPage(PAGE_AUX_CONFIG);
}

// Turns the sensor chosen on the AUX page into a gain and an offset for the DSP. An unusable
// sensor brings a message, the input gets its former type back and nothing is sent. Otherwise the
// instrument configuration goes out first and the DSP configuration after it.
void MeasurementSetupScreen::updateSelectedAuxConfig()
{
    const int input = m_auxInput == 1 ? 1 : 0;
    // Must be read before applySelectedAuxType, since the refusal below needs the type from before
    // the choice.
    const int32_t previousType = m_instrumentConfig.aux.auxType[input];
    const nivra_system::AUX_SENSOR& sensor = m_auxPage->applySelectedAuxType();
    float gain = 1.0f;
    float offset = 0.0f;
    const bool finite = auxGainAndOffset(sensor, gain, offset);
    // A record stored before its resistor was checked would give the DSP an
    // infinite gain: the choice is refused until the sensor is edited.
    const bool loopWithoutResistor = sensor.sensorType == nivra_system::AUX_SENSOR_TYPE_4_20MA &&
                                     !(sensor.resistor >= MeasurementEditAuxPage::RESISTOR_MIN);
    // The resistor test is written as !(x >= minimum) so that NaN is refused too: comparisons with
    // NaN are false, and x < minimum would let it through.
    if (!finite || loopWithoutResistor) {
        setAuxSensorType(input, previousType);
        // The resistor is reported first, as it names the value the user can correct; the message
        // about the gain is left for the other cases.
        if (loopWithoutResistor)
            host().execMessage(InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_RESISTOR_TOO_LOW,
                               {number(MeasurementEditAuxPage::RESISTOR_MIN)});
        else
            host().execMessage(InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_IS_NOT_VALID, {number(gain)});
        return;
    }
    // The first index is the input, the second picks gain or offset. For input 1 the values go to
    // aux2Gain and aux2Offset; if both inputs have the same type, 1 - input is 0 and aux1Gain and
    // aux1Offset receive them as well.
    float* fields[2][2] = {{&m_dspConfig.aux1Gain, &m_dspConfig.aux1Offset},
                           {&m_dspConfig.aux2Gain, &m_dspConfig.aux2Offset}};
    *fields[input][0] = gain;
    *fields[input][1] = offset;
    // One sensor on both inputs reads the same on both.
    if (m_instrumentConfig.aux.auxType[0] == m_instrumentConfig.aux.auxType[1]) {
        *fields[1 - input][0] = gain;
        *fields[1 - input][1] = offset;
    }
    // meltra must know the sensor before the DSP scales its readings.
    if (MeltraRequests* meltra = host().meltraRequests())
        meltra->setInstrumentConfig(m_instrumentConfig);
    // Returns to the root page as well. Its AUX rows read the applied configuration, so the new
    // sensor name appears there once the buffer holds it.
    applyDspConfiguration();
}

// Passes on to the editor page's calculation, so that the editor and this screen judge a sensor by
// the same formula.
bool MeasurementSetupScreen::auxGainAndOffset(const nivra_system::AUX_SENSOR& sensor, float& gain, float& offset)
{
    return MeasurementEditAuxPage::gainAndOffset(sensor, gain, offset);
}

} // namespace nivra_ui
