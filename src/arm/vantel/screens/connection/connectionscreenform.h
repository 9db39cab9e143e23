/*
 * Holds plain pointers to the screen's widgets, which are null until build() has run. build()
 * calls the two page builders itself, and the correction page's builder uses buildInputFrame()
 * once for voltage and once for current. The widgets belong to their Qt parents, so nothing here
 * deletes them.
 */
#pragma once

#include "views/viewform.h"

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace nivra_ui {

// The connection screen's widgets: header and footer of every view, the
// verification and the correction page in between.
struct ConnectionScreenForm : public ViewForm
{
    QStackedWidget* stack = nullptr;
    QWidget* pageVerification = nullptr;
    QWidget* pageCorrection = nullptr;
    // Index 0 to 2 stands for phase A, B, C, here and as the first index of values, units and
    // arrows.
    QLabel* titles[3] = {};
    QLabel* values[3][3] = {}; // phase, line
    QLabel* units[3][3] = {};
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
    // Needs the stack, to which it adds its page; build() creates that first.
    void buildVerificationPage();
    void buildCorrectionPage();
    QFrame* buildInputFrame(const char* name, const char* titleName, const char* columnsName, const char* columnName,
                            const char* gridName, const char* keyPrefix, QLabel*& title, QLabel** columns,
                            QPushButton* (&keys)[3][3]);
};

} // namespace nivra_ui
