#pragma once

#include "charts/historyplotwidget.h"

namespace nivra_ui {

// The overview of a whole session: drawn like the history, from the
// session's overview points, without extreme markers.
class OverviewPlotWidget : public HistoryPlotWidget
{
    Q_OBJECT

public:
    explicit OverviewPlotWidget(QWidget* parent = nullptr);
    ~OverviewPlotWidget() override;

protected:
    void drawPointerMarkers(QPainter& painter, QList<PointerMarker>& minMarkers,
                            QList<PointerMarker>& maxMarkers) override;
    kova::KOVA_MIN_MAX_AVG getPlotPoint(model::READING reading, int index) const override;
    int getPointCount() const override;
    int getComputedPointCount() const override;
    bool isComputing() const override;
    virtual bool isPointValid(model::READING reading, int index) const;
};

} // namespace nivra_ui
