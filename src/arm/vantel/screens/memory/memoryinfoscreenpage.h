#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QEvent;
class QLabel;

namespace nivra_ui {

// Which instrument this is, which current probes hang on its inputs and
// how its battery fares, from the buffers the DSP link and the power
// service fill. It refreshes while it shows and
// completely each time its host brings it up.
class MemoryInfoScreenPage : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryInfoScreenPage(QWidget* parent = nullptr);
    ~MemoryInfoScreenPage() override;

    void setInstrumentIdentity(const QString& serialNumber);

public slots:
    void updateBatteryInformation(bool force);
    void updateBatteryInformation();
    void updateCurrentSensorInformation(bool force);
    void updateCurrentSensorInformation();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void addCurrentSensorRow(ushort number, int channel, const QString& model, float range, uint serial);
    void retranslateUi();
    static void showBatteryValue(int unitId, int minUnitExponent, float value, QLabel* label, int significantDigits,
                                 int minResolutionExponent);

    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
