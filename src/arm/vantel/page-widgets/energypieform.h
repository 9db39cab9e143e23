#pragma once

#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace model {
class MeasurementReading;
}

namespace nivra_ui {

class PieChartWidget;
class SimpleReadingWidget;

// The form the live and the session energy pages share: the total, the
// three phases, forward and reverse energy and the pie of the phases'
// shares. Each page names it, translates it in its own context and sets
// its own margins.
struct EnergyPieForm
{
    static constexpr int ROW_COUNT = 6; // A, B, C, Total, Forward, Reverse

    QVBoxLayout* verticalLayout;
    QFrame* frameTopLine;
    QLabel* labelMeasurementTitle;
    QLabel* labelMeasurementDuration;
    QFrame* frameEnergyTotal;
    QHBoxLayout* horizontalLayout_21;
    QLabel* labelEnergyTitleTotal;
    SimpleReadingWidget* widgetEnergyValueTotal;
    QFrame* frameEnergyPieChartAndSummary;
    QHBoxLayout* horizontalLayout;
    QFrame* frameEnergySummary;
    QVBoxLayout* verticalLayout_9;
    QLabel* labelForwardEnergy;
    SimpleReadingWidget* widgetForwardEnergy;
    QLabel* labelReverseEnergy;
    SimpleReadingWidget* widgetReverseEnergy;
    QFrame* frameEnergyValues;
    QFrame* frameEnergyValue[3];
    QLabel* labelEnergyTitle[3];
    SimpleReadingWidget* widgetEnergyValue[3];
    QFrame* frameEnergyPieChart;
    PieChartWidget* widgetPieChart;

    // `context` is where the form's texts are translated.
    void setupUi(QWidget* page, const QString& pageName, const char* context);
    void retranslateUi();

    // The title and value widget of a row in the order above.
    QLabel* rowLabel(int row) const;
    SimpleReadingWidget* rowWidget(int row) const;

    // The phases' shares, an unavailable phase as none; the pie keeps its
    // slices unless all three readings are there and it is shown.
    void showPhaseShares(const model::MeasurementReading* const (&phases)[3], const bool (&available)[3],
                         const QWidget* page);

private:
    const char* m_context = "";
};

} // namespace nivra_ui
