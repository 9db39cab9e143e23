#pragma once

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace nivra_ui {

class SimpleReadingWidget;

// The power screen's widgets: its own header and footer, a 4 x 4 table
// page, a live trend page and the pages of the detail and energy views,
// which stay placeholders until first shown.
struct PowerScreenForm
{
    QVBoxLayout* verticalLayout;
    QFrame* frameTop;
    QLabel* labelLoggerStatus;
    QLabel* labelTitle;
    QLabel* labelMidTitle;
    QLabel* labelDate;
    QLabel* labelWirelessStatus;
    QLabel* labelBatteryStatus;
    QStackedWidget* frameMain;
    QWidget* pageMeasureView;
    QFrame* framePowerValues;
    QFrame* columns[4];
    QLabel* titles[4];
    SimpleReadingWidget* readings[4][4]; // column, row
    QWidget* pageTrendView;
    QFrame* frameTrendView;
    QWidget* widgetLiveChart;
    QWidget* pageDetailView;
    QWidget* widgetPowerDetailPage;
    QWidget* pageEnergyView;
    QWidget* widgetPowerPieChartPage;
    QFrame* frameBottom;
    QPushButton* buttonF[4];

    void setupUi(QDialog* screen);
    void setupMeasureView();
    void setupTrendView();
    QWidget* singlePage(const char* pageName, const char* layoutName, QWidget*& widget, const char* widgetName);
};

} // namespace nivra_ui
