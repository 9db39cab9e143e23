/*
 * Lets the user choose a phase colour scheme from a list and previews it with coloured phase
 * letters and a decal picture. The list entries carry their scheme as typed data, and each change
 * of the current entry redraws the preview from a fixed table. The page keeps its own copy of the
 * instrument configuration, in which the phase labelling can be toggled without sending anything.
 * Accepting an entry merges scheme and labelling into a freshly read configuration, sends that and
 * then signals the acceptance. Two static functions also supply icons for a scheme in normal and
 * focused look.
 */
#include "screens/memory/memoryphasecolorspage.h"

#include "views/guibuffers.h"
#include "views/meltrarequests.h"
#include "views/viewhost.h"
#include "widgets/formwidgets.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidgetItem>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The fixed width of framePhaseLabels keeps the preview from shifting when the letters change
// between the shorter and the longer labelling.
const char* const PAGE_STYLE_SHEET = "* {\n    background-color: #dadee0;\n}\n\n"
                                     "QLabel {\n    font-size: 14px;\n}\n\n"
                                     "#framePhaseLabels {\n\tmin-width: 225px;\n\tmax-width: 225px;\n}\n";
const char* const LETTERS_STYLE_SHEET =
    "QLabel {\n    font-size: 24px;\n    font-weight: bold;\n    font-family: tahoma\n}";

// Per scheme, in COLOR_SCHEME order: the colours of phases 1 to 3, the
// picture names' colour part and the region part of the decal's name.
const struct
{
    // The row number is the COLOR_SCHEME value, so the rows cannot be reordered or removed on
    // their own. The colours go into a style sheet as they stand, while the other two strings
    // become parts of resource file names.
    const char* colours[3];
    const char* iconColours;
    bool focusedInverted; // light letters that vanish on the focus colour
    const char* decal;
} SCHEMES[] = {
    {{"#000000", "#FF0000", "#0000FF"}, "black-red-blue", false, "US"},
    {{"#FF0000", "#000000", "#0000FF"}, "red-black-blue", false, "CA"},
    {{"#98442F", "#000000", "#898B90"}, "brown-black-grey", false, "EU"},
    {{"#FF0000", "#FFC800", "#0000FF"}, "red-yellow-blue", true, "UK"},
    {{"#FFC800", "#1AC61A", "#FF0000"}, "yellow-green-red", true, "CN"},
};
const int SCHEME_COUNT = int(sizeof SCHEMES / sizeof SCHEMES[0]);

// Values outside the table read as the first scheme.
int schemeRow(int32_t scheme)
{
    // Scheme 4 gives row 4, but 5 and -1 both give row 0, so the result can index SCHEMES
    // directly.
    return scheme >= 0 && scheme < SCHEME_COUNT ? int(scheme) : 0;
}

// One icon per picture for the whole process: every new QIcon read from a
// file draws into the pixmap cache under a key of its own, so an icon made
// anew on each focus change or visit left a copy there each time.
QIcon schemeIcon(nivra_system::PHASE_LABELS labels, nivra_system::COLOR_SCHEME scheme, bool focused)
{
    // Keyed by the picture path, so a focused scheme without an inverted picture shares the icon
    // of its unfocused look.
    static QHash<QString, QIcon> icons;
    const auto& row = SCHEMES[schemeRow(scheme)];
    // Labelling L1L2L3 with scheme 3 in focus gives L1L2L3-red-yellow-blue-inv.png; ABC with
    // scheme 0 gives ABC-black-red-blue.png whether focused or not.
    const QString path =
        QStringLiteral(":/images/phase-colors/%1-%2%3.png")
            .arg(QLatin1String(labels == nivra_system::PHASE_LABELS_ABC ? "ABC" : "L1L2L3"),
                 QLatin1String(row.iconColours), QLatin1String(focused && row.focusedInverted ? "-inv" : ""));
    auto it = icons.find(path);
    if (it == icons.end())
        it = icons.insert(path, QIcon(path));
    return it.value();
}

// An entry's scheme; -1 without an entry or a scheme in it.
int schemeOf(const QListWidgetItem* item)
{
    if (!item)
        return -1;
    // The type must match exactly. Reading missing data as a number would give 0, which is a real
    // scheme, so an entry without one has to be told apart as -1.
    const QVariant value = item->data(Qt::UserRole);
    if (value.userType() != qMetaTypeId<nivra_system::COLOR_SCHEME>())
        return -1;
    return int(value.value<nivra_system::COLOR_SCHEME>());
}

QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryPhaseColorsPage", text);
}

} // namespace

struct MemoryPhaseColorsPage::Form
{
    QLabel* labelPhaseColorsTitleList = nullptr;
    SelectionList* listPhaseColors = nullptr;
    QLabel* phaseLetters[3] = {};
    QLabel* labelPhaseColorScheme = nullptr;

