#pragma once

#include "model/measurementenums.h"
#include "model/minmaxavgreadingcontainerbase.h"
#include "page-widgets/shownreading.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace session {
class LoggingSession;
}

namespace nivra_ui {

// One power quantity of a logging session: the session average of each
// phase and of the total, and the total's three highest interval averages
// with their moments, forward or reverse as the user chose.
class SessionTop3GridPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int COLUMN_COUNT = 4; // A, B, C, Total

    explicit SessionTop3GridPage(QWidget* parent = nullptr);
    ~SessionTop3GridPage() override;

    void setMeasurementType(model::MEASUREMENT type, const session::LoggingSession& session);
    void updateValues(model::READING a, model::READING b, model::READING c, model::READING total,
                      const model::MinMaxAvgReadingContainerBase& container, const session::LoggingSession& session);
    void updateElapsedTime(const session::LoggingSession& session);

    bool isForwardDirection() const { return m_forward; }
    // Shows only after the next set-up and update.
    void toggleDirection() { m_forward = !m_forward; }

    const ShownReading& column(int index) const { return m_columns[index]; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void updateTop3Title(model::MEASUREMENT type, const session::LoggingSession& session);
    void showTopValue(int row, const model::MeasurementReading* reading);

    std::unique_ptr<Form> m_form;
    bool m_forward = true;
    ShownReading m_columns[COLUMN_COUNT];
    QList<QWidget*> m_columnWidgets[COLUMN_COUNT];
};

} // namespace nivra_ui
