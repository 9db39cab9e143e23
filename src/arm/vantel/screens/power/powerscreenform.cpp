/*
 * Builds the widget tree of a 480 x 272 screen: a header bar, a stack of pages and a row of four
 * keys, one below the other. setupUi runs the whole build and calls the page helpers, which add to
 * frameMain, so the stack has to exist before them. The order of those calls fixes the page
 * numbers: 0 is the table, 1 the trend, 2 the detail page and 3 the energy page. Much of the look
 * comes from two style sheets that find widgets by object name, so the names set here are part of
 * the layout.
 */
#include "screens/power/powerscreenform.h"

#include "views/viewform.h"
#include "widgets/formwidgets.h"
#include "widgets/simplereadingwidget.h"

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

// A # selector matches a whole object name, so renaming a widget below silently drops its rule,
// and #labelTitle does not touch labelTitleA. The fixed bar heights of 20 and 35 pixels leave 272
// - 20 - 35 = 217 for the pages. A pressed key keeps the background of an idle one.
const char* const STYLE_SHEET = "* { font-family: Tahoma; }\n"
                                "QFrame { border: none; }\n"
                                "QLabel { font-family: Tahoma; font-size: 10px; font-weight: bold; }\n"
                                "#frameTop { border: none; background: #333333; min-height: 20px; max-height: 20px; }\n"
                                "#frameTop QLabel { color: white; }\n"
                                "#labelLoggerStatus { min-width: 16px; max-width: 16px; image: "
                                "url(:/images/header-icons/logger_not_active_icon_16px_x_20px.png); }\n"
                                "#labelTitle, #labelMidTitle { padding-top: -4px; font-weight: bold; font-size: 14px; "
                                "min-width: 140px; max-width: 140px; }\n"
                                "#labelDate { font-weight: bold; font-size: 10px; padding-top: 0px; }\n"
                                "#labelWirelessStatus { min-width: 24px; max-width: 24px; image: "
                                "url(:/images/header-icons/wireless_disconnected_icon_22px_x_20px.png); }\n"
                                "#labelBatteryStatus { min-width: 24px; max-width: 24px; image: "
                                "url(:/images/header-icons/battery_icon_none_24px_x_20px.png); }\n"
                                "#frameMain { background: white; border: none; }\n"
                                "#frameBottom { border: none; min-height: 35px; max-height: 35px; margin-top: 0px; "
                                "background: white; }\n"
                                "#frameBottom QPushButton { font-weight: bold; font-size: 14px; color: white; border: "
                                "none; background: #7093b3; min-height: 35px; min-width: 100px; }\n"
                                "#frameBottom QPushButton:pressed { background: #7093b3; }\n";

// Set on the page stack itself, so it wins over the screen's sheet where both style a label: 24 px
// here against 10 px there. The four columns take 4 x 114 = 456 pixels; with three gaps of 5 and
// side margins of 2 and 1 the table needs 474 of the 480.
const char* const MAIN_STYLE_SHEET =
    "QLabel { font-size: 24px; font-weight: bold; background: white; padding: 0px; }\n"
    "#frameA, #frameB, #frameC, #frameTotal { min-width: 114px; max-width: 114px; }\n"
    "#labelTitleA, #labelTitleB, #labelTitleC, #labelTitleTotal { font-size: 20px; font-weight: normal; "
    "border-bottom: 2px solid; }\n"
    "#widgetLiveChart { min-width: 400px; }\n";

} // namespace

