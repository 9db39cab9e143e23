#pragma once

#include "system/instrumentconfig.h"

#include <QWidget>

class QEvent;
class QFrame;
class QLabel;
class QPushButton;

namespace nivra_ui {

class MeasurementAuxHost;
class ViewHost;

// The editor of one custom AUX sensor. It changes only the host's working
// copy; the screen sends the record when the user accepts the sensor.
class MeasurementEditAuxPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NAME_MAX_LENGTH = 16;
    static constexpr int UNIT_MAX_LENGTH = 8;
    // A loop's current must make a voltage: without a resistor the gain of
    // a 4-20 mA sensor divides by zero.
    static constexpr float RESISTOR_MIN = 1.0f;
    static constexpr float RESISTOR_MAX = 500.0f;
    static constexpr float VALUE_LIMIT = 1000.0f;

    MeasurementEditAuxPage(ViewHost& host, MeasurementAuxHost& aux, QWidget* parent = nullptr);
    ~MeasurementEditAuxPage() override;

    void showSensor(int index);
    int sensorIndex() const { return m_sensorIndex; }

    // What the DSP makes of a sensor's input: for the range Other the record
    // holds gain and offset themselves. False when either is not a finite
    // number (a loop sensor stored without a resistor).
    static bool gainAndOffset(const nivra_system::AUX_SENSOR& sensor, float& gain, float& offset);
    // The minimum and maximum of `range` that give `gain` and `offset`.
    static void minimumAndMaximum(int range, float resistor, float gain, float offset, float& minimum, float& maximum);

public slots:
    void setCustomAuxName();
    void setCustomAuxSensorType();
    void setCustomAuxResistor();
    void setCustomAuxUnit();
    void setCustomAuxGain();
    void setCustomAuxOffset();
    void backupOptionFocus();

protected:
    void changeEvent(QEvent* event) override;

private:
    enum ROW { ROW_NAME, ROW_TYPE, ROW_RESISTOR, ROW_UNIT, ROW_LOW, ROW_HIGH, ROW_COUNT };
    enum FIELD { FIELD_RESISTOR, FIELD_LOW, FIELD_HIGH };

    void retranslateUi();
    void editText(int row, int maxLength, void (MeasurementAuxHost::*store)(int, const QString&));
    void editNumber(FIELD field);
    // The message a value of `field` fails with, 0 when it passes.
    int refusal(FIELD field, float value, float& argument) const;

    ViewHost& m_host;
    MeasurementAuxHost& m_aux;
    QFrame* m_frameMain;
    QLabel* m_labels[ROW_COUNT];
    QPushButton* m_buttons[ROW_COUNT];
    int m_sensorIndex;
    int m_shownInputRange;
    // The sensor that m_shownInputRange belongs to, so that only a range
    // change of that same sensor converts its values.
    int m_shownSensor;
    QPushButton* m_focusButton;
};

} // namespace nivra_ui