    void setupUi(QWidget* page)
    {
        QHBoxLayout* layout =
            setUpPageForm(page, QStringLiteral("MemoryPhaseColorsPage"), QSize(521, 232), PAGE_STYLE_SHEET);
        QFrame* listFrame = titledListFrame(page, QStringLiteral("framePhaseColors"), labelPhaseColorsTitleList,
                                            QStringLiteral("labelPhaseColorsTitleList"), listPhaseColors,
                                            QStringLiteral("listPhaseColors"));
        listFrame->setFrameShadow(QFrame::Raised);
        listFrame->layout()->setObjectName(QStringLiteral("verticalLayout_2"));

        QFrame* scheme = namedFrame(page, QStringLiteral("framePhaseColorsScheme"), FrameLook::RAISED_PANEL);
        auto* column = new QVBoxLayout(scheme);
        column->setObjectName(QStringLiteral("verticalLayout"));
        // This spacer and its twin at the end of the column share the spare height, which keeps
        // letters and decal in the middle.
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        QFrame* letters = namedFrame(scheme, QStringLiteral("framePhaseLabels"), FrameLook::RAISED_PANEL);
        // Keeps the phases in the order 1, 2, 3 in right-to-left languages too.
        letters->setLayoutDirection(Qt::LeftToRight);
        // Sets size and weight for all letters from the frame. updatePhaseColorsSchemeInfo later
        // gives each letter a style sheet with a colour only, and the font rules from here still
        // apply to it.
        letters->setStyleSheet(QString::fromLatin1(LETTERS_STYLE_SHEET));
        auto* row = new QHBoxLayout(letters);
        row->setObjectName(QStringLiteral("horizontalLayout_2"));
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        const char* const letterNames[3] = {"label1Phase", "label2Phase", "label3Phase"};
        const char* const dashNames[2] = {"label12Dash", "label23Dash"};
        // A dash goes before every letter but the first, giving letter, dash, letter, dash,
        // letter. The names are numbered from 0 here, while phaseName counts phases from 1.
        for (int phase = 0; phase < 3; ++phase) {
            if (phase > 0)
                row->addWidget(namedLabel(letters, QString::fromLatin1(dashNames[phase - 1]), QStringLiteral("-")));
            phaseLetters[phase] = namedLabel(letters, QString::fromLatin1(letterNames[phase]),
                                             nivra_system::phaseName(nivra_system::PHASE_LABELS_ABC, phase + 1));
            phaseLetters[phase]->setAlignment(Qt::AlignCenter);
            row->addWidget(phaseLetters[phase]);
        }
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        column->addWidget(letters);

        // Centred under the letters, which keep their fixed width.
        labelPhaseColorScheme = namedLabel(scheme, QStringLiteral("labelPhaseColorScheme"));
        labelPhaseColorScheme->setAlignment(Qt::AlignCenter);
        column->addWidget(labelPhaseColorScheme);
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        layout->addWidget(listFrame);
        layout->addWidget(scheme);
    }
};

