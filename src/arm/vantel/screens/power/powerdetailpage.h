#pragma once

#include "model/measurementenums.h"
#include "page-widgets/shownreading.h"

#include <QList>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;

namespace model {
class MeasurementReadingContainer;
}

namespace nivra_ui {

class SimpleReadingWidget;

// Four live power readings large enough to be read from a distance: one
// quantity on the three phases and the total, or the four quantities of one
// channel. A table view of the power screen chooses which; rows the wiring
// does not measure are hidden.
class PowerDetailPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ROW_COUNT = 4;

    explicit PowerDetailPage(QWidget* parent = nullptr);
    ~PowerDetailPage() override;

    // Table views 0 to 15 choose the rows; 16 to 20 keep them (only their
    // availability and the widths are renewed); 21 and above empty them.
    void setView(int tableView);
    // Takes each shown row's reading from whichever container holds it.
    void updateValues(model::MeasurementReadingContainer* power, model::MeasurementReadingContainer* fundamental);

    model::MEASUREMENT rowType(int row) const;
    model::CHANNEL rowChannel(int row) const;
    bool isRowAvailable(int row) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;
    struct Row
    {
        QLabel* label = nullptr;
        SimpleReadingWidget* widget = nullptr;
        QFrame* frame = nullptr;
        QList<QWidget*> widgets;
    };

    void initializeRows();
    void setRowBorder(int row, const QString& colour);
    void setRowLabel(int row, const QString& text, const QString& colour);
    void setTitle(const QString& title, const QString& colour);

    std::unique_ptr<Form> m_form;
    ShownReading m_readings[ROW_COUNT];
    Row m_rows[ROW_COUNT];
};

} // namespace nivra_ui
