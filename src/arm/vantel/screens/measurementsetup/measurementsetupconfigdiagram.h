#pragma once

#include "screens/measurementsetup/measurementsetuptypes.h"
#include "system/instrumentconfig.h"

#include <QWidget>

class QEvent;
class QLabel;

namespace nivra_ui {

// The wiring picture alone, for the topology and study type of the host's
// working configuration, in the region's phase colours.
class MeasurementSetupConfigDiagram : public QWidget
{
    Q_OBJECT

public:
    explicit MeasurementSetupConfigDiagram(QWidget* parent = nullptr);

    void showConfigDiagram(POWER_TYPE topology, kova::STUDY_TYPE studyType);

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_picture;
    nivra_system::INSTRUMENT_CONFIG m_instrumentConfig;
};

} // namespace nivra_ui