// The configuration is read through m_host, so m_host has to be initialised before
// m_instrumentConfig. The form must be set up before retranslate and the connections, which use
// its widgets.
MemoryPhaseColorsPage::MemoryPhaseColorsPage(ViewHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_form(std::make_unique<Form>())
    , m_instrumentConfig(instrumentConfigToChange(m_host.meltraRequests()))
{
    // Registered under their full names so that Qt can find the types by name, as queued signals
    // carrying them need.
    qRegisterMetaType<nivra_system::PHASE_LABELS>("nivra_system::PHASE_LABELS");
    qRegisterMetaType<nivra_system::COLOR_SCHEME>("nivra_system::COLOR_SCHEME");
    m_form->setupUi(this);
    retranslate();
    connect(m_form->listPhaseColors, &SelectionList::itemWasAcceptedByEnter, this,
            &MemoryPhaseColorsPage::actionPhaseColors);
    connect(m_form->listPhaseColors, &QListWidget::currentItemChanged, this,
            &MemoryPhaseColorsPage::updatePhaseColorsSchemeInfo);
    fillList();
}

MemoryPhaseColorsPage::~MemoryPhaseColorsPage() = default;

void MemoryPhaseColorsPage::fillList()
{
    for (int scheme = 0; scheme < SCHEME_COUNT; ++scheme) {
        auto* item = new QListWidgetItem(nivra_system::regionText(scheme));
        // Has to be stored as COLOR_SCHEME and not as a plain int, or schemeOf would take the
        // entry for one without a scheme.
        item->setData(Qt::UserRole, QVariant::fromValue(nivra_system::COLOR_SCHEME(scheme)));
        m_form->listPhaseColors->addItem(item);
    }
}

// Reads the configuration again, which also drops a labelling that was toggled but never applied,
// and selects the entry of the stored scheme.
void MemoryPhaseColorsPage::loadPhaseColors()
{
    m_instrumentConfig = instrumentConfigToChange(m_host.meltraRequests());
    SelectionList* list = m_form->listPhaseColors;
    selectAndFocus(list, [&](const QListWidgetItem* item) { return schemeOf(item) == m_instrumentConfig.colorScheme; });
    // Called directly as well, because currentItemChanged is not emitted when the right entry was
    // already current, though the labelling may have changed.
    updatePhaseColorsSchemeInfo();
}

// Falls back to the first scheme when no entry is current, so the result is always a valid row of
// SCHEMES.
nivra_system::COLOR_SCHEME MemoryPhaseColorsPage::currentScheme() const
{
    const int scheme = schemeOf(m_form->listPhaseColors->currentItem());
    return nivra_system::COLOR_SCHEME(scheme < 0 ? 0 : schemeRow(scheme));
}

void MemoryPhaseColorsPage::updatePhaseColorsSchemeInfo()
{
    const auto& scheme = SCHEMES[currentScheme()];
    // For the last scheme this colours the letters #FFC800, #1AC61A and #FF0000 in turn.
    for (int phase = 0; phase < 3; ++phase)
        setStyleSheetWhenDifferent(m_form->phaseLetters[phase],
                                   QStringLiteral("QLabel {color: %1;}").arg(QLatin1String(scheme.colours[phase])));
    m_form->labelPhaseColorScheme->setPixmap(
        QPixmap(QStringLiteral(":/images/phase-colors/EndcapDecal_%1.png").arg(QLatin1String(scheme.decal))));
    showPhaseNames();
}

void MemoryPhaseColorsPage::showPhaseNames()
{
    for (int phase = 0; phase < 3; ++phase)
        setTextWhenDifferent(m_form->phaseLetters[phase],
                             nivra_system::phaseName(m_instrumentConfig.phaseLabels, phase + 1));
}

// Changes the page's copy and the preview only; the instrument gets the labelling with the next
// applyPhaseColors. A value other than ABC turns into ABC.
void MemoryPhaseColorsPage::togglePhaseLabels()
{
    m_instrumentConfig.phaseLabels = m_instrumentConfig.phaseLabels == nivra_system::PHASE_LABELS_ABC
                                         ? nivra_system::PHASE_LABELS_L123
                                         : nivra_system::PHASE_LABELS_ABC;
    showPhaseNames();
}

// Names the labelling that togglePhaseLabels would switch to, so both must keep the same rule.
QString MemoryPhaseColorsPage::nextPhaseLabelsText() const
{
    return nivra_system::phaseLabelingText(m_instrumentConfig.phaseLabels == nivra_system::PHASE_LABELS_ABC
                                               ? nivra_system::PHASE_LABELS_L123
                                               : nivra_system::PHASE_LABELS_ABC);
}

void MemoryPhaseColorsPage::applyPhaseColors()
{
    // The rest of the configuration as it is now, not as the page read it.
    nivra_system::INSTRUMENT_CONFIG config = instrumentConfigToChange(m_host.meltraRequests());
    // Only these two fields come from the page. A setting changed elsewhere since the page was
    // loaded is thus not overwritten with an old value.
    config.colorScheme = currentScheme();
    config.phaseLabels = m_instrumentConfig.phaseLabels;
    // Without a request object nothing is sent.
    if (MeltraRequests* meltra = m_host.meltraRequests())
        meltra->setInstrumentConfig(config);
}

void MemoryPhaseColorsPage::actionPhaseColors()
{
    // Sent before the signal, so a receiver that leaves the page at once finds the request already
    // made.
    applyPhaseColors();
    emit phaseColorsAccepted();
}

QIcon MemoryPhaseColorsPage::phaseColorsIcon(nivra_system::PHASE_LABELS labels, nivra_system::COLOR_SCHEME scheme)
{
    return schemeIcon(labels, scheme, false);
}

// Differs from phaseColorsIcon only for schemes marked focusedInverted, which have a picture of
// their own for the focus colour.
QIcon MemoryPhaseColorsPage::focusedPhaseColorsIcon(nivra_system::PHASE_LABELS labels,
                                                    nivra_system::COLOR_SCHEME scheme)
{
    return schemeIcon(labels, scheme, true);
}

void MemoryPhaseColorsPage::retranslate()
{
    m_form->labelPhaseColorsTitleList->setText(formText("Phase Color Code:"));
}

void MemoryPhaseColorsPage::changeEvent(QEvent* event)
{
    // The title is the only text set again here; the event does not reach the base class.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The decal comes back with the next scheme refresh.
        m_form->labelPhaseColorScheme->setText(QString());
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
