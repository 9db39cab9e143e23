#pragma once

#include "views/pointercalibrationdata.h"

#include <QString>
#include <QWidget>

namespace nivra_ui {

class TouchPanel;
class ViewHost;

// The memory screen's touch-screen calibration page: one cross at a time
// at five targets, each touch checked against a window of raw values the
// panel can give there; after the fifth good touch the five pairs become
// the panel's calibration. Other programs read the status of the last
// touch: "-1,-1,-1,-1" until a touch is taken, then "status,order,x,y"
// (status 0 good, 1 refused; the target's place in the touch order; the
// raw device point).
class TouchScreenCalibrationPage : public QWidget
{
    Q_OBJECT

public:
    static const char* const NO_DATA;
    // Targets lie this far in from the display's edges.
    static constexpr int TARGET_MARGIN = 50;

    // The panel it calibrates is the host's.
    explicit TouchScreenCalibrationPage(ViewHost& host, QWidget* parent = nullptr);
    ~TouchScreenCalibrationPage() override;

    // A new run: targets from the display's size, the first target, no
    // touch taken; every touch comes to the page until it ends.
    void startCalibration();

    static QString getCalibrationData();

    // The target of a location (screen points).
    QPoint targetPoint(int location) const { return m_calibrationData.screenPoints[location]; }
    // The location shown, PointerCalibrationData::POINT_COUNT once all are
    // taken.
    int currentPoint() const { return m_currentPoint; }
    // The position in the touch order of a location.
    static int touchOrder(int location);
    static bool isPointInWindow(int location, const QPoint& device);

signals:
    // A run ended, taken or cancelled; the instrument goes back to the
    // meter right after.
    void calibrationFinished();

public slots:
    void actionCancelCalibration();
    void acceptTouchScreenCalibration();
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void resetCalibration();
    void advancePoint();
    QString calibrationPointText(bool accepted) const;
    // Hands the panel back a calibration and gives the touches free.
    void finish(const PointerCalibrationData& calibration, const char* logLine);
    static void setCalibrationText(const QString& text);

    // Null where the host has no panel: the page then shows its targets
    // and takes no touches.
    TouchPanel* m_panel;
    bool m_handlerCleared;
    bool m_running;
    PointerCalibrationData m_calibrationData;
    PointerCalibrationData m_savedCalibrationData;
    int m_currentPoint;
};

} // namespace nivra_ui
