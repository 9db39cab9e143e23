#pragma once

#include "widgets/readingwidgetbase.h"

#include <memory>

namespace nivra_ui {

// One framed line: value, unit and load symbol, with fonts that follow the
// size mode.
class SimpleReadingWidget : public ReadingWidgetBase
{
public:
    explicit SimpleReadingWidget(QWidget* parent = nullptr);
    ~SimpleReadingWidget() override;

    // Pages line several widgets up in columns with these.
    void setReadingFrameWidth(int width);
    void setUnitFrameWidth(int width);

protected:
    void applySizeMode(int mode) override;

private:
    struct Form;

    void applyLabelStyle(int prefixPx, int valuePx, int unitPx, int prefixPad, int valuePad, int unitPad,
                         int symbolPad, int symbolWidth);

    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
