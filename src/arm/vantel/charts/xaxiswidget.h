#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

namespace nivra_ui {

// The time axis under the plots: a base line with a tick and a label at each
// key (a sample or point count) the chart form gives it.
class XAxisWidget : public QWidget
{
    Q_OBJECT

public:
    explicit XAxisWidget(QWidget* parent = nullptr);
    ~XAxisWidget() override;

    void setup(int lineStart, int lineEnd, float offset, float scale);
    void setLabel(int key, const QString& text) { m_labels.insert(key, text); }
    void clearLabels() { m_labels.clear(); }
    const QMap<int, QString>& labels() const { return m_labels; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_configured;
    int m_lineStart;
    int m_lineEnd;
    float m_offset;
    float m_scale;
    QMap<int, QString> m_labels;
};

} // namespace nivra_ui
