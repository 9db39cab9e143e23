/*
 * Builds the widget tree of a two-page screen and keeps pointers to the widgets in the form.
 * build() has to come first: it sets up the common header, footer and frameMain, puts the stack
 * into that frame and only then lets the two page builders add their pages to it. Widgets get
 * object names as they are made, because the style sheet's selectors and the screen's formWidget()
 * find them by name, and a renamed widget silently loses its rules. The texts and pictures set
 * here are a starting state.
 */
#include "screens/connection/connectionscreenform.h"

#include "images/imageresources.h"
#include "widgets/formwidgets.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// These letters end the object names of the phase widgets, such as labelTitleA or labelValueB2,
// and the unit rules of the style sheet are put together from the same table. The title rules
// spell A, B and C out, so a changed letter here needs a change there too.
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
        " image: url(:/images/verification/exclamation-icon.png); }"
        "#pageCorrection QLabel { font: 18px \"Tahoma\"; font-weight: normal; }"
        "#frameVoltageTitles QLabel, #frameCurrentTitles QLabel, #frameInvertTitles QLabel { color: grey; }"
        "#pageCorrection QPushButton { font: 18px \"Tahoma\"; font-weight: normal; color: white; border: none;"
        " min-width: 42px; max-width: 42px; min-height: 36px; max-height: 36px;"
        " background-image: url(:/images/keyboard-buttons/static_keyboard_key_42px_x_36px.png); }"
        "#pageCorrection QPushButton:pressed {"
        " background-image: url(:/images/keyboard-buttons/click_keyboard_key_42px_x_36px.png); }");
    // Collects one complete selector per unit label, from labelUnitA1 to labelUnitC3, nine in all.
    // Page and label together give each rule two ids against the single id of the page's 24-pixel
    // default, so the 14-pixel unit font wins.
    QStringList units;
    for (const char* phase : PHASE_LETTERS)
        for (int line = 1; line <= 3; ++line)
            units << QStringLiteral("#pageVerification QLabel#labelUnit%1%2").arg(QLatin1String(phase)).arg(line);
    // A comma in a style sheet separates whole selectors, so the joined list lets one block apply
    // to all nine labels. Equal minimum and maximum width hold the unit column at 26 pixels
    // whether the text is V or kW.
    sheet += units.join(QStringLiteral(", ")) +
             QStringLiteral(" { font: 14px \"Tahoma\"; font-weight: normal; min-width: 26px; max-width: 26px; }");
    QStringList selected;
    for (const char* name : {"buttonV11", "buttonV22", "buttonV33", "buttonI11", "buttonI22", "buttonI33",
                             "buttonInvert1", "buttonInvert3"})
        selected << QStringLiteral("#%1").arg(QLatin1String(name));
    sheet += selected.join(QStringLiteral(", ")) + QStringLiteral(" { background-image: url(:/images/keyboard-buttons/"
                                                                  "yellow_selection_key_pressed_42px_x_36px.png); }");
    return sheet;
}

} // namespace

