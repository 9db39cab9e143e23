/*
 * Builds the widget tree in code: a table page with three equal columns and two large buttons,
 * then a trend page holding an empty chart placeholder. The general frame of the form comes first
 * from ViewForm, whose page stack and key buttons are then used here. Object names tie the widgets
 * to the style sheet, and the order in which pages are added fixes the page numbers the screen
 * uses.
 */
#include "screens/meter/meterscreenform.h"

#include "widgets/formwidgets.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The selectors match object names given in setupUi, so a renamed widget silently loses its style.
// The limits of 108 and 32 pixels are also the narrow widths set by MeterScreen::updateTablePage
// and should be changed in both places.
const char* const MAIN_STYLE_SHEET =
    "QLabel { font-size: 24px; font-weight: bold; background: white; padding: 0px; }\n"
    "#frameA, #frameB, #frameC, #frameBigButtons { border: none; max-width: 108px; }\n"
    "#labelUnitA1, #labelUnitA2, #labelUnitA3, #labelUnitB1, #labelUnitB2, #labelUnitB3, #labelUnitC1, "
    "#labelUnitC2, #labelUnitC3 { font-size: 14px; font-weight: normal; background: white; padding: 0px; "
    "min-width: 32px; max-width: 32px; padding-bottom: -7px; }\n"
    "#labelTitleA, #labelTitleB, #labelTitleC { font-size: 20px; font-weight: normal; border-bottom: 2px solid; }\n"
    "#frameBigButtons QPushButton { font-weight: bold; font-size: 12px; color: white; border: none; "
    "min-width: 97px; max-width: 97px; min-height: 97px; max-height: 97px; }\n"
    "#buttonInstrumentConfiguration { background-image: "
    "url(:/images/large-buttons/change_config_static_btn_97px_x_97px); }\n"
    "#buttonInstrumentConfiguration:pressed { background-image: "
    "url(:/images/large-buttons/change_config_push_btn_97px_x_97px); }\n"
    "#buttonVerifyConnection { background-image: url(:/images/large-buttons/verify_static_btn_97px_x_97px); }\n"
    "#buttonVerifyConnection:pressed { background-image: url(:/images/large-buttons/verify_push_btn_97px_x_97px); }\n"
    "#widgetLiveChart { min-width: 400px; }\n";

} // namespace

