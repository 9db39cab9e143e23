#pragma once

#include "views/viewform.h"

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace nivra_ui {

// The meter screen's widgets: a table page of three phase columns with the
// two large buttons beside it, and a live trend page.
struct MeterScreenForm : public ViewForm
{
    QWidget* pageMeasureView;
    QFrame* frameA;
    QFrame* frameB;
    QFrame* frameC;
    QLabel* titles[3];
    QLabel* values[3][3]; // column, row
    QLabel* units[3][3];
    QFrame* frameBigButtons;
    QPushButton* buttonInstrumentConfiguration;
    QPushButton* buttonVerifyConnection;
    QWidget* pageTrendView;
    QFrame* frameTrendView;
    QWidget* widgetLiveChart;
    QPushButton* buttonF[4];

    void setupUi(QDialog* screen);
};

} // namespace nivra_ui
