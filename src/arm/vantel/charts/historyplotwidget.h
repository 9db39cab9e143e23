#pragma once

#include "charts/liveplotwidget.h"
#include "kova/kovastructures.h"
#include "model/measurementenums.h"

#include <QColor>
#include <QList>

namespace nivra_ui {

// A triangle at the edge of a history plot, pointing at the column where a
// curve reaches its overall minimum or maximum.
struct PointerMarker
{
    int x;
    int y;
    QColor colour;
};

// The history of a logging session: per curve the band from minimum to
// maximum with the average over it, one column per point. While the
// session's points are still being computed only a progress bar shows.
class HistoryPlotWidget : public LivePlotWidget
{
    Q_OBJECT

public:
    explicit HistoryPlotWidget(QWidget* parent = nullptr);
    ~HistoryPlotWidget() override;

    static const QColor& progressColour();

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawCurves(QPainter& painter) override;
    virtual void drawProgress(QPainter& painter);
    virtual void drawBands(QPainter& painter, QList<PointerMarker>& minMarkers, QList<PointerMarker>& maxMarkers);
    virtual void drawPointerMarkers(QPainter& painter, QList<PointerMarker>& minMarkers,
                                    QList<PointerMarker>& maxMarkers);
    virtual kova::KOVA_MIN_MAX_AVG getPlotPoint(model::READING reading, int index) const;
    virtual int getPointCount() const;
    virtual int getComputedPointCount() const;
    virtual bool isComputing() const;
};

} // namespace nivra_ui
