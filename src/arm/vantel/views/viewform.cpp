/*
 * Builds the widgets that the full-screen views share and keeps them in public pointers for the
 * view to fill. setupUi() prepares the dialog and stacks three parts in one column without gaps:
 * the status bar from buildStatusBar(), the main frame and the soft-key footer. The style sheet
 * finds these parts by object name, so names and rules have to change together. addMainText()
 * works inside frameMain and therefore comes after setupUi().
 */
#include "views/viewform.h"
#include "widgets/formwidgets.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nivra_ui {

// The # selectors match the object names set in buildStatusBar(), makeButton() and setupUi(); a
// renamed widget silently loses its look. The fixed heights of 20 and 35 pixels leave 272 - 55 =
// 217 for the main frame.
const char* const ViewForm::STYLE_SHEET =
    "* { font-family: \"Tahoma\"; }"
    "QFrame { border: none; }"
    "QLabel { font: bold 10px \"Tahoma\"; }"
    "#frameTop { background-color: #333333; min-height: 20px; max-height: 20px; }"
    "#frameTop QLabel { color: white; }"
    "#labelLoggerStatus { min-width: 16px; max-width: 16px;"
    " image: url(:/images/header-icons/logger_not_active_icon_16px_x_20px.png); }"
    "#labelTitle, #labelMidTitle { font: bold 14px \"Tahoma\"; min-width: 140px; max-width: 140px;"
    " padding-top: -4px; }"
    "#labelDate { font: bold 10px \"Tahoma\"; }"
    "#labelWirelessStatus { min-width: 24px; max-width: 24px;"
    " image: url(:/images/header-icons/wireless_disconnected_icon_22px_x_20px.png); }"
    "#labelBatteryStatus { min-width: 24px; max-width: 24px;"
    " image: url(:/images/header-icons/battery_icon_none_24px_x_20px.png); }"
    "#frameMain { background-color: white; border: none; }"
    "#frameBottom { background-color: white; min-height: 35px; max-height: 35px; }"
    "#frameBottom QPushButton { font: bold 14px \"Tahoma\"; color: white; border: none;"
    " background-color: #7093b3; min-height: 35px; min-width: 100px; }"
    "#frameBottom QPushButton:pressed { background-color: #7093b3; }";

namespace {

// Without focus, a pressed soft key leaves the keyboard focus with the view's own widget. Four
// keys of at least 100 pixels and three 1 pixel gaps need 403 of the 480 pixels; the layout shares
// out the rest.
QPushButton* makeButton(QWidget* parent, int number)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("buttonF%1").arg(number));
    button->setMinimumSize(100, 35);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The frame belongs to `parent` but is in no layout yet; the caller has to place it.
QFrame* ViewForm::buildStatusBar(QWidget* parent, const ViewFormLayout& layout)
{
    frameTop = new QFrame(parent);
    frameTop->setObjectName(QStringLiteral("frameTop"));
    auto* top = new QHBoxLayout(frameTop);
    top->setContentsMargins(layout.statusBarMargin, 0, layout.statusBarMargin, 0);
    top->setSpacing(2);
    labelLoggerStatus = namedLabel(frameTop, QStringLiteral("labelLoggerStatus"));
    labelTitle = namedLabel(frameTop, QStringLiteral("labelTitle"));
    labelMidTitle = namedLabel(frameTop, QStringLiteral("labelMidTitle"));
    labelDate = namedLabel(frameTop, QStringLiteral("labelDate"));
    labelWirelessStatus = namedLabel(frameTop, QStringLiteral("labelWirelessStatus"));
    labelBatteryStatus = namedLabel(frameTop, QStringLiteral("labelBatteryStatus"));
    top->addWidget(labelLoggerStatus);
    top->addWidget(labelTitle);
    // Beside the title, the mid title follows after a fixed gap, and the one stretch further down
    // pushes date and icons to the right edge. Otherwise a stretch on either side lets it float
    // between title and date.
    if (layout.midTitleBesideTitle) {
        labelMidTitle->setAlignment(Qt::AlignCenter);
        labelDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        top->addSpacing(10);
        top->addWidget(labelMidTitle);
    } else {
        top->addStretch();
        top->addWidget(labelMidTitle);
    }
    top->addStretch();
    top->addWidget(labelDate);
    top->addWidget(labelWirelessStatus);
    top->addWidget(labelBatteryStatus);
    return frameTop;
}

void ViewForm::setupUi(QDialog* view, const QString& objectName, const QString& extraStyleSheet,
                       const ViewFormLayout& layout)
{
    view->setObjectName(objectName);
    view->setFixedSize(WIDTH, HEIGHT);
    QFont font(QStringLiteral("Tahoma"));
    font.setWeight(75);
    view->setFont(font);
    view->setLayoutDirection(Qt::LeftToRight);
    view->setWindowTitle(QString());
    // The view's rules come last, so they win over shared rules of equal specificity.
    view->setStyleSheet(QString::fromLatin1(STYLE_SHEET) + extraStyleSheet);

    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(buildStatusBar(view, layout));

    // `pages` stays null in the plain layout. A QStackedWidget is a QFrame too, so frameMain can
    // be named, styled and placed the same way in both cases.
    if (layout.stackedPages) {
        pages = new QStackedWidget(view);
        frameMain = pages;
    } else {
        frameMain = new QFrame(view);
    }
    frameMain->setObjectName(QStringLiteral("frameMain"));
    column->addWidget(frameMain, 1);

    frameBottom = new QFrame(view);
    frameBottom->setObjectName(QStringLiteral("frameBottom"));
    auto* bottom = new QHBoxLayout(frameBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(SOFT_KEY_SPACING);
    buttonF1 = makeButton(frameBottom, 1);
    buttonF2 = makeButton(frameBottom, 2);
    buttonF3 = makeButton(frameBottom, 3);
    buttonF4 = makeButton(frameBottom, 4);
    for (QPushButton* button : {buttonF1, buttonF2, buttonF3, buttonF4})
        bottom->addWidget(button);
    column->addWidget(frameBottom);
}

// For a plain main frame, and once only: a widget takes a single layout, and a QStackedWidget
// already has its own.
QLabel* ViewForm::addMainText()
{
    auto* column = new QVBoxLayout(frameMain);
    auto* label = new QLabel(frameMain);
    label->setObjectName(QStringLiteral("labelMain"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The label's own style sheet overrides the view's 10 pixel QLabel rule.
    label->setStyleSheet(QStringLiteral("QLabel { font: bold 16px \"Tahoma\"; }"));
    column->addWidget(label);
    return label;
}

} // namespace nivra_ui
