#pragma once

#include <QCoreApplication>
#include <QDateTime>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace model {
class MeasurementReading;
}

namespace session {
class LoggingSession;
}

namespace nivra_ui {

class OverviewChartWidget;
class SimpleReadingWidget;

// The logger view's summary page: the session's progress between its start
// and end, its total energy, its overview chart and the big stop or new
// button. Its texts keep the screen's translation context.
class LoggerViewSummary
{
    Q_DECLARE_TR_FUNCTIONS(nivra_ui::LoggerViewScreen)

public:
    // Lays the page out in `page`.
    void build(QWidget* page);

    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* stopButton() const { return m_buttonStop; }
    QLabel* startLabel() const { return m_labelStartDateTime; }
    QLabel* endLabel() const { return m_labelEndDateTime; }
    QFrame* totalEnergyFrame() const { return m_frameTotalEnergy; }
    OverviewChartWidget* overviewChart() const { return m_overviewChart; }
    // Times the next look at the session's progress.
    QTimer* infoTimer() const { return m_infoTimer; }

    // The big button after the session's state: stop while it runs, new
    // otherwise; inactive while a start or stop waits for its answer.
    void showBigButton(const session::LoggingSession& active, bool waiting, const std::function<void()>& stop,
                       const std::function<void()>& startNew);
    // Whether the progress is due for another look; when not, the info
    // timer is set for it. Forced, it always is.
    bool progressDue(const session::LoggingSession& active, bool force);
    // The progress, its text and the session's times; true when the
    // overview's first few points are due.
    bool showProgress(const session::LoggingSession& active, bool waiting);
    // The total energy, hidden without one.
    void showTotalEnergy(const model::MeasurementReading* total);
    void retranslate();

private:
    QProgressBar* m_progress = nullptr;
    QLabel* m_labelStart = nullptr;
    QLabel* m_labelStartDateTime = nullptr;
    QLabel* m_labelEnd = nullptr;
    QLabel* m_labelEndDateTime = nullptr;
    QFrame* m_frameTotalEnergy = nullptr;
    QLabel* m_labelTotalEnergyTitle = nullptr;
    SimpleReadingWidget* m_totalEnergyValue = nullptr;
    QPushButton* m_buttonStop = nullptr;
    QPushButton* m_buttonLockScreen = nullptr;
    OverviewChartWidget* m_overviewChart = nullptr;
    QTimer* m_infoTimer = nullptr;
    QDateTime m_lastInfoUpdate;
};

} // namespace nivra_ui
