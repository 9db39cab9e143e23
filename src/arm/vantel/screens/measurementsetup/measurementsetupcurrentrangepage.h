#pragma once

#include "screens/measurementsetup/measurementsetuptypes.h"

#include <QWidget>

#include <memory>

class QEvent;
class QString;

namespace nivra_ui {

class MeasurementSetupListForm;

// The range of the current inputs: automatic, or the low or high range,
// which the host renames after the connected probe or hides when the probes
// differ.
class MeasurementSetupCurrentRangePage : public QWidget
{
    Q_OBJECT

public:
    explicit MeasurementSetupCurrentRangePage(QWidget* parent = nullptr);
    ~MeasurementSetupCurrentRangePage() override;

    void fillCurrentRangeList();
    void selectCurrentRange(I_RANGE range);
    // The automatic range while no row is current.
    I_RANGE selectedCurrentRange() const;
    // Renames a row and shows or hides it; its value stays.
    void setRangeItem(int row, const QString& text, bool visible);

signals:
    void itemWasAcceptedByEnter();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    std::unique_ptr<MeasurementSetupListForm> m_form;
};

} // namespace nivra_ui
