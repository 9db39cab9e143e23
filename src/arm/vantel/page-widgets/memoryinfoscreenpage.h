#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QEvent;

namespace nivra_ui {

// Which instrument this is and which current probes hang on its inputs,
// from the buffers the DSP link fills. It refreshes while it shows and
// completely each time its host brings it up.
class MemoryInfoScreenPage : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryInfoScreenPage(QWidget* parent = nullptr);
    ~MemoryInfoScreenPage() override;

    void setInstrumentIdentity(const QString& serialNumber);

public slots:
    void updateCurrentSensorInformation(bool force);
    void updateCurrentSensorInformation();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void addCurrentSensorRow(ushort number, int channel, const QString& model, float range, uint serial);
    void retranslateUi();

    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
