#pragma once

#include "views/touchpanel.h"

#include <QString>

class QEvent;
class QObject;
class QWidget;

namespace nivra_ui {

// What the touch panel reports and how it becomes a screen point: the
// panel gives raw device values, and a calibration (an affine map fitted
// to five touches) turns them into screen points. A cleared calibration
// hands the raw values on unchanged, so that a calibration run sees what
// the panel really measures. The last calibration made is kept in a file
// below the root and is in force again after a restart.
//
// Off the instrument the touches come from a mouse (VNC, offscreen tests):
// a linear model of the panel makes the raw values from the screen point,
// wired like the instrument's panel, whose axes run opposite to the
// screen's.
class PointerCalibration : public TouchPanel
{
public:
    static const char* const FILE_PATH;

    // The process's panel; reads the stored calibration on first use.
    static PointerCalibration& instance();

    void getCalibration(PointerCalibrationData& data) const override;
    void clearCalibration() override;
    bool calibrate(const PointerCalibrationData& data) override;
    bool isCleared() const { return m_cleared; }

    // The display is not rotated: screen and device points coincide.
    QPoint mapToDevice(const QPoint& point, const QSize& screenSize) const override;
    QPoint mapFromDevice(const QPoint& point, const QSize& deviceSize) const override;

    // The panel's raw value for a touch at a screen point.
    static QPoint rawPoint(const QPointF& screenPoint);
    // Where a raw value lands under the calibration in force.
    QPoint transform(const QPoint& raw) const;
    QPoint touchPoint(const QPointF& screenPoint) const override { return transform(rawPoint(screenPoint)); }

    // A touch the platform delivered (a spontaneous mouse event) goes where
    // the calibration in force puts it: `screen` is the widget whose
    // top-left is the display's. True when the event was sent on in its
    // place and is done. A cleared calibration leaves the events to the
    // calibration page, which reads them raw; a shift of a pixel is the
    // model's rounding, not a calibration.
    bool redirect(QObject* watched, QEvent* event, const QWidget* screen) const;

    // The record the panel model gives for the five targets, in force
    // while no calibration has been stored.
    static PointerCalibrationData factoryCalibration();
    // Reads the stored calibration again, as a restart would.
    void reload();

    PointerCalibration(const PointerCalibration&) = delete;
    PointerCalibration& operator=(const PointerCalibration&) = delete;

private:
    PointerCalibration();

    // screen = a * raw.x + b * raw.y + c, per axis.
    struct Axis
    {
        double a = 1;
        double b = 0;
        double c = 0;
    };

    static bool fit(const PointerCalibrationData& data, Axis& x, Axis& y);
    bool load();

    Axis m_x;
    Axis m_y;
    bool m_cleared;
};

} // namespace nivra_ui
