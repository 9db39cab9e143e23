#pragma once

#include "widgets/readingwidgetbase.h"

#include <memory>

namespace nivra_ui {

// A reading with a second line for the moment of its value (a session's
// minimum, maximum or top value). Its fonts are fixed.
class ReadingWidget : public ReadingWidgetBase
{
public:
    explicit ReadingWidget(QWidget* parent = nullptr);
    ~ReadingWidget() override;

protected:
    void updateTimestamp(const model::MeasurementReading* reading) override;
    void applySizeMode(int mode) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
