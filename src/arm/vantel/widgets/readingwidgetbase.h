#pragma once

#include "model/measurementenums.h"

#include <QWidget>

class QLabel;
class QLayout;
class QSpacerItem;

namespace model {
class MeasurementReading;
class MeasurementReadingContainer;
} // namespace model

namespace nivra_ui {

// The update logic of the widgets that show one reading: value, prefix and
// unit, the power factor's unit in front and its load symbol. The labels
// belong to the subclass's form; texts, pictures and visibility are only
// touched when they change, because the widgets follow every live record.
class ReadingWidgetBase : public QWidget
{
public:
    // Fonts and symbol pictures: 0 small (chart legends), 1 the form's own,
    // 2 and 3 large.
    static constexpr int INITIAL_SIZE_MODE = 1;
    // 0 centred, 1 left, 2 right, 3 compact (no sign column, no fill),
    // 4 centred without fill.
    enum Alignment : unsigned int {
        ALIGN_CENTER = 0,
        ALIGN_LEFT = 1,
        ALIGN_RIGHT = 2,
        ALIGN_COMPACT = 3,
        ALIGN_CENTER_NO_FILL = 4,
    };

    explicit ReadingWidgetBase(QWidget* parent);
    ~ReadingWidgetBase() override;

    void setSizeMode(int mode);
    int sizeMode() const { return m_sizeMode; }
    void setAlignment(unsigned int mode);
    unsigned int alignment() const { return m_alignment; }

    void updateFromReading(const model::MeasurementReading* reading);
    // The power readings come from `power`, the fundamental ones from
    // `fundamental`; other readings are not shown by these widgets.
    void updateFromContainers(model::READING id, model::MeasurementReadingContainer* power,
                              model::MeasurementReadingContainer* fundamental);

    // The value text as the value label shows it: sign column and
    // figure-space fill for the given size mode and alignment.
    static QString valueText(const model::MeasurementReading& reading, int sizeMode, unsigned int alignment);
    // The resource path of a load symbol's picture; empty for none.
    static QString symbolImagePath(model::SYMBOL symbol, int sizeMode);

    // The form's own layouts lose their margins, for the tables, pages and
    // chart legends whose cells leave a value and its unit no room for them.
    void dropLayoutMargins();

protected:
    virtual void updateTimestamp(const model::MeasurementReading* reading);
    virtual void applySizeMode(int mode) = 0;
    // The alignments shape the spacers either side of the value line.
    virtual void alignCenter();
    virtual void alignCompact();
    virtual void alignRight();
    virtual void alignLeft();

    void setLabels(QLabel* prefix, QLabel* value, QLabel* unit, QLabel* symbol);
    void setValueLine(QLayout* line, QSpacerItem* left, QSpacerItem* right);

private:
    enum SpacerShape { SPACER_EXPANDING, SPACER_NONE };
    void shapeSpacers(SpacerShape leftShape, SpacerShape rightShape);

    void updatePrefix(const model::MeasurementReading& reading);
    void updateUnit(const model::MeasurementReading& reading);
    void updateSymbol(const model::MeasurementReading& reading);

    int m_sizeMode;
    unsigned int m_alignment;
    QLabel* m_prefixLabel;
    QLabel* m_valueLabel;
    QLabel* m_unitLabel;
    QLabel* m_symbolLabel;
    QLayout* m_valueLine = nullptr;
    QSpacerItem* m_leftSpacer = nullptr;
    QSpacerItem* m_rightSpacer = nullptr;
    model::SYMBOL m_lastSymbol;
};

} // namespace nivra_ui