void MeterScreenForm::setupUi(QDialog* screen)
{
    ViewFormLayout layout;
    layout.statusBarMargin = 3;
    layout.midTitleBesideTitle = true;
    layout.stackedPages = true;
    // Has to run before the rest, because pages and buttonF1 to buttonF4 are used below without
    // being created here.
    ViewForm::setupUi(screen, QStringLiteral("MeterScreen"), QString(), layout);
    QFont font = screen->font();
    font.setStyleStrategy(QFont::PreferAntialias);
    screen->setFont(font);
    // Fixes the locale whatever the system uses; child widgets inherit it unless they set their
    // own.
    screen->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    pages->setLineWidth(0);
    // Set on the stack and not on the screen, so the general QLabel rule reaches only labels
    // inside the pages. Children added later are styled too.
    pages->setStyleSheet(QString::fromLatin1(MAIN_STYLE_SHEET));
    // Gathers the four keys into an array, so that they can be handed to showSoftKeys together,
    // index 0 being the first key.
    buttonF[0] = buttonF1;
    buttonF[1] = buttonF2;
    buttonF[2] = buttonF3;
    buttonF[3] = buttonF4;

    // Created without a parent; the stack takes ownership when the page is added below.
    pageMeasureView = new QWidget;
    pageMeasureView->setObjectName(QStringLiteral("pageMeasureView"));
    auto* verticalLayout_2 = new QVBoxLayout(pageMeasureView);
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(7, 7, 7, 7);
    QFrame* framePowerValues = namedFrame(pageMeasureView, QStringLiteral("framePowerValues"), FrameLook::RAISED_PANEL);
    verticalLayout_2->addWidget(framePowerValues);
    auto* layout_3 = new QHBoxLayout(framePowerValues);
    layout_3->setSpacing(12);
    layout_3->setContentsMargins(0, 0, 0, 0);
    const char* const frameNames[] = {"frameA", "frameB", "frameC"};
    const char* const columns = "ABC";
    const char* const unitTexts[] = {"Vrms", "Arms", "Hz"};
    QFrame* frames[3];
    // All columns get the same three lines, although only column A uses its third. Letter and line
    // number form the names: column 1, row 0 gives labelValueB1 and labelUnitB1.
    for (int column = 0; column < 3; ++column) {
        frames[column] = namedFrame(framePowerValues, QLatin1String(frameNames[column]), FrameLook::RAISED_PANEL);
        auto* columnLayout = new QVBoxLayout(frames[column]);
        columnLayout->setSpacing(12);
        columnLayout->setContentsMargins(0, 5, 0, 0);
        const QString letter = QString(QLatin1Char(columns[column]));
        titles[column] = new QLabel(letter, frames[column]);
        titles[column]->setObjectName(QStringLiteral("labelTitle") + letter);
        titles[column]->setAlignment(Qt::AlignCenter);
        columnLayout->addWidget(titles[column]);
        for (int row = 0; row < 3; ++row) {
            auto* rowLayout = new QHBoxLayout;
            rowLayout->setObjectName(QStringLiteral("layout%1%2").arg(letter).arg(row + 1));
            rowLayout->setSpacing(2);
            values[column][row] = new QLabel(frames[column]);
            values[column][row]->setObjectName(QStringLiteral("labelValue%1%2").arg(letter).arg(row + 1));
            values[column][row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Start texts by line; showReading is later given the same label together with the
            // value.
            units[column][row] = new QLabel(QString::fromLatin1(unitTexts[row]), frames[column]);
            units[column][row]->setObjectName(QStringLiteral("labelUnit%1%2").arg(letter).arg(row + 1));
            rowLayout->addWidget(values[column][row]);
            rowLayout->addWidget(units[column][row]);
            columnLayout->addLayout(rowLayout);
        }
        // The expanding spacer takes up the spare height, keeping title and lines at the top of
        // the column.
        columnLayout->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        layout_3->addWidget(frames[column]);
    }
    frameA = frames[0];
    frameB = frames[1];
    frameC = frames[2];
    frameBigButtons = namedFrame(framePowerValues, QStringLiteral("frameBigButtons"), FrameLook::RAISED_PANEL);
    auto* verticalLayout_6 = new QVBoxLayout(frameBigButtons);
    verticalLayout_6->setSpacing(9);
    verticalLayout_6->setContentsMargins(5, 0, 0, 0);
    buttonInstrumentConfiguration = new QPushButton(frameBigButtons);
    buttonInstrumentConfiguration->setObjectName(QStringLiteral("buttonInstrumentConfiguration"));
    // Neither large button takes keyboard focus, so a press leaves the focus where it was.
    buttonInstrumentConfiguration->setFocusPolicy(Qt::NoFocus);
    buttonVerifyConnection = new QPushButton(frameBigButtons);
    buttonVerifyConnection->setObjectName(QStringLiteral("buttonVerifyConnection"));
    buttonVerifyConnection->setFocusPolicy(Qt::NoFocus);
    verticalLayout_6->addWidget(buttonInstrumentConfiguration);
    verticalLayout_6->addWidget(buttonVerifyConnection);
    layout_3->addWidget(frameBigButtons);
    // Added first, so the table is page 0; the trend page becomes 1. showViewPage and currentPage
    // depend on these numbers.
    pages->addWidget(pageMeasureView);

    pageTrendView = new QWidget;
    pageTrendView->setObjectName(QStringLiteral("pageTrendView"));
    auto* verticalLayout_8 = new QVBoxLayout(pageTrendView);
    verticalLayout_8->setSpacing(0);
    verticalLayout_8->setContentsMargins(0, 0, 0, 0);
    frameTrendView = namedFrame(pageTrendView, QStringLiteral("frameTrendView"), FrameLook::RAISED_PANEL);
    auto* horizontalLayout1 = new QHBoxLayout(frameTrendView);
    horizontalLayout1->setSpacing(0);
    horizontalLayout1->setContentsMargins(0, 0, 0, 0);
    // Only an empty widget with a minimum width from the style sheet. MeterScreen::liveChart uses
    // it as the place for the chart.
    widgetLiveChart = new QWidget(frameTrendView);
    widgetLiveChart->setObjectName(QStringLiteral("widgetLiveChart"));
    horizontalLayout1->addWidget(widgetLiveChart);
    verticalLayout_8->addWidget(frameTrendView);
    pages->addWidget(pageTrendView);

    // The trend page is in front until showViewPage selects one, so the table page counts as
    // hidden and updateLiveData skips it.
    pages->setCurrentIndex(1);
}

} // namespace nivra_ui