void ConnectionScreenForm::build(QDialog* view)
{
    // The style sheet passed to setupUi() and the arrow labels name their pictures by resource
    // path (:/images/...), so the resources are made available before any rule is applied.
    ensureImageResources();
    setupUi(view, QStringLiteral("ConnectionScreen"), screenStyleSheet());
    view->setMaximumSize(WIDTH, HEIGHT);
    view->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* holder = new QVBoxLayout(frameMain);
    holder->setContentsMargins(0, 0, 0, 0);
    stack = new QStackedWidget(frameMain);
    stack->setObjectName(QStringLiteral("stackedPages"));
    holder->addWidget(stack);
    // The order of these two calls decides the stack indices: the verification page gets 0 and the
    // correction page 1, the values of PAGE_VERIFICATION and PAGE_CORRECTION. Both builders use
    // the stack as parent, so it must exist by now.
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

// Lays the page out as two bands: the values of the three phases beside the result column, and
// below them the messages with the legend. Across, three frames of 114, three gaps of 12 and the
// result column of 96 make 342 + 36 + 96 = 474 pixels, and the side margins add 14; this is the
// sum to redo when one width changes.
void ConnectionScreenForm::buildVerificationPage()
{
    pageVerification = new QWidget(stack);
    pageVerification->setObjectName(QStringLiteral("pageVerification"));
    auto* column = new QVBoxLayout(pageVerification);
    column->setContentsMargins(7, 7, 7, 3);
    column->setSpacing(0);

    QFrame* valuesFrame = namedFrame(pageVerification, QStringLiteral("frameVerificationValues"));
    auto* row = new QHBoxLayout(valuesFrame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // This local table of unit texts hides the member of the same name inside this method, which
    // is why the labels are stored through this->units below.
    const char* const units[] = {"V", "kA", "kW"};
    for (int phase = 0; phase < 3; ++phase) {
        const QString letter = QLatin1String(PHASE_LETTERS[phase]);
        QFrame* phaseFrame = namedFrame(valuesFrame, QStringLiteral("frame") + letter);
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
            // Only the middle line, the one in kA, gets an arrow in front of its value, which
            // keeps arrows[] at one label per phase.
            if (line == 1) {
                arrows[phase] = new QLabel(phaseFrame);
                arrows[phase]->setObjectName(QStringLiteral("labelPowerArrow") + letter);
                arrows[phase]->setFixedWidth(17);
                arrows[phase]->setStyleSheet(QStringLiteral("image: url(:/images/verification/"
                                                            "verification-arrow-positive-black.png)"));
                lineLayout->addWidget(arrows[phase]);
            }
            values[phase][line] = new QLabel(QStringLiteral("0"), phaseFrame);
            // Array indices count from 0 but object names from 1: values[1][2] is labelValueB3,
            // the kW line of phase B. The unit label beside it carries the same ending, and the
            // unit selectors of the style sheet rely on it.
            values[phase][line]->setObjectName(QStringLiteral("labelValue%1%2").arg(letter).arg(line + 1));
            values[phase][line]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            this->units[phase][line] = new QLabel(QLatin1String(units[line]), phaseFrame);
            this->units[phase][line]->setObjectName(QStringLiteral("labelUnit%1%2").arg(letter).arg(line + 1));
            // The stretch of 1 gives the value all the width that arrow and unit leave. Being
            // right-aligned, its digits end next to the unit however short the number is.
            lineLayout->addWidget(values[phase][line], 1);
            lineLayout->addWidget(this->units[phase][line]);
            lines->addLayout(lineLayout);
        }
        lines->addStretch();
        row->addWidget(phaseFrame);
    }
    QFrame* resultFrame = namedFrame(valuesFrame, QStringLiteral("frameResult"));
    resultFrame->setFixedWidth(96);
    auto* results = new QVBoxLayout(resultFrame);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(2);
    labelTitleResult = namedLabel(resultFrame, QStringLiteral("labelTitleResult"), QStringLiteral("Result"));
    labelTitleResult->setAlignment(Qt::AlignCenter);
    labelResult1 = namedLabel(resultFrame, QStringLiteral("labelResult1"));
    labelResult1->setMinimumSize(32, 32);
    labelResult2 = namedLabel(resultFrame, QStringLiteral("labelResult2"));
    labelResult2->setMinimumSize(32, 32);
    labelResult2Keeper = namedLabel(resultFrame, QStringLiteral("labelResult2Keeper"));
    labelResult2Keeper->setFixedWidth(0);
    labelResult3 = namedLabel(resultFrame, QStringLiteral("labelResult3"));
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

    QFrame* info = namedFrame(pageVerification, QStringLiteral("frameVerificationInfo"));
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(4);
    labelExclamationIcon = namedLabel(info, QStringLiteral("labelExclamationIcon"));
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
    labelLegendCaption = namedLabel(info, QStringLiteral("labelLegendCaption"), QStringLiteral("Current flow"));
    frameLegend = namedFrame(info, QStringLiteral("frameLegend"));
    auto* legend = new QGridLayout(frameLegend);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(2);
    labelLegend1Pic = namedLabel(frameLegend, QStringLiteral("labelLegend1Pic"));
    labelLegend1Pic->setFixedSize(21, 17);
    labelLegend1Text = namedLabel(frameLegend, QStringLiteral("labelLegend1Text"), QStringLiteral("load"));
    labelLegend2Pic = namedLabel(frameLegend, QStringLiteral("labelLegend2Pic"));
    labelLegend2Pic->setFixedSize(21, 17);
    labelLegend2Text = namedLabel(frameLegend, QStringLiteral("labelLegend2Text"), QStringLiteral("generator"));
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

// Builds one phase-by-input grid of keys. It serves voltage and current alike, which differ only
// in names and in the arrays that take the widgets. Title and keys come back through references,
// while columns must point to room for three labels. pageCorrection has to exist before the call,
// being the parent of the frame, and the caller places the returned frame in its layout.
QFrame* ConnectionScreenForm::buildInputFrame(const char* name, const char* titleName, const char* columnsName,
                                              const char* columnName, const char* gridName, const char* keyPrefix,
                                              QLabel*& title, QLabel** columns, QPushButton* (&keys)[3][3])
{
    QFrame* inputFrame = namedFrame(pageCorrection, QLatin1String(name));
    // Three keys of 42 pixels, the width the style sheet gives them, and two gaps of 13 need 126 +
    // 26 = 152 pixels, the least width allowed here. A wider key or gap means raising this number
    // as well.
    inputFrame->setMinimumWidth(152);
    inputFrame->setMaximumWidth(172);
    auto* column = new QVBoxLayout(inputFrame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    title = namedLabel(inputFrame, QLatin1String(titleName));
    column->addWidget(title);
    QFrame* titles = namedFrame(inputFrame, QLatin1String(columnsName));
    auto* titleRow = new QHBoxLayout(titles);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(13);
    for (int input = 0; input < 3; ++input) {
        // The headings repeat the key width of 42 and the grid spacing of 13, so that each input
        // number stands over its column of keys. Changing one without the other moves them apart.
        columns[input] = new QLabel(QString::number(input + 1), titles);
        columns[input]->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(columnName)).arg(input + 1));
        columns[input]->setFixedWidth(42);
        columns[input]->setAlignment(Qt::AlignCenter);
        titleRow->addWidget(columns[input]);
    }
    titleRow->addStretch();
    column->addWidget(titles);
    QFrame* gridFrame = namedFrame(inputFrame, QLatin1String(gridName));
    auto* grid = new QGridLayout(gridFrame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(13);
    grid->setVerticalSpacing(12);
    for (int phase = 0; phase < 3; ++phase)
        for (int input = 0; input < 3; ++input) {
            // The row is the phase and the column the input, but the text shows only the phase.
            // The object name holds both, counted from 1: with the prefix buttonV, keys[1][2] is
            // buttonV23, phase L2 on input 3.
            auto* key = new QPushButton(QStringLiteral("L%1").arg(phase + 1), gridFrame);
            key->setObjectName(QStringLiteral("%1%2%3").arg(QLatin1String(keyPrefix)).arg(phase + 1).arg(input + 1));
            // A touched key leaves the keyboard focus where it was.
            key->setFocusPolicy(Qt::NoFocus);
            key->setCheckable(false);
            grid->addWidget(key, phase, input);
            keys[phase][input] = key;
        }
    column->addWidget(gridFrame);
    column->addStretch();
    return inputFrame;
}

void ConnectionScreenForm::buildCorrectionPage()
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
    QFrame* invertFrame = namedFrame(pageCorrection, QStringLiteral("frameInvert"));
    auto* column = new QVBoxLayout(invertFrame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    label_3 = namedLabel(invertFrame, QStringLiteral("label_3"));
    column->addWidget(label_3);
    QFrame* titles = namedFrame(invertFrame, QStringLiteral("frameInvertTitles"));
    auto* titleRow = new QHBoxLayout(titles);
    titleRow->setContentsMargins(0, 0, 0, 0);
    labelInvertTitle = namedLabel(titles, QStringLiteral("labelInvertTitle"));
    titleRow->addWidget(labelInvertTitle);
    column->addWidget(titles);
    QFrame* gridFrame = namedFrame(invertFrame, QStringLiteral("frameInvertGrid"));
    auto* grid = new QGridLayout(gridFrame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(12);
    // Starting texts of the one key each phase has here. In the input grids the position of a key
    // carries the choice; here the key's text is the flag itself, 0 or 1.
    const char* const texts[] = {"1", "0", "1"};
    for (int phase = 0; phase < 3; ++phase) {
        invertKeys[phase] = new QPushButton(QLatin1String(texts[phase]), gridFrame);
        invertKeys[phase]->setObjectName(QStringLiteral("buttonInvert%1").arg(phase + 1));
        invertKeys[phase]->setFocusPolicy(Qt::NoFocus);
        invertKeys[phase]->setCheckable(false);
        // The keys take grid rows 1 to 3 and row 0 stays empty, so the grid row is not the phase
        // index.
        grid->addWidget(invertKeys[phase], phase + 1, 0);
    }
    column->addWidget(gridFrame);
    column->addStretch();
    row->addWidget(invertFrame);
    row->addStretch();
    stack->addWidget(pageCorrection);
}

} // namespace nivra_ui
