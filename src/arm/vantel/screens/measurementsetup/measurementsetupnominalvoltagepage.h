#pragma once

#include "screens/measurementsetup/measurementsetuptypes.h"

#include <QWidget>

#include <memory>

class QEvent;
class QString;

namespace nivra_ui {

class MeasurementSetupListForm;

// The nominal voltage: "None", a custom value, or one of the standard
// voltages of the topology. Row 1 holds the custom value once one is
// chosen, shown as "Custom 253V".
class MeasurementSetupNominalVoltagePage : public QWidget
{
    Q_OBJECT

public:
    // The values of the rows "None" and of "Custom" while it holds no value.
    static constexpr float NONE_VALUE = 1.0f;
    static constexpr float CUSTOM_VALUE = -1.0f;
    static constexpr int CUSTOM_ROW = 1;

    explicit MeasurementSetupNominalVoltagePage(QWidget* parent = nullptr);
    ~MeasurementSetupNominalVoltagePage() override;

    // Rebuilds the list for a topology. A standard voltage keeps its
    // position, so that it becomes its counterpart when the topology changes
    // between phase-neutral and line-to-line voltages (230 V to 400 V).
    void fillNominalVoltageList(POWER_TYPE topology, float nominal);
    // Makes the row with the value current, or puts the value into row 1.
    void selectNominalVoltage(float value);
    // 115 V while no row is current.
    float selectedNominalVoltage() const;
    void setNominalVoltageItem(int row, const QString& text, float value);

signals:
    void itemWasAcceptedByEnter();
    // The host offers editing the custom value only while its row is current.
    void customNominalVoltageSelected(bool selected);

public slots:
    void currentItemChangedNominalVoltage();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    QString customText() const;

    std::unique_ptr<MeasurementSetupListForm> m_form;
};

} // namespace nivra_ui
