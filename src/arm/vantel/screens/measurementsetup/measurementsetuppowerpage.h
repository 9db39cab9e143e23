#pragma once

#include "screens/measurementsetup/measurementsetuptypes.h"
#include "system/instrumentconfig.h"

#include <QWidget>

#include <memory>

class QEvent;
class QLabel;

namespace nivra_ui {

class MeasurementSetupListForm;

// The wiring topology: the offered topologies on the left, the wiring
// picture of the current row on the right, in the region's phase colours
// and, for an energy study of the DSP, with the voltage leads.
class MeasurementSetupPowerPage : public QWidget
{
    Q_OBJECT

public:
    explicit MeasurementSetupPowerPage(QWidget* parent = nullptr);
    ~MeasurementSetupPowerPage() override;

    void fillPowerTypeList();
    void selectPowerType(POWER_TYPE topology);
    // Single phase while no row is current.
    POWER_TYPE selectedPowerType() const;

signals:
    void itemWasAcceptedByEnter();

public slots:
    void updatePowerTypeListSelectionImage();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    std::unique_ptr<MeasurementSetupListForm> m_form;
    QLabel* m_picture;
    nivra_system::INSTRUMENT_CONFIG m_instrumentConfig;
};

} // namespace nivra_ui
