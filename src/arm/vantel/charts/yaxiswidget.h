#pragma once

#include <QMap>
#include <QString>
#include <QTransform>
#include <QWidget>

namespace chart {
class ChartSettings;
}

namespace nivra_ui {

// The value axis left of a plot: ticks and labels at the plot's grid values
// and the chart's unit written upwards along it.
class YAxisWidget : public QWidget
{
    Q_OBJECT

public:
    explicit YAxisWidget(QWidget* parent = nullptr);
    ~YAxisWidget() override;

    // Borrowed; null hides the axis.
    void setChartSettings(const chart::ChartSettings* settings);
    void setRange(float minimum, float maximum);
    void addLabel(float value);
    void clearLabels() { m_labels.clear(); }

    const QMap<float, QString>& labels() const { return m_labels; }
    const QString& unitText() const { return m_unitText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTransform();

    const chart::ChartSettings* m_settings;
    float m_minimum;
    float m_maximum;
    QTransform m_transform;
    QMap<float, QString> m_labels;
    QString m_unitText;
};

} // namespace nivra_ui
