#pragma once

#include <QList>
#include <QTransform>
#include <QWidget>

#include <functional>

class QPainter;

namespace chart {
class ChartSettings;
}

namespace nivra_ui {

// The plot area of a live trend chart: one pixel column per sample of the
// live-data ring, oldest on the left. Also the base of the history and
// overview plots, which share its value mapping, frame and grid.
class LivePlotWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LivePlotWidget(QWidget* parent = nullptr);
    ~LivePlotWidget() override;

    // Borrowed; null hides the plot.
    void setChartSettings(const chart::ChartSettings* settings);
    // The curves it draws; null while hidden.
    const chart::ChartSettings* chartSettings() const { return m_settings; }
    void setRange(float minimum, float maximum);
    // The pixel row of a value; not a number without settings or with a
    // range that cannot be mapped.
    float mapValueToY(float value) const;
    // The same for any widget of `height` rows beside a plot.
    static float mapValueToY(float value, const chart::ChartSettings* settings, float minimum, float maximum,
                             int height);
    // A mapped row as a pixel row; false for a row that is not a number.
    static bool toRow(float y, int& row);

    void addHorizontalGridLine(float value);
    void clearHorizontalGridLines() { m_horizontalGridLines.clear(); }
    void addVerticalGridLine(int x) { m_verticalGridLines.append(x); }
    void clearVerticalGridLines() { m_verticalGridLines.clear(); }
    const QList<int>& verticalGridLines() const { return m_verticalGridLines; }
    const QList<float>& horizontalGridLines() const { return m_horizontalGridLines; }
    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }

    void updateTransform();
    void updateWatermark();

    static const QColor& gridColour();

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void drawCurves(QPainter& painter);
    virtual void drawFrameAndGrid(QPainter& painter);

    void drawBackground(QPainter& painter);
    // One curve of `count` points, a pixel column each, drawn with the
    // painter's pen: a point per column joined by a vertical stroke to the
    // next; a point whose mapped row is not a number leaves a gap.
    void drawStepCurve(QPainter& painter, int count, const std::function<float(int)>& mappedRowAt) const;
    bool isPowerFactorFolded() const;
    bool isRangeMappable() const;

    const chart::ChartSettings* m_settings;
    QList<int> m_verticalGridLines;
    QList<float> m_horizontalGridLines;
    float m_minimum;
    float m_maximum;
    QTransform m_transform;
};

} // namespace nivra_ui
