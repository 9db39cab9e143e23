#pragma once

#include "chart/chartchannel.h"
#include "model/measurementenums.h"

#include <QList>
#include <QMap>
#include <QString>

namespace model {
class MeasurementChannel;
class MeasurementType;
} // namespace model

namespace chart {

// What one chart of a screen shows and how: the screen owns it and the chart
// widgets only read it. Not copied; the curve map is shared on copy-out.
class ChartSettings
{
public:
    ChartSettings(int chart, const model::MeasurementType* type, int mode, int lineWidth, int scaleMarginPercent,
                  int plotMargin);
    virtual ~ChartSettings();
    ChartSettings(const ChartSettings&) = delete;
    ChartSettings& operator=(const ChartSettings&) = delete;

    int getChart() const { return m_chart; }
    const model::MeasurementType* getMeasurementType() const { return m_type; }
    QString getTitle() const;
    // 0 live screens, 1 history charts, 2 overview chart.
    int getMode() const { return m_mode; }
    bool hasMinPointer() const;
    bool hasMaxPointer() const;
    int getLineWidth() const { return m_lineWidth; }
    int getScaleMarginPercent() const { return m_scaleMarginPercent; }
    int getPlotMargin() const { return m_plotMargin; }
    float getFirstNominal() const;
    float getFirstRangeFactor() const;

    ChartChannel getChannel(model::READING key) const;
    QList<model::READING> getChannels() const { return m_channels.keys(); }
    void clearChannels() { m_channels.clear(); }
    void setChannel(model::READING key, const ChartChannel& channel) { m_channels.insert(key, channel); }
    // Follows a change of colour scheme or phase labels; a key the chart does
    // not hold stays absent.
    void setChannel(model::READING key, const model::MeasurementChannel& channel);

private:
    int m_chart;
    const model::MeasurementType* m_type;
    int m_mode;
    int m_lineWidth;
    int m_scaleMarginPercent;
    int m_plotMargin;
    QMap<model::READING, ChartChannel> m_channels;
};

// The y range of a chart: the power-factor charts always span -1..1; others
// fit the data (`fromData`) or lie around `centre`, signed when the type's
// sign mode asks for it or the data go negative.
void computeYRange(float& min, float& max, bool fromData, float centre, float span, int scaleMarginPercent, int chart,
                   int signMode, bool stacked);

} // namespace chart
