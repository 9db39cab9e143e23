#pragma once

#include "model/measurementenums.h"
#include "model/minmaxavgreadingcontainerbase.h"
#include "page-widgets/shownreading.h"

#include <QWidget>

#include <memory>

namespace session {
class LoggingSession;
}

namespace nivra_ui {

struct EnergyPieForm;

// One kind of energy a logging session accumulated: per phase and in
// total, for active energy also forward and reverse, and the phases'
// shares as a pie.
class SessionPieChartPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ROW_COUNT = 6; // A, B, C, Total, Forward, Reverse

    explicit SessionPieChartPage(QWidget* parent = nullptr);
    ~SessionPieChartPage() override;

    void setMeasurementType(model::MEASUREMENT type, const session::LoggingSession& session);
    void updateValues(model::READING a, model::READING b, model::READING c, model::READING total,
                      const model::MinMaxAvgReadingContainerBase& container, const session::LoggingSession& session);
    void updateElapsedTime(const session::LoggingSession& session);

    const ShownReading& row(int index) const { return m_rows[index]; }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<EnergyPieForm> m_form;
    ShownReading m_rows[ROW_COUNT];
};

} // namespace nivra_ui