// Fills the widget pointers of the form. The struct gives them no initial values, so none may be
// used before this has run. The widgets end up below the screen in Qt's parent tree and are
// deleted with it; the form only points at them.
void PowerScreenForm::setupUi(QDialog* screen)
{
    // A name that the caller has already set is kept.
    if (screen->objectName().isEmpty())
        screen->setObjectName(QStringLiteral("PowerScreen"));
    screen->resize(480, 272);
    screen->setMaximumSize(480, 272);
    QFont font(QStringLiteral("Tahoma"));
    font.setWeight(75);
    font.setStyleStrategy(QFont::PreferAntialias);
    screen->setFont(font);
    screen->setWindowTitle(QString());
    screen->setLayoutDirection(Qt::LeftToRight);
    // Child widgets inherit this locale unless they set their own, so numbers formatted through it
    // get a decimal point whatever the system setting is.
    screen->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    screen->setStyleSheet(QString::fromLatin1(STYLE_SHEET));

    verticalLayout = new QVBoxLayout(screen);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    frameTop = namedFrame(screen, QStringLiteral("frameTop"), FrameLook::RAISED_PANEL);
    frameTop->setMinimumHeight(20);
    frameTop->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frameTop->setLineWidth(0);
    auto* horizontalLayout = new QHBoxLayout(frameTop);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(2);
    horizontalLayout->setContentsMargins(3, 0, 3, 0);
    labelLoggerStatus = namedLabel(frameTop, QStringLiteral("labelLoggerStatus"));
    labelTitle = namedLabel(frameTop, QStringLiteral("labelTitle"));
    labelMidTitle = namedLabel(frameTop, QStringLiteral("labelMidTitle"));
    labelMidTitle->setAlignment(Qt::AlignCenter);
    labelDate = namedLabel(frameTop, QStringLiteral("labelDate"));
    labelDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelWirelessStatus = namedLabel(frameTop, QStringLiteral("labelWirelessStatus"));
    labelBatteryStatus = namedLabel(frameTop, QStringLiteral("labelBatteryStatus"));
    horizontalLayout->addWidget(labelLoggerStatus);
    horizontalLayout->addWidget(labelTitle);
    horizontalLayout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    horizontalLayout->addWidget(labelMidTitle);
    // The expanding spacer takes up the spare width, which keeps the titles on the left and pushes
    // the date and the status icons to the right edge.
    horizontalLayout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(labelDate);
    horizontalLayout->addWidget(labelWirelessStatus);
    horizontalLayout->addWidget(labelBatteryStatus);
    verticalLayout->addWidget(frameTop);

    frameMain = new QStackedWidget(screen);
    frameMain->setObjectName(QStringLiteral("frameMain"));
    frameMain->setFrameShape(QFrame::StyledPanel);
    frameMain->setFrameShadow(QFrame::Raised);
    frameMain->setLineWidth(0);
    frameMain->setStyleSheet(QString::fromLatin1(MAIN_STYLE_SHEET));
    // The layout stacks its items in the order they are added, so the pages have to go in after
    // the header and before the keys.
    verticalLayout->addWidget(frameMain);

    setupMeasureView();
    setupTrendView();
    pageDetailView = singlePage("pageDetailView", "verticalLayout_7", widgetPowerDetailPage, "widgetPowerDetailPage");
    pageEnergyView =
        singlePage("pageEnergyView", "verticalLayout_9", widgetPowerPieChartPage, "widgetPowerPieChartPage");

    frameBottom = namedFrame(screen, QStringLiteral("frameBottom"), FrameLook::RAISED_PANEL);
    frameBottom->setMinimumHeight(35);
    frameBottom->setMaximumSize(480, 35);
    frameBottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frameBottom->setLineWidth(0);
    auto* layout_2 = new QHBoxLayout(frameBottom);
    layout_2->setObjectName(QStringLiteral("layout_2"));
    layout_2->setSpacing(ViewForm::SOFT_KEY_SPACING);
    layout_2->setContentsMargins(0, 0, 0, 0);
    for (int key = 0; key < 4; ++key) {
        buttonF[key] = new QPushButton(frameBottom);
        buttonF[key]->setObjectName(QStringLiteral("buttonF%1").arg(key + 1));
        buttonF[key]->setMinimumSize(100, 35);
        buttonF[key]->setFont(font);
        // Pressing a key leaves the keyboard focus where it was.
        buttonF[key]->setFocusPolicy(Qt::NoFocus);
        buttonF[key]->setCheckable(false);
        buttonF[key]->setFlat(false);
        layout_2->addWidget(buttonF[key]);
    }
    // Starting texts only; the key at index 2 gets none here.
    buttonF[0]->setText(QStringLiteral("Live Trend"));
    buttonF[1]->setText(QStringLiteral("Fundamental"));
    buttonF[3]->setText(QStringLiteral("Back"));
    verticalLayout->addWidget(frameBottom);
    frameMain->setCurrentIndex(0);
}

