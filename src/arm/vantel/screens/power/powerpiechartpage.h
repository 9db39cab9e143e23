#pragma once

#include "model/measurementenums.h"
#include "page-widgets/shownreading.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;

namespace model {
class EnergyReadings;
}

namespace nivra_ui {

struct EnergyPieForm;

// The energy accumulated since the live energy was last reset, for one kind
// of energy: per phase and in total, for active energy also forward and
// reverse, the phases' shares as a pie and the elapsed time.
class PowerPieChartPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ROW_COUNT = 6;

    explicit PowerPieChartPage(QWidget* parent = nullptr);
    ~PowerPieChartPage() override;

    // ACTIVE_ENERGY, APPARENT_ENERGY or REACTIVE_ENERGY; the rows follow the
    // buffered DSP configuration as it is now.
    void setMeasurementType(model::MEASUREMENT type);
    // The page and the live energy readings both live in the GUI thread, so
    // the readings are read without their container's lock.
    void updateValues(const model::EnergyReadings& energy);

    model::MEASUREMENT rowType(int row) const;
    bool isRowAvailable(int row) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void initializeRows();
    void updateDuration(const model::EnergyReadings& energy);

    std::unique_ptr<EnergyPieForm> m_form;
    ShownReading m_readings[ROW_COUNT];
};

} // namespace nivra_ui
