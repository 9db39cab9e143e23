#pragma once

#include "system/instrumentconfig.h"

#include <QMetaType>
#include <QWidget>

#include <memory>

Q_DECLARE_METATYPE(nivra_system::AUX_SENSOR_TYPE)

class QEvent;

namespace nivra_ui {

class MeasurementAuxHost;
class MeasurementSetupListForm;

// The input range of one custom AUX sensor, chosen from a list; the editor
// shows the sensor again afterwards.
class MeasurementSensorTypePage : public QWidget
{
    Q_OBJECT

public:
    MeasurementSensorTypePage(MeasurementAuxHost& host, QWidget* parent = nullptr);
    ~MeasurementSensorTypePage() override;

    void showForSensor(int index);
    void fillSensorTypes();

public slots:
    void setCustomAuxSensorType();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    MeasurementAuxHost& m_host;
    std::unique_ptr<MeasurementSetupListForm> m_form;
    int m_sensorIndex;
};

} // namespace nivra_ui