// Builds page 0 column by column: each column frame holds a title and four readings.
// readings[column][row] is table cell column * 4 + row of the screen, so readings[1][2] is cell 6,
// the third row of channel B.
void PowerScreenForm::setupMeasureView()
{
    // Made without a parent; adding the page to the stack at the end makes the stack its owner.
    pageMeasureView = new QWidget;
    pageMeasureView->setObjectName(QStringLiteral("pageMeasureView"));
    auto* verticalLayout_2 = new QVBoxLayout(pageMeasureView);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 7, 0, 6);
    framePowerValues = namedFrame(pageMeasureView, QStringLiteral("framePowerValues"), FrameLook::RAISED_PANEL);
    auto* layout_3 = new QHBoxLayout(framePowerValues);
    layout_3->setObjectName(QStringLiteral("layout_3"));
    layout_3->setSpacing(5);
    layout_3->setContentsMargins(2, 5, 1, 0);
    const char* const names[] = {"A", "B", "C", "Total"};
    for (int column = 0; column < 4; ++column) {
        // The name becomes the tail of the object names. frameA to frameTotal and labelTitleA to
        // labelTitleTotal are what the page style sheet selects, so a change here has to be made
        // there too.
        const QString name = QString::fromLatin1(names[column]);
        columns[column] = namedFrame(framePowerValues, QStringLiteral("frame") + name, FrameLook::RAISED_PANEL);
        if (column == 0)
            columns[column]->setMaximumWidth(114);
        auto* columnLayout = new QVBoxLayout(columns[column]);
        // Gives verticalLayout_3 to verticalLayout_6; the numbers 7, 8 and 9 belong to the detail,
        // trend and energy pages.
        columnLayout->setObjectName(QStringLiteral("verticalLayout_%1").arg(column + 3));
        columnLayout->setSpacing(15);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        titles[column] = new QLabel(name, columns[column]);
        titles[column]->setObjectName(QStringLiteral("labelTitle") + name);
        // Six pixels narrower than the column and centred, so the lines under two neighbouring
        // titles stay 3 + 5 + 3 = 11 pixels apart.
        titles[column]->setMinimumWidth(108);
        titles[column]->setMaximumWidth(108);
        titles[column]->setAlignment(Qt::AlignCenter);
        columnLayout->addWidget(titles[column], 0, Qt::AlignHCenter);
        for (int row = 0; row < 4; ++row) {
            readings[column][row] = new SimpleReadingWidget(columns[column]);
            // Runs from widgetReadingA1 to widgetReadingTotal4.
            readings[column][row]->setObjectName(QStringLiteral("widgetReading%1%2").arg(name).arg(row + 1));
            // The default margins leave a value no room in the 114 px columns.
            readings[column][row]->dropLayoutMargins();
            columnLayout->addWidget(readings[column][row]);
        }
        layout_3->addWidget(columns[column]);
    }
    verticalLayout_2->addWidget(framePowerValues);
    // Takes the height left over, so the rows stay together at the top instead of spreading over
    // the page.
    verticalLayout_2->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    frameMain->addWidget(pageMeasureView);
}

// Builds page 1, where widgetLiveChart fills the frame from edge to edge. It must run right after
// setupMeasureView to keep its place in the stack.
void PowerScreenForm::setupTrendView()
{
    pageTrendView = new QWidget;
    pageTrendView->setObjectName(QStringLiteral("pageTrendView"));
    auto* verticalLayout_8 = new QVBoxLayout(pageTrendView);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    verticalLayout_8->setSpacing(0);
    verticalLayout_8->setContentsMargins(0, 0, 0, 0);
    frameTrendView = namedFrame(pageTrendView, QStringLiteral("frameTrendView"), FrameLook::RAISED_PANEL);
    frameTrendView->setLineWidth(0);
    auto* horizontalLayout1 = new QHBoxLayout(frameTrendView);
    horizontalLayout1->setObjectName(QStringLiteral("horizontalLayout1"));
    horizontalLayout1->setSpacing(0);
    horizontalLayout1->setContentsMargins(0, 0, 0, 0);
    widgetLiveChart = namedWidget(frameTrendView, QStringLiteral("widgetLiveChart"));
    horizontalLayout1->addWidget(widgetLiveChart);
    verticalLayout_8->addWidget(frameTrendView);
    frameMain->addWidget(pageTrendView);
}

// Builds a page around a single widget, without margins or gaps, and appends it to the stack. One
// call sets two form fields: the page comes back as the return value, the widget through the
// reference, as with pageDetailView and widgetPowerDetailPage.
QWidget* PowerScreenForm::singlePage(const char* pageName, const char* layoutName, QWidget*& widget,
                                     const char* widgetName)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(pageName));
    auto* layout = new QVBoxLayout(page);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    widget = namedWidget(page, QLatin1String(widgetName));
    layout->addWidget(widget);
    frameMain->addWidget(page);
    return page;
}

} // namespace nivra_ui
