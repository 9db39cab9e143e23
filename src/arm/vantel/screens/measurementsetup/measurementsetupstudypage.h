#pragma once

#include "screens/measurementsetup/measurementsetuptypes.h"

#include <QWidget>

#include <memory>

class QEvent;

namespace nivra_ui {

class MeasurementSetupListForm;

// The study type of the measurement setup: energy or load study. The host
// marks its working value and reads the choice back on Enter.
class MeasurementSetupStudyPage : public QWidget
{
    Q_OBJECT

public:
    explicit MeasurementSetupStudyPage(QWidget* parent = nullptr);
    ~MeasurementSetupStudyPage() override;

    void fillStudyTypeList();
    void selectStudyType(kova::STUDY_TYPE studyType);
    // An energy study while no row is current.
    kova::STUDY_TYPE selectedStudyType() const;

signals:
    void itemWasAcceptedByEnter();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    std::unique_ptr<MeasurementSetupListForm> m_form;
};

} // namespace nivra_ui
