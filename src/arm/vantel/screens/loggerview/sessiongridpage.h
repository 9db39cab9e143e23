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

// One quantity of a logging session over the whole session: maximum,
// minimum and average of each phase column and of the total, the extremes
// with their moments.
class SessionGridPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int COLUMN_COUNT = 4; // A, B, C, Total

    explicit SessionGridPage(QWidget* parent = nullptr);
    ~SessionGridPage() override;

    void setMeasurementType(model::MEASUREMENT type, const session::LoggingSession& session);
    void updateMaxMinAvgValues(const QList<model::READING>& readings,
                               const model::MinMaxAvgReadingContainerBase& container,
                               const session::LoggingSession& session);
    void updateMaxAvgValues(const QList<model::READING>& readings,
                            const model::MinMaxAvgReadingContainerBase& container,
                            const session::LoggingSession& session);
    void updateElapsedTime(const session::LoggingSession& session);

    const ShownReading& column(int index) const { return m_columns[index]; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void updateValues(const QList<model::READING>& readings, const model::MinMaxAvgReadingContainerBase& container,
                      const session::LoggingSession& session, bool withMinimum);

    std::unique_ptr<Form> m_form;
    ShownReading m_columns[COLUMN_COUNT];
    QList<QWidget*> m_columnWidgets[COLUMN_COUNT];
};

} // namespace nivra_ui
