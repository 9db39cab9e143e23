#pragma once

#include "system/instrumentconfig.h"

#include <QMetaType>
#include <QWidget>

#include <memory>

Q_DECLARE_METATYPE(nivra_system::AUX_TYPE)

class QEvent;
class QLabel;
class QPushButton;

namespace nivra_ui {

class MeasurementAuxHost;
class MeasurementSetupListForm;

// The sensor of one AUX input: the plain input or one of the five custom
// sensors on the left, the record of the current row on the right. It
// changes only the sensor type in the host's working copy, when asked.
class MeasurementSetupAuxPage : public QWidget
{
    Q_OBJECT

public:
    MeasurementSetupAuxPage(MeasurementAuxHost& host, QWidget* parent = nullptr);
    ~MeasurementSetupAuxPage() override;

    void showAuxInput(int auxIndex);
    nivra_system::AUX_TYPE selectedAuxType() const { return m_selectedType; }
    bool isCustomSensorSelected() const { return m_selectedType >= 0; }
    // Makes the chosen sensor the input's in the host's working copy; the
    // record of that sensor, to be read at once.
    const nivra_system::AUX_SENSOR& applySelectedAuxType();

signals:
    void itemWasAcceptedByEnter();

public slots:
    void updateAuxListSelectionItem();

protected:
    void changeEvent(QEvent* event) override;

private:
    enum ROW { ROW_NAME, ROW_TYPE, ROW_RESISTOR, ROW_UNIT, ROW_LOW, ROW_HIGH, ROW_COUNT };
    void retranslateUi();

    MeasurementAuxHost& m_host;
    std::unique_ptr<MeasurementSetupListForm> m_form;
    QLabel* m_labels[ROW_COUNT];
    QPushButton* m_buttons[ROW_COUNT];
    nivra_system::AUX_TYPE m_selectedType;
    int m_auxIndex;
};

} // namespace nivra_ui
